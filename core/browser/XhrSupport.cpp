#include "core/browser/XhrSupport.h"

#include "core/browser/Response.h"
#include "base/Logging.h"
#include "base/Text.h"
#include "platform/http/HttpClient.h"

namespace ostrel {

namespace {
log4cpp::Category& log = logCategory("XMLHTTPRequestSupport");
} // namespace

XhrSupport::XhrSupport(ScriptDocument* document)
    : m_document(document)
{
}

XhrSupport::~XhrSupport() = default;

void XhrSupport::xhr(
    const std::wstring& url, const std::vector<std::uint8_t>& body, const std::vector<BrowserCookie>& cookies)
{
    m_reply.reset();
    if (!m_client)
        m_client = std::make_unique<http::HttpClient>();
    http::HttpRequest request;
    request.method = body.empty() ? "GET" : "POST";
    request.url = toUtf8(url);
    request.body.assign(body.begin(), body.end());
    request.headers.push_back({ "Content-Type", "application/x-www-form-urlencoded" });
    // The page's cookies go with it, as its own request would carry them; the client's own jar
    // is emptied first so that only the browser's state counts.
    m_client->clearCookies();
    std::string cookieHeader;
    for (const BrowserCookie& cookie : cookies)
        cookieHeader += (cookieHeader.empty() ? "" : "; ") + toUtf8(cookie.name) + "=" + toUtf8(cookie.value);
    if (!cookieHeader.empty())
        request.headers.push_back({ "Cookie", cookieHeader });
    request.redirects = http::Redirects::Follow;
    request.timeout = std::chrono::seconds(TIMEOUT_SECONDS);
    logDebug(log, L"%s %s", fromUtf8(request.method), url);
    m_reply = std::make_unique<http::HttpResponse>(m_client->send(request));
}

std::unique_ptr<Response> XhrSupport::getXHRResult()
{
    if (!m_reply)
        return nullptr;
    const std::unique_ptr<http::HttpResponse> reply = std::move(m_reply);
    auto response = std::make_unique<Response>(m_document, reply->body, 0);
    if (reply->status > 399) {
        response->setErrorFlag(true);
        response->setErrorCode(static_cast<std::uint32_t>(reply->status));
        response->setErrorDescription(fromUtf8(reply->reason));
    }
    return response;
}

} // namespace ostrel
