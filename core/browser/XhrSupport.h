#pragma once
// Sends a recorded XMLHttpRequest again outside the page, for browsers that have a page: GET, or
// POST when the body holds bytes, with the form content type (for GET too, as recorded requests
// always carried it) and the browser's cookies for the URL, following redirects as the page's
// request would. The reply becomes a Response item of the document, collected once.
// Used on the browser's thread; xhr blocks that thread until the reply has arrived.

#include "core/browser/BrowserHandles.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ostrel {

namespace http {
class HttpClient;
struct HttpResponse;
} // namespace http

class Response;
class ScriptDocument;

class XhrSupport {
public:
    // The document is not owned; the Responses are made for it.
    explicit XhrSupport(ScriptDocument* document);
    XhrSupport(const XhrSupport&) = delete;
    XhrSupport& operator=(const XhrSupport&) = delete;
    ~XhrSupport();

    // Sends the request and keeps the reply, discarding one not collected yet. A transport
    // failure or time-out throws http::HttpError (a GenericException) naming the URL.
    void xhr(const std::wstring& url, const std::vector<std::uint8_t>& body, const std::vector<BrowserCookie>& cookies);
    // The reply as a new Response (error flag, code and status text for a status above 399), or
    // null when there is none; each reply is handed out once.
    [[nodiscard]] std::unique_ptr<Response> getXHRResult();

    static constexpr int TIMEOUT_SECONDS = 60;

private:
    ScriptDocument* m_document;
    std::unique_ptr<http::HttpClient> m_client;
    std::unique_ptr<http::HttpResponse> m_reply;
};

} // namespace ostrel
