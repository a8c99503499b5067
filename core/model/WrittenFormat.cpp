/*
 * Answers which version or schema to write from a thread-local pointer to the forced format,
 * falling back to the current one when nothing is forced.
 */
#include "core/model/WrittenFormat.h"

namespace ostrel {

namespace {
thread_local const WrittenFormat* t_forced = nullptr;
}

int writtenDocumentVersion() { return t_forced ? t_forced->documentVersion : WrittenFormat::CURRENT_DOCUMENT_VERSION; }

unsigned writtenItemVersion(unsigned current)
{
    return t_forced && t_forced->itemVersion != 0 ? t_forced->itemVersion : current;
}

std::uint32_t writtenSchema(const RuntimeClass& runtimeClass)
{
    if (t_forced) {
        const auto it = t_forced->schemas.find(runtimeClass.name);
        if (it != t_forced->schemas.end())
            return it->second;
    }
    return runtimeClass.currentSchema();
}

ForceWrittenFormat::ForceWrittenFormat(WrittenFormat format)
    : m_previous(t_forced)
    , m_format(std::move(format))
{
    // The pointer refers into this object, so nested forcings must end in reverse order, each
    // restoring the one before.
    t_forced = &m_format;
}

ForceWrittenFormat::~ForceWrittenFormat() { t_forced = m_previous; }

} // namespace ostrel
