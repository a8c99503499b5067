#pragma once
// A transport failure of an HTTP exchange: no connection, time-out, bad TLS, too many redirects.
// HTTP error statuses are not HttpErrors: they come back as ordinary responses.

#include "base/GenericException.h"

#include <string>

namespace ostrel::http {

class HttpError : public GenericException {
public:
    enum class Kind { Transport, Timeout, InvalidRequest };

    // `detail` is the transport library's text; `code` its error number (0 when not from it).
    HttpError(Kind kind, std::string url, std::string detail, int code = 0);

    [[nodiscard]] Kind getKind() const noexcept { return m_kind; }
    [[nodiscard]] const std::string& getUrl() const noexcept { return m_url; }
    [[nodiscard]] const std::string& getDetail() const noexcept { return m_detail; }
    [[nodiscard]] int getCode() const noexcept { return m_code; }

private:
    Kind m_kind;
    std::string m_url;
    std::string m_detail;
    int m_code;
};

} // namespace ostrel::http
