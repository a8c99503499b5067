/*
 * Builds the error from finished text; the header's formatting constructor delegates to this one.
 */
#include "platform/devtools/DevToolsError.h"

namespace ostrel::devtools {

DevToolsError::DevToolsError(Kind kind, std::wstring message, int protocolCode)
    : GenericException(std::move(message))
    , m_kind(kind)
    , m_protocolCode(protocolCode)
{
}

} // namespace ostrel::devtools
