#pragma once
// Sends a recorded XMLHttpRequest again outside the page, for browsers that have a page: GET, or
// POST when the body holds bytes, with the form content type (for GET too, as recorded requests
// always carried it) and the browser's cookies for the URL, following redirects as the page's
// request would. The reply becomes a Response item of the document, collected once.
// Used on the browser's thread; xhr blocks that thread until the reply has arrived, start does
// not (for a browser on the interface thread, which must never wait on the network).

#include "core/browser/BrowserHandles.h"

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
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
    // Stops every exchange still on its way and joins its thread (within about a second).
    ~XhrSupport();

    // Sends the request and keeps the reply, discarding one not collected yet. A transport
    // failure or time-out throws http::HttpError (a GenericException) naming the URL.
    void xhr(const std::wstring& url, const std::vector<std::uint8_t>& body, const std::vector<BrowserCookie>& cookies);
    // Sends the request on a thread of its own and returns at once; the reply is there for
    // getXHRResult once it has arrived. A transport failure or time-out then comes back as a
    // Response with the error flag set and the failure as its description. Starting again drops
    // the reply of an earlier request, arrived or not, and tells one still on its way to stop;
    // its thread is joined once it has ended, or when the support goes.
    void start(
        const std::wstring& url, const std::vector<std::uint8_t>& body, const std::vector<BrowserCookie>& cookies);
    // The reply as a new Response (error flag, code and status text for a status above 399), or
    // null when there is none yet; each reply is handed out once.
    [[nodiscard]] std::unique_ptr<Response> getXHRResult();

    static constexpr int TIMEOUT_SECONDS = 60;

private:
    struct Exchange;
    // An exchange and the thread that runs it; the thread is asked to stop and joined when the
    // support goes (std::jthread).
    struct Running {
        std::shared_ptr<Exchange> exchange;
        std::jthread thread;
    };
    // Joins the threads of exchanges that have ended: they return at once.
    void reapEnded();

    ScriptDocument* m_document;
    std::unique_ptr<http::HttpClient> m_client;
    std::unique_ptr<http::HttpResponse> m_reply;
    std::shared_ptr<Exchange> m_started; // the exchange start sent, shared with its thread
    std::vector<Running> m_running; // last member: its threads stop before the rest goes
};

} // namespace ostrel
