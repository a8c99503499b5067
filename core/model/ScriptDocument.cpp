#include "core/model/ScriptDocument.h"

#include "base/GenericException.h"
#include "base/Text.h"

namespace ostrel {

ScriptDocument::ScriptDocument() = default;
ScriptDocument::~ScriptDocument() = default;

void ScriptDocument::throwMissingInterface(const char* typeName)
{
    throw GenericException(L"The document offers no %s", fromUtf8(typeName));
}

} // namespace ostrel
