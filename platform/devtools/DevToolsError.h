#pragma once
// The one error of the DevTools layer. Its kind tells a caller what to do next: a protocol error
// is Chromium refusing one command, while closed, crashed and timeout say the browser, the target
// or the wait is gone.

#include "base/GenericException.h"

#include <string>

namespace ostrel::devtools {

class DevToolsError : public GenericException {
public:
    enum class Kind {
        Protocol, // Chromium answered the command with an error
        Closed, // the connection or the target's session is gone (or the browser never started)
        Crashed, // the target's renderer crashed
        Timeout, // no answer before the deadline
    };

    DevToolsError(Kind kind, std::wstring message, int protocolCode = 0);
    template <typename A1, typename... Rest>
    DevToolsError(Kind kind, std::wstring_view fmt, const A1& first, const Rest&... rest)
        : DevToolsError(kind, format(fmt, first, rest...))
    {
    }

    [[nodiscard]] Kind getKind() const noexcept { return m_kind; }
    // Chromium's error code for Protocol errors (-32601 unknown method ...), 0 otherwise.
    [[nodiscard]] int getProtocolCode() const noexcept { return m_protocolCode; }

private:
    Kind m_kind;
    int m_protocolCode = 0;
};

} // namespace ostrel::devtools
