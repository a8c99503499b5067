#include "core/model/ScriptDocument.h"

namespace ostrel {

ScriptDocument::ScriptDocument() = default;
ScriptDocument::~ScriptDocument() = default;

} // namespace ostrel
