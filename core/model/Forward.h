#pragma once
// Forward declarations of the model's classes (and of the playable side its items answer to),
// for headers that need only pointers or references.

namespace ostrel {

class CXArchive;
class Linkable;
class Persistent;
class Playable;
class PlayFilter;
class PreferenceSource;
class PropertySource;
class ResponseRecordingPolicy;
class ScriptDocument;
class ScriptIdManager;
class ScriptItem;
class ScriptIterator;
class Summarizable;
class Summary;
class TemplateBinding;
class Undo;
class Variable;
class VariableDataSource;
class VariableSource;

} // namespace ostrel
