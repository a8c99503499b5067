#pragma once
// HTTP exchanges over libcurl. One client per thread: it keeps a connection cache and a cookie jar
// of its own and must only be used by the thread that uses it first (not locked). Every call
// blocks until the exchange ends. Transport failures throw HttpError; 4xx and 5xx are ordinary
// responses. curl appears only in HttpClient.cpp.

#include "platform/http/Cookie.h"
#include "platform/http/HttpRequest.h"
#include "platform/http/HttpResponse.h"
#include "platform/http/TransferLoop.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace log4cpp {
class Category;
}

namespace ostrel::http {

class HttpClient {
public:
    HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;
    ~HttpClient();

    // Sends the request and waits for the whole response (or its first maxBodyBytes).
    // Throws HttpError on a transport failure, a time-out, or a request that cannot be sent
    // (not http/https, a header holding a line break). Cookies of responses go into the jar and
    // the jar's cookies for each URL are sent with it.
    [[nodiscard]] HttpResponse send(const HttpRequest& request);
    // How many exchanges send has handed to the transport: a request it refused before (a URL that
    // cannot be parsed, a bad header) is not counted. The thread that sends.
    [[nodiscard]] std::uint64_t exchangesSent() const;

    // Sent as User-Agent unless a request gives its own; empty: curl sends none.
    void setUserAgent(std::string userAgent);
    // A proxy URL ("http://host:port"); "" for direct connections; none (the default) to take
    // the proxy from the environment (http_proxy, https_proxy, all_proxy, no_proxy) as it was
    // when the client was made.
    void setProxy(std::optional<std::string> proxyUrl);

    // From here on, send hands its exchanges to the loop and suspends the task while they run
    // (the calling thread serves other tasks meanwhile); null returns to blocking sends. The
    // client keeps cookies and connections of its own either way; in a loop it holds no curl
    // handle between its exchanges (the loop lends one). Both must outlive the client's sends
    // and uses of its jar, which in a loop run on the loop's thread only.
    void setLoop(TransferLoop* loop, TransferLoop::Task* task);

    // The jar: every cookie kept, and those that would be sent to `url`.
    [[nodiscard]] std::vector<Cookie> getCookies() const;
    [[nodiscard]] std::vector<Cookie> getCookiesFor(std::string_view url) const;
    // Adds or replaces a session cookie for `url`'s host, path "/". Throws HttpError for a URL
    // that is not http/https.
    void setCookie(std::string_view url, std::string_view name, std::string_view value);
    void setCookie(const Cookie& cookie);
    void clearCookies();

    static log4cpp::Category& log;

private:
    struct Impl;
    class Lease;

    // send's rarer work, apart from its frame.
    static void logRequest(const HttpRequest& request);
    static void logResponse(const HttpResponse& response);
    [[noreturn]] static void throwTransportFailure(const HttpRequest& request, int code, const char* errorText);
    std::unique_ptr<Impl> m_impl;
};

} // namespace ostrel::http
