#include "platform/devtools/DevToolsError.h"

namespace ostrel::devtools {

DevToolsError::DevToolsError(Kind kind, std::wstring message, int protocolCode)
    : GenericException(std::move(message))
    , m_kind(kind)
    , m_protocolCode(protocolCode)
{
}

const wchar_t* kindName(DevToolsError::Kind kind)
{
    switch (kind) {
    case DevToolsError::Kind::Protocol:
        return L"protocol";
    case DevToolsError::Kind::Closed:
        return L"closed";
    case DevToolsError::Kind::Crashed:
        return L"crashed";
    case DevToolsError::Kind::Timeout:
        return L"timeout";
    }
    return L"?";
}

} // namespace ostrel::devtools
