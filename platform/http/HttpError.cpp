/*
 * Formats a failed exchange's URL and detail into the exception's message.
 */
#include "platform/http/HttpError.h"

#include "base/MessageText.h"

namespace ostrel::http {

namespace {
constexpr std::wstring_view MESSAGE = L"HTTP request to %s failed: %s";
}

// The base is initialized first, so the message reads both strings before they are moved.
HttpError::HttpError(Kind kind, std::string url, std::string detail, int code)
    : GenericException(MESSAGE, messageArgumentUtf8(url), messageArgumentUtf8(detail))
    , m_kind(kind)
    , m_url(std::move(url))
    , m_detail(std::move(detail))
    , m_code(code)
{
}

} // namespace ostrel::http
