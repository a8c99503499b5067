#pragma once
// A mail that could not be composed or sent: a header value holding a line break, no
// connection, a refused command, a failed TLS handshake or login, a silent server.

#include "base/GenericException.h"

#include <string>

namespace ostrel::smtp {

class SmtpError : public GenericException {
public:
    enum class Kind { InvalidMessage, Transport, Timeout };

    // `detail` is the server's or the transport library's text.
    SmtpError(Kind kind, std::string detail);

    [[nodiscard]] Kind getKind() const noexcept { return m_kind; }
    [[nodiscard]] const std::string& getDetail() const noexcept { return m_detail; }

private:
    Kind m_kind;
    std::string m_detail;
};

} // namespace ostrel::smtp
