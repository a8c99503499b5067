#include "platform/http/HttpClient.h"

#include "base/Logging.h"
#include "base/StackSpace.h"
#include "platform/http/HttpError.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <boost/container/small_vector.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <exception>
#include <mutex>
#include <utility>

namespace ostrel::http {

log4cpp::Category& HttpClient::log = logCategory("HttpClient");

namespace {

constexpr const char* ALLOWED_PROTOCOLS = "http,https";
// The most room a stated Content-Length makes before the body arrives.
constexpr std::uint64_t BODY_RESERVE_LIMIT = 64U * 1024U * 1024U;
// Spare room in a received body below this (or a quarter of the body) is left as it is.
constexpr std::size_t TRIM_SLACK_BYTES = 4096;
// Headers a usual response carries (a web server sends eight or so), and room for a usual
// request's header lines.
constexpr std::size_t USUAL_HEADER_COUNT = 8;
constexpr std::size_t USUAL_HEADER_TEXT_BYTES = 256;

struct CurlDeleter {
    void operator()(CURL* curl) const noexcept { curl_easy_cleanup(curl); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }
};
struct UrlDeleter {
    void operator()(CURLU* url) const noexcept { curl_url_cleanup(url); }
};
struct ShareDeleter {
    void operator()(CURLSH* share) const noexcept { curl_share_cleanup(share); }
};
struct CurlTextDeleter {
    void operator()(char* text) const noexcept { curl_free(text); }
};
using CurlPtr = std::unique_ptr<CURL, CurlDeleter>;
using SlistPtr = std::unique_ptr<curl_slist, SlistDeleter>;
using CurlText = std::unique_ptr<char, CurlTextDeleter>;

void initialiseCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            throw HttpError(HttpError::Kind::Transport, {}, "the HTTP library cannot be initialised");
    });
}

template <typename T> void setOption(CURL* curl, CURLoption option, T value, const std::string& url)
{
    const CURLcode code = curl_easy_setopt(curl, option, value);
    if (code != CURLE_OK)
        throw HttpError(HttpError::Kind::InvalidRequest, url, curl_easy_strerror(code), code);
}

// curl reads and sends cookies only once its cookie engine is on, in the handle (a share's jar
// does not turn it on): a first cookie turns it on, then the jar is emptied. curl_easy_reset and
// changes of share keep it on. (CURLOPT_COOKIEFILE "" would too, but curl 7.88 never frees that
// file list once the handle is reset.)
void enableCookies(CURL* curl)
{
    setOption(curl, CURLOPT_COOKIELIST, "localhost\tFALSE\t/\tFALSE\t0\tostrel\t1", std::string());
    setOption(curl, CURLOPT_COOKIELIST, "ALL", std::string());
}

struct UrlParts {
    std::string scheme;
    std::string host;
    std::string path;
};

// Only http and https get through: a script's URL must never make us read a local file or talk
// another protocol.
UrlParts parseUrl(std::string_view url)
{
    const std::string text(url);
    const std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK)
        throw HttpError(HttpError::Kind::InvalidRequest, text, "the URL cannot be parsed");
    const auto part = [&](CURLUPart which) {
        char* value = nullptr;
        if (curl_url_get(handle.get(), which, &value, 0) != CURLUE_OK || !value)
            return std::string();
        const CurlText owned(value);
        return std::string(owned.get());
    };
    UrlParts parts { part(CURLUPART_SCHEME), part(CURLUPART_HOST), part(CURLUPART_PATH) };
    if (parts.scheme != "http" && parts.scheme != "https")
        throw HttpError(HttpError::Kind::InvalidRequest, text, "only http and https URLs are supported");
    return parts;
}

// A URL's user name and password stay out of the log.
std::string urlForLog(const std::string& url)
{
    const auto scheme = url.find("://");
    const auto at = url.find('@', scheme == std::string::npos ? 0 : scheme + 3);
    const auto slash = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    if (scheme == std::string::npos || at == std::string::npos || (slash != std::string::npos && slash < at))
        return url;
    return url.substr(0, scheme + 3) + "***@" + url.substr(at + 1);
}

// Two searches for one character each: a search for either of two goes a character at a time.
bool hasLineBreak(std::string_view text)
{
    return text.find('\n') != std::string_view::npos || text.find('\r') != std::string_view::npos;
}

bool hasHeader(const Headers& headers, std::string_view name)
{
    return std::any_of(
        headers.begin(), headers.end(), [&](const Header& header) { return equalsIgnoreCase(header.name, name); });
}

// The header lines of an exchange as the list curl reads them: the lines in one buffer, the
// list's nodes beside them, where curl's own list took two allocations for every line and the
// line itself a third. A client keeps one from exchange to exchange (it runs one at a time): the
// room is made once, and the list stays where it was while a usual request's few lines fit.
class HeaderList {
public:
    HeaderList() { m_text.reserve(USUAL_HEADER_TEXT_BYTES); }
    HeaderList(const HeaderList&) = delete;
    HeaderList& operator=(const HeaderList&) = delete;

    void clear()
    {
        m_text.clear();
        m_starts.clear();
    }

    void add(std::string_view name, std::string_view separator = {}, std::string_view value = {})
    {
        m_starts.push_back(m_text.size());
        m_text.append(name).append(separator).append(value).push_back('\0');
    }
    // The list, valid while this lives and nothing is added (null: no lines).
    [[nodiscard]] const curl_slist* link()
    {
        m_nodes.resize(m_starts.size());
        for (std::size_t i = 0; i < m_nodes.size(); ++i) {
            m_nodes[i].data = m_text.data() + m_starts[i];
            m_nodes[i].next = i + 1 < m_nodes.size() ? &m_nodes[i + 1] : nullptr;
        }
        return m_nodes.empty() ? nullptr : m_nodes.data();
    }

private:
    std::string m_text;
    boost::container::small_vector<std::size_t, USUAL_HEADER_COUNT> m_starts;
    boost::container::small_vector<curl_slist, USUAL_HEADER_COUNT> m_nodes;
};

// The request's headers, after the client's User-Agent and the Accept-Encoding asked for when the
// request gives none of that name. Those two go as lines of ours rather than curl's options: curl
// formats an option's header twice on every exchange (into a line, then into the request) and a
// line of ours once, and its formatting goes a byte at a time, a good part of a small exchange.
// curl still undoes the encodings (its option stays set) and adds neither line itself.
// Not inlined, as the other steps of send before the exchange: their temporaries would stay in
// send's frame, which a session keeps on its stack while it waits for the network.
[[gnu::noinline]] void buildHeaderList(HeaderList& list, const HttpRequest& request, const std::string& userAgent)
{
    const auto addOwn = [&](std::string_view name, const std::string& value) {
        if (hasLineBreak(value))
            throw HttpError(
                HttpError::Kind::InvalidRequest, request.url, "invalid request header " + std::string(name));
        list.add(name, ": ", value);
    };
    if (!userAgent.empty() && !hasHeader(request.headers, "User-Agent"))
        addOwn("User-Agent", userAgent);
    // Empty: every encoding curl can undo, which only curl lists.
    const std::optional<std::string>& encoding = request.acceptEncoding;
    if (encoding && !encoding->empty() && !hasHeader(request.headers, "Accept-Encoding"))
        addOwn("Accept-Encoding", *encoding);
    for (const Header& header : request.headers) {
        if (header.name.empty() || hasLineBreak(header.name) || hasLineBreak(header.value)
            || header.name.find(':') != std::string::npos)
            throw HttpError(HttpError::Kind::InvalidRequest, request.url, "invalid request header " + header.name);
        // curl drops "Name:" (it means "remove the header"); "Name;" sends it empty.
        if (header.value.empty())
            list.add(header.name, ";");
        else
            list.add(header.name, ": ", header.value);
    }
    // A body over 1 MB would otherwise wait for a "100 Continue" many servers never send (a GET
    // or HEAD sends none, and curl then adds no Expect either).
    const std::string_view method = request.method;
    const bool sendsBody = method != "GET" && method != "HEAD";
    if (sendsBody && !hasHeader(request.headers, "Expect"))
        list.add("Expect:");
}

// Collects the response of an exchange; a client keeps one for all of its exchanges (one at a
// time), so that a handle left set up points at it still. The callbacks run inside curl and must
// not throw into curl: an exception is kept and rethrown after curl returns.
class Transfer {
public:
    // Starts an exchange of `request` (which must outlive it) on `curl`.
    [[gnu::noinline]] void begin(CURL* curl, const HttpRequest& request)
    {
        m_curl = curl;
        m_request = &request;
        m_response = HttpResponse {};
        // Room for a usual response's headers at once, instead of growing four times.
        m_response.headers.reserve(USUAL_HEADER_COUNT);
        m_currentUrl.clear();
        m_error = nullptr;
    }

    // curl's progress callback: a non-zero answer aborts the transfer.
    static int onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept
    {
        return static_cast<const Transfer*>(self)->m_request->stop.stop_requested() ? 1 : 0;
    }

    static size_t onData(char* data, size_t size, size_t count, void* self) noexcept
    {
        auto& transfer = *static_cast<Transfer*>(self);
        try {
            return transfer.appendBody(std::string_view(data, size * count));
        } catch (...) {
            transfer.m_error = std::current_exception();
            return 0; // makes curl abort the transfer
        }
    }

    static size_t onHeader(char* data, size_t size, size_t count, void* self) noexcept
    {
        auto& transfer = *static_cast<Transfer*>(self);
        try {
            transfer.addHeaderLine(std::string_view(data, size * count));
            return size * count;
        } catch (...) {
            transfer.m_error = std::current_exception();
            return 0;
        }
    }

    void rethrowCallbackError()
    {
        if (m_error)
            std::rethrow_exception(std::exchange(m_error, nullptr));
    }

    // A body that came without a length (chunked, or decoded) may sit in a buffer up to twice its
    // size: kept, it gives the rest back.
    void trimBody()
    {
        std::string& body = m_response.body;
        if (body.capacity() - body.size() > std::max<std::size_t>(body.size() / 4, TRIM_SLACK_BYTES))
            body.shrink_to_fit();
    }

    HttpResponse m_response;

private:
    size_t appendBody(std::string_view data)
    {
        const std::size_t cap = m_request->maxBodyBytes;
        if (cap != 0 && m_response.body.size() + data.size() > cap) {
            const std::string_view kept = data.substr(0, cap - m_response.body.size());
            makeRoomFor(kept.size());
            m_response.body.append(kept);
            m_response.bodyTruncated = true;
            return 0; // stops reading: the rest is not wanted
        }
        makeRoomFor(data.size());
        m_response.body.append(data);
        return data.size();
    }

    // A body without a stated length grows by half its room at a time, never past what is kept of
    // a body: doubling left it in a buffer up to twice its size, one past the cap whenever the cap
    // fell between two doublings, and a trim copied it besides; each session holds its last body.
    // The room is taken by a fresh string: reserve on a string that has room already takes at
    // least twice that room, whatever it is asked for.
    void makeRoomFor(std::size_t more)
    {
        std::string& body = m_response.body;
        const std::size_t needed = body.size() + more;
        if (needed <= body.capacity())
            return;
        std::size_t room = std::max(needed, body.capacity() + body.capacity() / 2);
        if (m_request->maxBodyBytes != 0)
            room = std::min(room, std::max(needed, m_request->maxBodyBytes));
        std::string grown;
        grown.reserve(room);
        grown.append(body);
        body = std::move(grown);
    }

    // Every line of every response comes through here: the status line is looked for only where
    // one can be, and a header goes into the response without copies on the way.
    void addHeaderLine(std::string_view line)
    {
        const bool folded = line.starts_with(' ') || line.starts_with('\t');
        if (const auto status = line.starts_with('H') || folded ? parseStatusLine(line) : std::nullopt) {
            startResponse(*status);
        } else if (folded && !m_response.headers.empty()) {
            // An obsolete folded continuation of the previous header's value.
            if (const auto more = parseHeaderLine("x:" + std::string(line)); more && !more->value.empty())
                m_response.headers.back().value += ' ' + more->value;
        } else if (const auto header = splitHeaderLine(line)) {
            reserveFor(*header);
            // Appended to the new header's empty strings: an assignment takes the general
            // replacing path, about twice the work.
            Header& added = m_response.headers.emplace_back();
            added.name.append(header->name);
            added.value.append(header->value);
        }
    }

    // The body grows as curl hands it over: by doubling, a body ends in a buffer of up to twice its
    // size, which the page it becomes keeps as long as the session does. A stated length is room
    // made at once (no bigger than what is kept of a body, and never more than BODY_RESERVE_LIMIT:
    // the length is the server's word); a body bigger than stated still grows as it comes.
    void reserveFor(const HeaderView& header)
    {
        if (!equalsIgnoreCase(header.name, "Content-Length") || m_request->method == "HEAD")
            return;
        std::uint64_t length = 0;
        const std::string_view text = header.value;
        if (std::from_chars(text.data(), text.data() + text.size(), length).ec != std::errc())
            return;
        length = std::min<std::uint64_t>(length, BODY_RESERVE_LIMIT);
        if (m_request->maxBodyBytes != 0)
            length = std::min<std::uint64_t>(length, m_request->maxBodyBytes);
        m_response.body.reserve(static_cast<std::size_t>(length));
    }

    // A new status line starts the next response of the exchange (after a redirect, an
    // authentication challenge or a "100 Continue"); only the final one is kept.
    void startResponse(const StatusLine& status)
    {
        const int previous = m_response.status;
        if (previous >= 300 && previous < 400) {
            if (auto location = m_response.header("Location"))
                m_response.redirects.push_back({ m_currentUrl, previous, std::move(*location) });
        }
        m_response.status = status.status;
        m_response.reason = status.reason;
        m_response.headers.clear();
        m_response.body.clear();
        // Only a redirect's URL is ever recorded: the others need no copy.
        m_currentUrl.clear();
        char* url = nullptr;
        if (status.status >= 300 && status.status < 400
            && curl_easy_getinfo(m_curl, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url)
            m_currentUrl = url;
    }

    CURL* m_curl = nullptr;
    const HttpRequest* m_request = nullptr;
    std::string m_currentUrl;
    std::exception_ptr m_error;
};

void setMethodAndBody(CURL* curl, const HttpRequest& request)
{
    const std::string& url = request.url;
    if (request.method == "GET") {
        setOption(curl, CURLOPT_HTTPGET, 1L, url);
        return;
    }
    if (request.method == "HEAD") {
        setOption(curl, CURLOPT_NOBODY, 1L, url);
        return;
    }
    if (request.method.empty() || hasLineBreak(request.method) || request.method.find(' ') != std::string::npos)
        throw HttpError(HttpError::Kind::InvalidRequest, url, "invalid request method " + request.method);
    if (request.method == "POST" || !request.body.empty()) {
        setOption(curl, CURLOPT_POST, 1L, url);
        setOption(curl, CURLOPT_POSTFIELDS, request.body.data(), url);
        setOption(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()), url);
    }
    // A custom verb would stick to every redirected request: curl switches a POST answered by
    // 301, 302 or 303 to GET only when it did not set the verb by hand.
    if (request.method != "POST")
        setOption(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str(), url);
}

// Runs on each new TLS context of a relaxed request: dates are not checked, the chain still is.
CURLcode ignoreCertificateDates(CURL*, void* sslContext, void*) noexcept
{
    X509_VERIFY_PARAM* param = SSL_CTX_get0_param(static_cast<SSL_CTX*>(sslContext));
    return param && X509_VERIFY_PARAM_set_flags(param, X509_V_FLAG_NO_CHECK_TIME) == 1 ? CURLE_OK
                                                                                       : CURLE_SSL_CERTPROBLEM;
}

// The bytes an exchange received: its header lines and its body as it came (before any decoding).
std::size_t receivedBytes(CURL* curl)
{
    long headerBytes = 0;
    curl_off_t bodyBytes = 0;
    if (curl_easy_getinfo(curl, CURLINFO_HEADER_SIZE, &headerBytes) != CURLE_OK || headerBytes < 0)
        headerBytes = 0;
    if (curl_easy_getinfo(curl, CURLINFO_SIZE_DOWNLOAD_T, &bodyBytes) != CURLE_OK || bodyBytes < 0)
        bodyBytes = 0;
    return static_cast<std::size_t>(headerBytes) + static_cast<std::size_t>(bodyBytes);
}

std::chrono::microseconds timeInfo(CURL* curl, CURLINFO info)
{
    curl_off_t value = 0;
    if (curl_easy_getinfo(curl, info, &value) != CURLE_OK)
        return {};
    return std::chrono::microseconds(value);
}

} // namespace

// The proxy settings of the environment, read once: curl would read them again (four to six
// variables) on every transfer. Its own rules: "<scheme>_proxy", upper case too except for http
// (HTTP_PROXY can be set by a CGI request's Proxy header), then all_proxy and ALL_PROXY; no_proxy
// or NO_PROXY excludes hosts. A variable that is set, even empty, ends the search.
struct EnvironmentProxies {
    std::optional<std::string> http;
    std::optional<std::string> https;
    std::optional<std::string> all;
    std::optional<std::string> noProxy;

    static std::optional<std::string> read(std::initializer_list<const char*> names)
    {
        for (const char* name : names)
            if (const char* value = std::getenv(name))
                return std::string(value);
        return std::nullopt;
    }
    static EnvironmentProxies read()
    {
        return { read({ "http_proxy" }), read({ "https_proxy", "HTTPS_PROXY" }), read({ "all_proxy", "ALL_PROXY" }),
            read({ "no_proxy", "NO_PROXY" }) };
    }
    // No proxy whatever the scheme ("" or unset).
    [[nodiscard]] bool noneForAnyScheme() const { return forScheme("http").empty() && forScheme("https").empty(); }
    // The proxy for a URL of that scheme ("" for none).
    [[nodiscard]] const std::string& forScheme(std::string_view scheme) const
    {
        static const std::string none;
        const std::optional<std::string>& own = scheme == "https" ? https : http;
        return own ? *own : all ? *all : none;
    }
};

struct HttpClient::Impl {
    // What curl's options point at during the client's exchanges (the response being collected,
    // the error text, the header lines): the client's own, at the same place from exchange to
    // exchange. A handle left set up then points right for the next exchange without being told
    // again, and never into a gone frame (a handle another client takes is reset first). Before
    // the handles, which go first.
    Transfer transfer;
    std::array<char, CURL_ERROR_SIZE> errorBuffer {};
    HeaderList headerLines;

    // Before the handle, which must go first: a share in use cannot be cleaned up. In a loop the
    // share holds what the client keeps between its exchanges (cookies, connections, TLS
    // sessions), so that a handle lent by the loop carries nothing of it to the next client.
    std::unique_ptr<CURLSH, ShareDeleter> share;
    bool shareHasTlsSessions = false;
    // Exchanges handed to the transport (exchangesSent).
    std::uint64_t exchangesSent = 0;
    // What the last exchange received, headers and body as they came: in a busy loop the next
    // exchange's receive buffer is made to hold as much (setReceiveBuffer).
    std::size_t lastReceivedBytes = 0;
    // The client's own handle, outside a loop; made on first use (a client of a loop never
    // needs one), and attached to the share when there is one.
    CurlPtr curl;
    TransferLoop* loop = nullptr;
    TransferLoop::Task* task = nullptr;
    std::string userAgent;
    std::optional<std::string> proxy;
    EnvironmentProxies environment = EnvironmentProxies::read();
    // The parts of the URL sent last: a session asks for the same few URLs again and again, and
    // parsing one costs as much as a good part of its exchange.
    std::string lastUrl;
    UrlParts lastParts;

    // curl's calls that take a deep frame for a moment go through runWithStackRoom. Parsing a URL
    // with a port formats it in a frame of 8 KB, reading a cookie line (a cookie set, the cookie
    // engine turned on) takes another of 8 KB and listing the cookies formats each line: on a
    // session's fiber they would double the stack every waiting session keeps.
    [[nodiscard]] UrlParts parse(std::string_view url) const
    {
        UrlParts parts;
        runWithStackRoom([&] { parts = parseUrl(url); });
        return parts;
    }

    [[nodiscard]] const UrlParts& partsOf(const std::string& url)
    {
        if (url != lastUrl || lastUrl.empty())
            rememberParts(url);
        return lastParts;
    }
    [[gnu::noinline]] void rememberParts(const std::string& url)
    {
        UrlParts parsed = parse(url); // throws for a URL that cannot be sent
        lastUrl.clear(); // until both are set, nothing is remembered
        lastParts = std::move(parsed);
        lastUrl = url;
    }

    // How a handle was set up for an exchange beyond what each exchange sets itself (the URL,
    // headers, time-out, receive buffer and the pointers into send's frame): a plain GET without
    // credentials (anything else is set up afresh each time). An exchange of the same shape on
    // the handle this client set up last sends without curl's reset and the twenty-odd options:
    // for a small page those cost about as much as the exchange's own work above curl.
    struct Shape {
        std::string scheme;
        std::optional<std::string> acceptEncoding;
        CertificateCheck certificateCheck = CertificateCheck::Full;
        bool stopPossible = false;

        bool operator==(const Shape&) const = default;
    };
    // The handle this client left set up after its last exchange, and how (null: none). A
    // handle that another client had meanwhile (see Lease) is set up afresh.
    CURL* configured = nullptr;
    Shape configuredShape;
    // The URL that handle was given last: curl keeps it from one transfer to the next, and giving
    // the same again costs a copy of it in curl and the old one's release.
    std::string configuredUrl;
    const curl_slist* configuredHeaders = nullptr;

    // Whether a request has a shape at all; then, whether it is `shape` (compared in place: making
    // the request's shape to compare copies two strings on every exchange) and the shape itself.
    [[nodiscard]] static bool hasShape(const HttpRequest& request)
    {
        return std::string_view(request.method) == "GET" && !request.serverCredentials && !request.proxyCredentials
            && request.redirects == Redirects::DontFollow;
    }
    [[nodiscard]] static bool isShape(const Shape& shape, const HttpRequest& request, const UrlParts& parts)
    {
        return shape.scheme == parts.scheme && shape.acceptEncoding == request.acceptEncoding
            && shape.certificateCheck == request.certificateCheck && shape.stopPossible == request.stop.stop_possible();
    }
    [[nodiscard]] static Shape shapeOf(const HttpRequest& request, const UrlParts& parts)
    {
        return Shape { parts.scheme, request.acceptEncoding, request.certificateCheck, request.stop.stop_possible() };
    }

    CURL* ownHandle()
    {
        if (curl)
            return curl.get();
        configured = nullptr; // a new handle, wherever it lies
        CurlPtr made(curl_easy_init());
        if (!made)
            throw HttpError(HttpError::Kind::Transport, {}, "no HTTP session can be created");
        enableCookies(made.get());
        if (share)
            setOption(made.get(), CURLOPT_SHARE, share.get(), std::string());
        curl = std::move(made);
        return curl.get();
    }

    // Whether an exchange may go through a proxy (one set, or one from the environment).
    [[nodiscard]] bool mayUseProxy() const { return proxy ? !proxy->empty() : !environment.noneForAnyScheme(); }

    void makeShare();
    // TLS sessions are kept in the share from the first exchange that may need one: a handle's
    // own cache would go with it to the next client of the loop.
    [[gnu::noinline]] void keepTlsSessions(const HttpRequest& request, const UrlParts& parts);

    [[gnu::noinline]] void configure(
        CURL* handle, const HttpRequest& request, const UrlParts& parts, const curl_slist* headers);
    // On a handle set up by configure for a request of the same shape: what differs between
    // exchanges.
    void refresh(CURL* handle, const HttpRequest& request, const curl_slist* headers);
    // The receive buffer's size: curl's, or the smaller one the loop asks for.
    void setReceiveBuffer(CURL* handle, const std::string& url) const;
};

// The handle one exchange or one use of the jar runs on: the client's own, or one the loop lends
// with the client's share attached, detached and given back at the end.
class HttpClient::Lease {
public:
    explicit Lease(Impl& impl)
        : m_impl(impl)
    {
        if (!impl.loop) {
            m_handle = impl.ownHandle();
            return;
        }
        bool made = false;
        const void* lastUser = nullptr;
        bool ownTlsCache = false;
        m_handle = static_cast<CURL*>(impl.loop->lendHandle(made, lastUser, ownTlsCache));
        // curl drops a handle's own TLS session cache without freeing it as the handle joins a
        // share that keeps TLS sessions (920 bytes each time a handle that sent for a client of
        // plain pages goes to one of https pages): such a handle is replaced by a new one.
        if (ownTlsCache && impl.shareHasTlsSessions) {
            curl_easy_cleanup(m_handle);
            m_handle = curl_easy_init();
            if (!m_handle)
                throw HttpError(HttpError::Kind::Transport, {}, "no HTTP session can be created");
            made = true;
            lastUser = nullptr;
        }
        // Given back last by another client (or new): whatever this client set up on it is gone.
        m_mine = !made && lastUser == &impl;
        if (!m_mine && impl.configured == m_handle)
            impl.configured = nullptr;
        try {
            if (made) // before the share: the jar it fills is the handle's own
                enableCookiesOf(m_handle);
            setOption(m_handle, CURLOPT_SHARE, impl.share.get(), std::string());
        } catch (...) {
            impl.loop->giveBack(m_handle, &impl, !impl.shareHasTlsSessions);
            throw;
        }
        m_lent = true;
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ~Lease()
    {
        if (!m_lent)
            return;
        static_cast<void>(curl_easy_setopt(m_handle, CURLOPT_SHARE, nullptr));
        // Sent with a share that keeps no TLS sessions, it made a cache of its own.
        m_impl.loop->giveBack(m_handle, &m_impl, !m_impl.shareHasTlsSessions);
    }
    [[nodiscard]] CURL* get() const { return m_handle; }
    // Whether the handle is the client's own or was given back last by this client: only then
    // may it still be set up as the client left it.
    [[nodiscard]] bool mine() const { return m_mine; }

private:
    // Apart from the constructor, which runs in send's frame.
    [[gnu::noinline]] static void enableCookiesOf(CURL* handle)
    {
        runWithStackRoom([handle] { enableCookies(handle); });
    }

    Impl& m_impl;
    CURL* m_handle = nullptr;
    bool m_lent = false;
    bool m_mine = true;
};

void HttpClient::Impl::makeShare()
{
    share.reset(curl_share_init());
    if (!share || curl_share_setopt(share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT) != CURLSHE_OK
        || curl_share_setopt(share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE) != CURLSHE_OK)
        throw HttpError(HttpError::Kind::Transport, {}, "no connection cache can be made for the client");
}

void HttpClient::Impl::keepTlsSessions(const HttpRequest& request, const UrlParts& parts)
{
    if (!share || shareHasTlsSessions)
        return;
    const std::string& through = proxy ? *proxy : environment.forScheme(parts.scheme);
    if (parts.scheme != "https" && request.redirects != Redirects::Follow && !through.starts_with("https"))
        return;
    // Only while no handle is attached: the client's own (outside a loop) goes; the next
    // exchange makes it again.
    curl.reset();
    configured = nullptr;
    if (curl_share_setopt(share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) != CURLSHE_OK)
        throw HttpError(HttpError::Kind::Transport, request.url, "no TLS session cache can be made for the client");
    shareHasTlsSessions = true;
}

void HttpClient::Impl::configure(
    CURL* handle, const HttpRequest& request, const UrlParts& parts, const curl_slist* headers)
{
    const std::string& url = request.url;
    setReceiveBuffer(handle, url);
    setOption(handle, CURLOPT_ERRORBUFFER, errorBuffer.data(), url);
    setOption(handle, CURLOPT_URL, url.c_str(), url);
    configuredUrl = url;
    setOption(handle, CURLOPT_PROTOCOLS_STR, ALLOWED_PROTOCOLS, url);
    setOption(handle, CURLOPT_REDIR_PROTOCOLS_STR, ALLOWED_PROTOCOLS, url);
    setOption(handle, CURLOPT_NOSIGNAL, 1L, url);
    // The User-Agent goes as a header line (buildHeaderList); curl adds the option's to a proxy's
    // CONNECT only, which takes no lines of ours.
    if (!userAgent.empty() && mayUseProxy())
        setOption(handle, CURLOPT_USERAGENT, userAgent.c_str(), url);
    if (proxy)
        setOption(handle, CURLOPT_PROXY, proxy->c_str(), url);
    else if (request.redirects == Redirects::DontFollow || environment.noneForAnyScheme())
        // Also when a followed redirect changes the scheme, the proxy is the same: none.
        setOption(handle, CURLOPT_PROXY, environment.forScheme(parts.scheme).c_str(), url);
    setOption(handle, CURLOPT_NOPROXY, environment.noProxy ? environment.noProxy->c_str() : "", url);
    setMethodAndBody(handle, request);
    setOption(handle, CURLOPT_HTTPHEADER, headers, url);
    configuredHeaders = headers;
    if (request.acceptEncoding)
        setOption(handle, CURLOPT_ACCEPT_ENCODING, request.acceptEncoding->c_str(), url);
    const bool follow = request.redirects == Redirects::Follow;
    setOption(handle, CURLOPT_FOLLOWLOCATION, follow ? 1L : 0L, url);
    setOption(handle, CURLOPT_MAXREDIRS, static_cast<long>(request.maxRedirects), url);
    setOption(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()), url);
    if (request.serverCredentials) {
        const bool basic = request.serverCredentials->use == Credentials::Use::SendBasic;
        setOption(handle, CURLOPT_HTTPAUTH, static_cast<long>(basic ? CURLAUTH_BASIC : CURLAUTH_ANY), url);
        setOption(handle, CURLOPT_USERNAME, request.serverCredentials->user.c_str(), url);
        setOption(handle, CURLOPT_PASSWORD, request.serverCredentials->password.c_str(), url);
    }
    if (request.proxyCredentials) {
        setOption(handle, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_ANY), url);
        setOption(handle, CURLOPT_PROXYUSERNAME, request.proxyCredentials->user.c_str(), url);
        setOption(handle, CURLOPT_PROXYPASSWORD, request.proxyCredentials->password.c_str(), url);
    }
    if (request.certificateCheck == CertificateCheck::IgnoreNameAndDate) {
        setOption(handle, CURLOPT_SSL_VERIFYHOST, 0L, url);
        setOption(handle, CURLOPT_SSL_CTX_FUNCTION, &ignoreCertificateDates, url);
    }
    setOption(handle, CURLOPT_WRITEFUNCTION, &Transfer::onData, url);
    setOption(handle, CURLOPT_WRITEDATA, static_cast<void*>(&transfer), url);
    setOption(handle, CURLOPT_HEADERFUNCTION, &Transfer::onHeader, url);
    setOption(handle, CURLOPT_HEADERDATA, static_cast<void*>(&transfer), url);
    // In a transfer loop the loop itself ends an exchange as its stop is asked (TransferLoop::perform).
    if (request.stop.stop_possible() && !loop) {
        setOption(handle, CURLOPT_NOPROGRESS, 0L, url);
        setOption(handle, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress, url);
        setOption(handle, CURLOPT_XFERINFODATA, static_cast<void*>(&transfer), url);
    }
}

void HttpClient::Impl::setReceiveBuffer(CURL* handle, const std::string& url) const
{
    // Whether an exchange gets curl's size or a smaller one changes with the loop's exchanges
    // under way, not with the request: set every time, as a handle kept set up may carry either.
    const long bufferBytes = loop ? loop->receiveBufferBytes(lastReceivedBytes) : 0;
    const long size = bufferBytes > 0 ? bufferBytes : static_cast<long>(CURL_MAX_WRITE_SIZE);
    const CURLcode code = curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, size);
    // curl refuses another size while it holds the buffer of an exchange that ended before it
    // had a connection (a name that did not resolve): it keeps that buffer, of the size set
    // before, for the next exchange and lets go of it at that one's end. The size is only a
    // hint, and the handle is as good as any other.
    if (code != CURLE_OK && code != CURLE_BAD_FUNCTION_ARGUMENT)
        throw HttpError(HttpError::Kind::InvalidRequest, url, curl_easy_strerror(code), code);
}

void HttpClient::Impl::refresh(CURL* handle, const HttpRequest& request, const curl_slist* headers)
{
    const std::string& url = request.url;
    setReceiveBuffer(handle, url);
    if (url != configuredUrl) {
        setOption(handle, CURLOPT_URL, url.c_str(), url);
        configuredUrl = url;
    }
    // curl reads the list where it is on every exchange: the same place (a usual request's lines)
    // need not be told again.
    if (headers != configuredHeaders) {
        setOption(handle, CURLOPT_HTTPHEADER, headers, url);
        configuredHeaders = headers;
    }
    setOption(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()), url);
}

HttpClient::HttpClient()
    : m_impl(std::make_unique<Impl>())
{
    initialiseCurlOnce();
}

HttpClient::~HttpClient() = default;

HttpResponse HttpClient::send(const HttpRequest& request)
{
    const UrlParts& parts = m_impl->partsOf(request.url);
    if (log.isDebugEnabled())
        logRequest(request);

    m_impl->keepTlsSessions(request, parts);
    const Lease lease(*m_impl);
    CURL* curl = lease.get();
    Transfer& transfer = m_impl->transfer;
    transfer.begin(curl, request);
    std::array<char, CURL_ERROR_SIZE>& errorBuffer = m_impl->errorBuffer;
    errorBuffer[0] = '\0'; // curl writes none for some failures
    HeaderList& headerLines = m_impl->headerLines;
    headerLines.clear();
    buildHeaderList(headerLines, request, m_impl->userAgent);
    const curl_slist* headers = headerLines.link();
    const bool shaped = Impl::hasShape(request);
    const bool setUp = shaped && lease.mine() && m_impl->configured == curl
        && Impl::isShape(m_impl->configuredShape, request, parts);
    m_impl->configured = nullptr; // until this exchange has set the handle up
    // Unless the shape keeps them, the options go whichever way we leave, for a request of another
    // kind to find none of them (the pointers into the client stay harmless, see Impl). Neither
    // touches connections or the cookie jar.
    struct LeaveFrame {
        CURL* curl;
        bool keepSetUp = false;
        ~LeaveFrame()
        {
            if (!keepSetUp)
                curl_easy_reset(curl);
        }
    } leaveFrame { curl };
    if (setUp) {
        m_impl->refresh(curl, request, headers);
    } else {
        // A handle may come set up by another client or for another shape.
        curl_easy_reset(curl);
        m_impl->configure(curl, request, parts, headers);
    }
    if (shaped) {
        leaveFrame.keepSetUp = true;
        m_impl->configured = curl;
        if (!setUp)
            m_impl->configuredShape = Impl::shapeOf(request, parts);
    }

    ++m_impl->exchangesSent;
    const CURLcode code = m_impl->loop ? static_cast<CURLcode>(m_impl->loop->perform(curl, *m_impl->task, request.stop))
                                       : curl_easy_perform(curl);
    transfer.rethrowCallbackError();
    if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && transfer.m_response.bodyTruncated))
        throwTransportFailure(request, code, errorBuffer.data());

    transfer.trimBody();
    HttpResponse response = std::move(transfer.m_response);
    char* finalUrl = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &finalUrl) == CURLE_OK && finalUrl)
        response.finalUrl = finalUrl;
    response.timing.total = timeInfo(curl, CURLINFO_TOTAL_TIME_T);
    response.timing.connect = timeInfo(curl, CURLINFO_CONNECT_TIME_T);
    response.timing.firstByte = timeInfo(curl, CURLINFO_STARTTRANSFER_TIME_T);
    if (m_impl->loop)
        m_impl->lastReceivedBytes = receivedBytes(curl);
    if (log.isDebugEnabled())
        logResponse(response);
    return response;
}

// Apart from send: what they format would otherwise take room in send's frame, which stays on a
// session's stack while it waits for the network.
void HttpClient::logRequest(const HttpRequest& request)
{
    logDebug(log, L"%s %s\n%s", request.method, urlForLog(request.url), formatHeadersForLog(request.headers));
}

void HttpClient::logResponse(const HttpResponse& response)
{
    logDebug(log, L"%d %s from %s (%d bytes%s, %d ms)\n%s", response.status, response.reason,
        urlForLog(response.finalUrl), response.body.size(), response.bodyTruncated ? " kept" : "",
        std::chrono::duration_cast<std::chrono::milliseconds>(response.timing.total).count(),
        formatHeadersForLog(response.headers));
}

void HttpClient::throwTransportFailure(const HttpRequest& request, int code, const char* errorText)
{
    const auto curlCode = static_cast<CURLcode>(code);
    const std::string detail = errorText[0] != '\0' ? std::string(errorText) : curl_easy_strerror(curlCode);
    logDebug(log, L"%s failed: %s", urlForLog(request.url), detail);
    const auto kind = curlCode == CURLE_OPERATION_TIMEDOUT ? HttpError::Kind::Timeout : HttpError::Kind::Transport;
    throw HttpError(kind, request.url, detail, code);
}

std::uint64_t HttpClient::exchangesSent() const { return m_impl->exchangesSent; }

void HttpClient::setLoop(TransferLoop* loop, TransferLoop::Task* task)
{
    m_impl->configured = nullptr; // handles from elsewhere from here on
    // In a loop, connections would go to the loop's cache, which every client of it draws on: a
    // share of the client's own keeps them apart (a connection may carry a login), and the
    // cookies with them, as the handles it sends on are the loop's. curl_easy_reset keeps the
    // share.
    if (loop && task && !m_impl->share) {
        std::vector<std::string> kept;
        if (m_impl->curl)
            for (const Cookie& cookie : getCookies())
                kept.push_back(formatCookieLine(cookie));
        m_impl->makeShare();
        m_impl->curl.reset(); // its connections go with it; its cookies move to the share
        m_impl->loop = loop;
        m_impl->task = task;
        if (!kept.empty()) {
            const Lease lease(*m_impl);
            runWithStackRoom([&] {
                for (const std::string& line : kept)
                    setOption(lease.get(), CURLOPT_COOKIELIST, line.c_str(), std::string());
            });
        }
        return;
    }
    if (loop && task)
        m_impl->curl.reset(); // attached to the share: nothing of the client's goes with it
    m_impl->loop = task ? loop : nullptr;
    m_impl->task = task;
}

void HttpClient::setUserAgent(std::string userAgent)
{
    m_impl->userAgent = std::move(userAgent);
    m_impl->configured = nullptr;
}

void HttpClient::setProxy(std::optional<std::string> proxyUrl)
{
    m_impl->proxy = std::move(proxyUrl);
    m_impl->configured = nullptr;
}

std::vector<Cookie> HttpClient::getCookies() const
{
    curl_slist* raw = nullptr;
    const Lease lease(*m_impl);
    CURLcode code = CURLE_OK;
    runWithStackRoom([&] { code = curl_easy_getinfo(lease.get(), CURLINFO_COOKIELIST, &raw); });
    if (code != CURLE_OK)
        return {};
    const SlistPtr lines(raw);
    std::vector<Cookie> cookies;
    for (const curl_slist* line = lines.get(); line; line = line->next) {
        if (auto cookie = parseCookieLine(line->data))
            cookies.push_back(std::move(*cookie));
    }
    return cookies;
}

std::vector<Cookie> HttpClient::getCookiesFor(std::string_view url) const
{
    const UrlParts parts = m_impl->parse(url);
    const std::time_t now = std::time(nullptr);
    std::vector<Cookie> matching;
    for (Cookie& cookie : getCookies()) {
        if (cookie.matches(parts.scheme, parts.host, parts.path, now))
            matching.push_back(std::move(cookie));
    }
    return matching;
}

void HttpClient::setCookie(std::string_view url, std::string_view name, std::string_view value)
{
    Cookie cookie;
    cookie.domain = m_impl->parse(url).host;
    cookie.name = name;
    cookie.value = value;
    setCookie(cookie);
}

void HttpClient::setCookie(const Cookie& cookie)
{
    const std::string line = formatCookieLine(cookie);
    if (cookie.name.empty() || hasLineBreak(line) || cookie.name.find('\t') != std::string::npos)
        throw HttpError(HttpError::Kind::InvalidRequest, cookie.domain, "invalid cookie " + cookie.name);
    const Lease lease(*m_impl);
    runWithStackRoom([&] { setOption(lease.get(), CURLOPT_COOKIELIST, line.c_str(), cookie.domain); });
}

void HttpClient::clearCookies()
{
    const Lease lease(*m_impl);
    setOption(lease.get(), CURLOPT_COOKIELIST, "ALL", std::string());
}

} // namespace ostrel::http
