#include "core/browser/XhrSupport.h"

#include "core/browser/Response.h"
#include "base/Logging.h"
#include "base/Text.h"
#include "platform/http/HttpClient.h"

#include <mutex>
#include <stop_token>
#include <thread>

namespace ostrel {

namespace {

log4cpp::Category& xhrSupportLog = logCategory("XMLHTTPRequestSupport");

http::HttpRequest makeRequest(
    const std::wstring& url, const std::vector<std::uint8_t>& body, const std::vector<BrowserCookie>& cookies)
{
    http::HttpRequest request;
    request.method = body.empty() ? "GET" : "POST";
    request.url = toUtf8(url);
    request.body.assign(body.begin(), body.end());
    request.headers.push_back({ "Content-Type", "application/x-www-form-urlencoded" });
    // The page's cookies go with it, as its own request would carry them; the client's own jar
    // must be empty so that only the browser's state counts.
    std::string cookieHeader;
    for (const BrowserCookie& cookie : cookies)
        cookieHeader += (cookieHeader.empty() ? "" : "; ") + toUtf8(cookie.name) + "=" + toUtf8(cookie.value);
    if (!cookieHeader.empty())
        request.headers.push_back({ "Cookie", cookieHeader });
    request.redirects = http::Redirects::Follow;
    request.timeout = std::chrono::seconds(XhrSupport::TIMEOUT_SECONDS);
    logDebug(xhrSupportLog, L"%s %s", fromUtf8(request.method), url);
    return request;
}

} // namespace

// One started exchange: its thread writes the outcome once, under the lock; the support reads it.
struct XhrSupport::Exchange {
    std::mutex lock;
    bool done = false;
    std::unique_ptr<http::HttpResponse> reply;
    std::string failure; // a transport failure, when there is no reply
};

XhrSupport::XhrSupport(ScriptDocument* document)
    : m_document(document)
{
}

XhrSupport::~XhrSupport()
{
    // Every stop first, then the joins: the waits overlap instead of adding up.
    for (Running& running : m_running)
        running.thread.request_stop();
    m_running.clear();
}

void XhrSupport::reapEnded()
{
    std::erase_if(m_running, [](const Running& running) {
        const std::lock_guard guard(running.exchange->lock);
        return running.exchange->done;
    });
}

void XhrSupport::xhr(
    const std::wstring& url, const std::vector<std::uint8_t>& body, const std::vector<BrowserCookie>& cookies)
{
    m_reply.reset();
    m_started.reset();
    if (!m_client)
        m_client = std::make_unique<http::HttpClient>();
    m_client->clearCookies();
    m_reply = std::make_unique<http::HttpResponse>(m_client->send(makeRequest(url, body, cookies)));
}

void XhrSupport::start(
    const std::wstring& url, const std::vector<std::uint8_t>& body, const std::vector<BrowserCookie>& cookies)
{
    m_reply.reset();
    reapEnded();
    // An earlier exchange still out is dropped: its reply would be thrown away.
    for (Running& running : m_running)
        running.thread.request_stop();
    auto exchange = std::make_shared<Exchange>();
    m_started = exchange;
    // A client per exchange: a client belongs to the thread that uses it, and its jar starts empty.
    std::jthread thread([exchange, request = makeRequest(url, body, cookies)](std::stop_token stop) mutable {
        request.stop = std::move(stop);
        std::unique_ptr<http::HttpResponse> reply;
        std::string failure;
        try {
            http::HttpClient client;
            reply = std::make_unique<http::HttpResponse>(client.send(request));
        } catch (const std::exception& error) {
            failure = error.what();
        } catch (...) {
            failure = "unknown error";
        }
        const std::lock_guard guard(exchange->lock);
        exchange->reply = std::move(reply);
        exchange->failure = std::move(failure);
        exchange->done = true;
    });
    m_running.push_back({ std::move(exchange), std::move(thread) });
}

std::unique_ptr<Response> XhrSupport::getXHRResult()
{
    if (m_started) {
        std::string failure;
        {
            const std::lock_guard guard(m_started->lock);
            if (!m_started->done)
                return nullptr;
            m_reply = std::move(m_started->reply);
            failure = std::move(m_started->failure);
        }
        m_started.reset();
        reapEnded();
        if (!m_reply) {
            logWarn(xhrSupportLog, L"The XMLHttpRequest failed: %s", fromUtf8(failure));
            auto response = std::make_unique<Response>(m_document, std::string(), 0);
            response->setErrorFlag(true);
            response->setErrorDescription(fromUtf8(failure));
            return response;
        }
    }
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
