#include "core/model/ScriptDocument.h"

#include "base/GenericException.h"
#include "base/Text.h"

#include <atomic>

namespace ostrel {

ScriptDocument::ScriptDocument() = default;
ScriptDocument::~ScriptDocument() = default;

std::size_t ScriptDocument::newInterfaceSlot()
{
    static std::atomic<std::size_t> next { 0 };
    return next.fetch_add(1, std::memory_order_relaxed);
}

void ScriptDocument::throwMissingInterface(const char* typeName)
{
    throw GenericException(L"The document offers no %s", fromUtf8(typeName));
}

} // namespace ostrel
