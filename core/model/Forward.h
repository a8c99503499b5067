#pragma once
// Forward declarations of the model's classes and of the classes the document interface names,
// for headers that need only pointers or references.

namespace ostrel {

class Browser;
class BrowserList;
class BrowseContext;
class CXArchive;
class DocumentWriter;
class ExecutionContext;
class Linkable;
class OperationResult;
class Persistent;
class Playable;
class PlayFilter;
class PreferenceSource;
class PropertySource;
class RequestInfo;
class Response;
class ResponseRecordingPolicy;
class ScriptDocument;
class ScriptEngine;
class ScriptIdManager;
class ScriptItem;
class ScriptIterator;
class ScriptSite;
class Step;
class Summarizable;
class Summary;
class TemplateBinding;
class Undo;
class Variable;
class VariableDataSource;

} // namespace ostrel
