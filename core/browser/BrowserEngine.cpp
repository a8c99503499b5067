#include "core/browser/BrowserEngine.h"

#include "core/browser/BrowseErrorException.h"
#include "core/browser/RawExchangeRecord.h"
#include "core/browser/RawPageText.h"
#include "core/browser/BrowseContext.h"
#include "core/browser/BrowserElements.h"
#include "base/CodePage.h"
#include "core/browser/HeaderText.h"
#include "core/browser/Link.h"
#include "core/browser/RequestUtils.h"
#include "core/browser/Response.h"
#include "core/engine/ConsolePrint.h"
#include "base/Logging.h"
#include "core/engine/Playable.h"
#include "core/engine/ResponseError.h"
#include "core/engine/ScriptEngine.h"
#include "core/model/PreferenceSource.h"
#include "core/model/ScriptDocument.h"
#include "core/engine/PlayDocument.h"
#include "base/Text.h"
#include "platform/http/HttpError.h"

#include <boost/algorithm/string/predicate.hpp>
#include <boost/algorithm/string/replace.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <utility>

namespace ostrel {

using namespace std::string_view_literals;

log4cpp::Category& BrowserEngine::log = logCategory("BrowserEngine");

namespace {

// Browsers send an address of at most this many characters as the Referer, and only the
// origin of a longer one: a megabyte-long address must not go out again with every request.
constexpr std::size_t MAX_REFERER_LENGTH = 4096;

std::optional<std::string> refererOf(std::string url)
{
    if (url.size() <= MAX_REFERER_LENGTH)
        return url;
    const std::size_t scheme = url.find("://");
    const std::size_t end = scheme == std::string::npos ? scheme : url.find_first_of("/?#", scheme + 3);
    if (scheme == std::string::npos || end > MAX_REFERER_LENGTH)
        return std::nullopt;
    return url.substr(0, end) + "/";
}

constexpr const char* FORM_CONTENT_TYPE = "application/x-www-form-urlencoded";
// What a browser accepts and undoes itself; checks must see the page, not its compressed bytes.
constexpr const char* ACCEPTED_ENCODINGS = "gzip, deflate";
// The category of the error item a failed exchange leaves in its response.
constexpr std::wstring_view TRANSPORT_ERROR_CATEGORY = L"Connection";
// The transport's own number for a time-out, which a navigation's code then carries.
constexpr int TIMED_OUT = 28;
// The transport's own number for a body over its size limit.
constexpr std::uint32_t BODY_TOO_LARGE = 63;
constexpr std::wstring_view BODY_TOO_LARGE_TEXT = L"the response is larger than %d bytes: the rest was dropped";

unsigned threadId() { return static_cast<unsigned>(::gettid()); }

// The debug trail of a fetch: "XXX Thr 0x<thread> <step>". The step is measured only when it
// is logged.
void trace(const wchar_t* step)
{
    if (logEnabled(BrowserEngine::log, log4cpp::Priority::DEBUG))
        logDebug(BrowserEngine::log, L"XXX Thr 0x%x %s", threadId(), std::wstring_view(step));
}

// Both variables of a pair must be set; either one missing answers nothing.
std::optional<http::Credentials> environmentCredentials(const char* userVariable, const char* passwordVariable)
{
    const char* user = std::getenv(userVariable);
    const char* password = std::getenv(passwordVariable);
    if (!user || !password)
        return std::nullopt;
    return http::Credentials { user, password };
}

// curl refuses blanks in a URL; a browser sends them escaped.
std::string urlForTransport(std::wstring_view url)
{
    std::string text = toUtf8(url);
    if (text.find(' ') != std::string::npos)
        boost::replace_all(text, " ", "%20");
    return text;
}

// A response that is a PDF, Word or PowerPoint document is searched through the text extracted
// from it. Its type decides; a type that names no kind (none, or bytes) leaves it to the URL's
// extension. Other responses keep no type and are searched as received.
void markDocument(BrowserElements& page, const http::HttpResponse& response)
{
    page.setMimeType(fromUtf8(response.header("Content-Type").value_or(std::string())));
    if (page.getExtensionForMimeType().empty()) {
        std::wstring type = page.getMimeType().substr(0, page.getMimeType().find(L';'));
        std::erase_if(type, [](wchar_t c) { return c == L' ' || c == L'\t'; });
        const bool untyped = type.empty() || boost::iequals(type, L"application/octet-stream");
        if (!untyped || page.getFilterExtension().empty()) {
            page.setMimeType({});
            return;
        }
    }
    page.setSearchFiltered(true);
}

std::unique_ptr<BrowserElements> makePage(const std::wstring& url, const std::wstring& frameName, std::string content)
{
    auto page = std::make_unique<BrowserElements>(url);
    if (logEnabled(BrowserEngine::log, log4cpp::Priority::DEBUG))
        logDebug(BrowserEngine::log, L"XXX Thr 0x%x :1 read from file 0x%x", threadId(),
            static_cast<const void*>(page.get()));
    const auto size = static_cast<std::int32_t>(std::min<std::size_t>(content.size(), INT32_MAX));
    if (logEnabled(BrowserEngine::log, log4cpp::Priority::DEBUG))
        logDebug(BrowserEngine::log, L"XXX Thr 0x%x :4 - finished read - got %d bytes", threadId(), size);
    page->setContent(std::move(content));
    page->setSize(size);
    trace(L":5 - parse content");
    page->setFrameName(frameName);
    return page;
}

// Fires the browse-complete signal whichever way navigate is left, with the context marked
// complete (and in error unless navigate reached its end).
class BrowseCompletionGuard {
public:
    BrowseCompletionGuard(Browser& browser, std::shared_ptr<BrowseContext> context)
        : m_browser(browser)
        , m_context(std::move(context))
    {
    }
    BrowseCompletionGuard(const BrowseCompletionGuard&) = delete;
    BrowseCompletionGuard& operator=(const BrowseCompletionGuard&) = delete;
    ~BrowseCompletionGuard()
    {
        try {
            m_context->setBrowseComplete(true);
            m_context->setDurationMs(m_start.elapsedMs());
            m_context->setForcedCompletion(true);
            if (!m_success)
                m_context->setErrorFlag(true);
            m_browser.announceComplete(m_context);
        } catch (const std::exception& e) {
            // Leaving navigate by an exception already: a second one would end the program.
            logError(BrowserEngine::log, L"Browse completion handler failed: %s", e.what());
        }
    }
    void succeeded() { m_success = true; }

private:
    MsTimer m_start;
    Browser& m_browser;
    std::shared_ptr<BrowseContext> m_context;
    bool m_success = false;
};

} // namespace

// One navigation or xhr: the host the script named (whose challenges the credentials answer) and
// the requests made so far (bounded). Everything the network half learns that belongs to the
// browse waits here until the fetch is settled on the engine's thread.
struct BrowserEngine::Fetch {
    // A failed exchange, reported as an error item of the browse.
    struct Failure {
        std::wstring url;
        std::wstring what;
    };

    std::wstring scriptHost;
    int requests = 0;
    // The first request's URL as it went out (empty until it got an answer).
    std::string ownTransportUrl;
    // The playing item's time-out, over every request of the navigation (none: wait for ever).
    std::optional<std::chrono::steady_clock::time_point> deadline;
    std::chrono::seconds timeout { 0 };
    std::size_t maxBodyBytes = 0; // the cap of each response body
    RawExchangeRecord::Capture capture = RawExchangeRecord::Capture::Record;
    std::vector<Failure> failures;
    // The code of the last error met (a status of 400 and up, or the transport's).
    std::optional<std::uint32_t> errorCode;
};

BrowserEngine::BrowserEngine(const std::wstring& userAgent) { m_http.setUserAgent(toUtf8(userAgent)); }

BrowserEngine::~BrowserEngine()
{
    // A context that a response or a signal slot still holds must not point back at us.
    if (m_context)
        m_context->resetBrowser();
}

BrowseContext& BrowserEngine::context()
{
    // The document resets its browsers before play; a caller that did not still gets a browse.
    if (!m_context)
        makeContext();
    m_contextUsed = true;
    return *m_context;
}

void BrowserEngine::makeContext() const
{
    m_context = std::make_shared<BrowseContext>(const_cast<BrowserEngine*>(this), nullptr);
    m_contextUsed = false;
}

void BrowserEngine::resetState()
{
    // Nothing was done with it since it was cleared and nobody holds it: it is what a new one
    // would be but for its clocks (play resets the browsers a few times an item, mostly so).
    if (m_context && !m_contextUsed && m_context.use_count() == 1) {
        m_context->restart();
        return;
    }
    // The next browse is made where it is first needed; the one let go of here is freed first
    // when nobody else holds it.
    m_context.reset();
    m_contextUsed = false;
    m_contextDue = true;
}

void BrowserEngine::markError(std::uint32_t code)
{
    context().setErrorCode(code);
    context().setErrorFlag(true);
}

void BrowserEngine::navigate(const NavigationRequest& request)
{
    BrowseContext& browse = context();
    trace(L"nav");
    // Most addresses hold no entity: the request's own is used then. A copy costs four bytes a
    // character, and a generated address can be megabytes long.
    std::wstring replaced;
    if (request.url.find(L"&amp;"sv) != std::wstring::npos)
        replaced = withoutEntities(request.url);
    const std::wstring& url = replaced.empty() ? request.url : replaced;
    const std::wstring& target = request.targetFrame;
    const std::string postData(request.postData.begin(), request.postData.end());

    startNavigation(browse, request.url, target, postData);
    trace(L"nb");

    BrowserElements* frame = nullptr;
    bool newWindow = false;
    if (m_page && !target.empty()) {
        frame = m_page->findChildFrame(target);
        if (!frame) {
            logInfo(log, L"Cannot find target frame %s - creating new window", target);
            newWindow = true;
        }
    } else if (m_page) {
        frame = m_page.get();
    }

    m_timer.start();
    BrowseCompletionGuard guard(*this, m_context);
    Fetch fetch = startFetch(url);
    std::unique_ptr<BrowserElements> page;
    const auto work = [&] {
        page = executeRequest(fetch, url, target, request.headers, postData, Origin::Script, 0);
        trace(L"exReqDone");
        if (page) {
            trace(L"ff");
            fetchFrames(fetch, url, *page, 1);
            page->calculateTotalSize();
        }
    };
    // By reference: a function holds that without an allocation of its own, the lambda not.
    fetchAndSettle(fetch, std::cref(work));
    finishNavigation(fetch, url, target, std::move(page), frame, newWindow);
    if (browse.getErrorFlag())
        throwBrowseError(browse.getErrorCode(), url);
    guard.succeeded();
    trace(L"navdone");
}

std::wstring BrowserEngine::withoutEntities(const std::wstring& url)
{
    // Most addresses hold no entity: they are taken as they are, without the replacing copy.
    return url.find(L"&amp;"sv) == std::wstring::npos ? url : boost::replace_all_copy(url, L"&amp;", L"&");
}

void BrowserEngine::startNavigation(
    BrowseContext& browse, const std::wstring& url, const std::wstring& target, const std::string& postData)
{
    BrowserNavigation navigation(url, target, postData);
    browse.setInitialNavigation(navigation);
    browse.push(std::move(navigation));
    announceStarted(m_context);
}

void BrowserEngine::throwBrowseError(std::uint32_t code, const std::wstring& url)
{
    throw BrowseErrorException(code, url);
}

void BrowserEngine::finishNavigation(Fetch& fetch, const std::wstring& url, const std::wstring& target,
    std::unique_ptr<BrowserElements> page, BrowserElements* frame, bool newWindow)
{
    if (!page)
        page = std::make_unique<BrowserElements>(url);

    if (!frame) {
        trace(L"noframeaddnew");
        if (!m_page) {
            m_page = std::move(page);
        } else if (newWindow) {
            m_page->setFrameName(target);
            m_page->addChildFrame(std::move(page));
        }
    } else if (frame == m_page.get()) {
        trace(L"newcurrconn");
        m_page = std::move(page);
    } else {
        trace(L"replChildFrame");
        m_page->replaceChildFrame(target, std::move(page));
    }
    m_location = url;
    // A local file's path is nobody's business: browsers send no Referer for it either.
    if (m_location.empty() || RequestUtils::isFileUrl(m_location))
        m_referer.reset();
    else
        m_referer
            = refererOf(fetch.ownTransportUrl.empty() ? urlForTransport(m_location) : std::move(fetch.ownTransportUrl));
}

std::unique_ptr<BrowserElements> BrowserEngine::executeRequest(Fetch& fetch, const std::wstring& url,
    const std::wstring& frameName, const std::wstring& headers, const std::string& postData, Origin origin,
    int redirects)
{
    // What lies in this frame stays on a session's stack while it waits for the network: the
    // request and the response, not what the rarer paths need.
    if (logEnabled(log, log4cpp::Priority::DEBUG))
        logDebug(log, L"XXX Thr 0x%x req %s frame %s", threadId(), url, frameName);
    if (++fetch.requests > MAX_REQUESTS_PER_NAVIGATION)
        throwTooManyRequests(url);
    const int requestId = fetch.requests;
    trace(L"parsed");

    if (RequestUtils::isFileUrl(url))
        return fileRequest(url, frameName, origin);

    trace(L"create");
    trace(L"opening");
    http::HttpRequest request = requestFor(fetch, url, headers, postData);
    trace(L"send");
    bool answered = false;
    http::HttpResponse response = sendForPage(fetch, request, url, answered);
    if (!answered)
        return nullptr;
    // The navigation's own address, as sent: its Referer for the next one, not converted again.
    if (requestId == 1)
        fetch.ownTransportUrl = std::move(request.url);
    return pageOf(fetch, url, frameName, headers, postData, response, requestId, redirects);
}

void BrowserEngine::throwTooManyRequests(const std::wstring& url)
{
    throw GenericException(L"More than %d requests for one page: stopped before %s", MAX_REQUESTS_PER_NAVIGATION, url);
}

std::unique_ptr<BrowserElements> BrowserEngine::fileRequest(
    const std::wstring& url, const std::wstring& frameName, Origin origin)
{
    if (origin == Origin::Script)
        return readFile(url, frameName);
    // A server must not make us read local files into a page that later requests may send on.
    logWarn(log, L"Ignoring the local file %s named by a server", url);
    return nullptr;
}

http::HttpRequest BrowserEngine::requestFor(
    const Fetch& fetch, const std::wstring& url, const std::wstring& headers, const std::string& postData) const
{
    const bool post = !postData.empty();
    http::HttpRequest request;
    request.method = post ? "POST" : "GET";
    request.url = urlForTransport(url);
    request.headers = buildHeaders(headers, post);
    request.body = postData;
    request.certificateCheck = m_certificateCheck;
    request.acceptEncoding = ACCEPTED_ENCODINGS;
    request.maxBodyBytes = fetch.maxBodyBytes;
    request.stop = m_stop;
    if (fetch.deadline) {
        // The item's time-out cuts the transfer off: a page that keeps trickling must not hold
        // the session past it. What is left of it is checked as the request goes.
        request.timeout
            = std::chrono::duration_cast<std::chrono::milliseconds>(*fetch.deadline - std::chrono::steady_clock::now());
    }
    return request;
}

http::HttpResponse BrowserEngine::sendForPage(
    Fetch& fetch, const http::HttpRequest& request, const std::wstring& url, bool& answered)
{
    // Both results are built in the caller's place: no response of this frame's own.
    try {
        if (fetch.deadline && request.timeout <= std::chrono::milliseconds(0))
            throwHttpError(http::HttpError::Kind::Timeout, request.url, "no time left", TIMED_OUT);
        if (m_stop.stop_requested())
            throwHttpError(http::HttpError::Kind::Transport, request.url, "stopped", 0);
        answered = true;
        return exchange(fetch, request, url);
    } catch (const http::HttpError& e) {
        answered = false;
        noteFailure(fetch, e, url);
        return {};
    }
}

void BrowserEngine::throwHttpError(http::HttpError::Kind kind, const std::string& url, const char* detail, int code)
{
    throw http::HttpError(kind, url, detail, code);
}

void BrowserEngine::noteFailure(Fetch& fetch, const http::HttpError& e, const std::wstring& url)
{
    if (e.getKind() == http::HttpError::Kind::InvalidRequest)
        logWarn(log, L"unable to open url %s", url);
    logInfo(log, L"Request %d for %s failed: %s", fetch.requests, url, e.getDetail());
    // What failed travels with the response (as its error item), for whoever reports it.
    std::wstring what = e.getKind() == http::HttpError::Kind::Timeout
        ? format(L"timed out after %d s", static_cast<long>(fetch.timeout.count()))
        : m_stop.stop_requested() ? std::wstring(STOPPED_TEXT)
                                  : fromUtf8(e.getDetail());
    fetch.failures.push_back({ url, std::move(what) });
    fetch.errorCode
        = e.getCode() != 0 ? static_cast<std::uint32_t>(e.getCode()) : BrowseErrorException::INVALID_REQUEST;
}

std::unique_ptr<BrowserElements> BrowserEngine::pageOf(Fetch& fetch, const std::wstring& url,
    const std::wstring& frameName, const std::wstring& headers, const std::string& postData,
    http::HttpResponse& response, int requestId, int redirects)
{
    const int status = response.status;
    const std::size_t bytes = response.body.size();
    if (response.bodyTruncated) {
        logWarn(log, L"The response of %s was cut off at %d bytes", url, bytes);
        fetch.failures.push_back({ url, format(BODY_TOO_LARGE_TEXT, bytes) });
        fetch.errorCode = BODY_TOO_LARGE;
    }
    std::unique_ptr<BrowserElements> page;
    if (status >= 400) {
        const std::wstring path = RequestUtils::getRequestPath(url);
        logDebug(log, L"Got error %d from file %s", status, path);
        logInfo(log, L"Error %d returned for request %d path %s", status, requestId, path);
        fetch.errorCode = static_cast<std::uint32_t>(status);
        page = makePage(url, frameName, std::move(response.body));
    } else if (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) {
        trace(L"redir");
        if (m_printResponses)
            consolePrint(L"Url=%s:status=%d:%d bytes [Redirected] \n", url, status, bytes);
        // 307 and 308 repeat the request as it was; the others fetch the new place with GET.
        const bool repeat = status == 307 || status == 308;
        page = followRedirect(fetch, url, frameName, response, redirects, repeat ? headers : std::wstring(),
            repeat ? postData : std::string());
    } else {
        if (m_printResponses)
            consolePrint(L"Url=%s:status=%d:%d bytes\n", url, status, bytes);
        trace(L"read");
        page = makePage(url, frameName, std::move(response.body));
        markDocument(*page, response);
        trace(L"readdone");
        page->setReturnCode(status);
    }
    trace(L"executeReq done");
    return page;
}

void BrowserEngine::setDocument(ScriptDocument* document) { m_document = playDocumentOf(document); }

ScriptDocument* BrowserEngine::getDocument() { return m_document; }

BrowserEngine::Fetch BrowserEngine::startFetch(const std::wstring& url) const
{
    Fetch fetch;
    fetch.scriptHost = RequestUtils::getRequestHost(url);
    ScriptEngine* engine = m_document ? m_document->getScriptEngine() : nullptr;
    const Playable* item = engine ? engine->getCurrentPlayingItem() : nullptr;
    if (item && item->getTimeoutEnabled() && item->getTimeoutSeconds() > 0) {
        fetch.timeout = std::chrono::seconds(item->getTimeoutSeconds());
        fetch.deadline = std::chrono::steady_clock::now() + fetch.timeout;
    }
    PreferenceSource* preferences = m_document ? m_document->getPreferences() : nullptr;
    const int own = static_cast<int>(std::min<std::size_t>(m_maxBodyBytes, INT32_MAX));
    const int cap = preferences ? preferences->getInt(MAX_BODY_PREFERENCE, own) : own;
    // No cap at all is never wanted: 0 or less means the default.
    fetch.maxBodyBytes = cap > 0 ? static_cast<std::size_t>(cap) : DEFAULT_MAX_BODY_BYTES;
    fetch.capture = RawExchangeRecord::captureOfThisThread();
    return fetch;
}

void BrowserEngine::fetchAndSettle(Fetch& fetch, const std::function<void()>& work)
{
    try {
        runFetch(work);
    } catch (...) {
        // A fetch stopped by a bound still reports the failures met before it.
        settle(fetch);
        throw;
    }
    settle(fetch);
}

void BrowserEngine::settle(Fetch& fetch)
{
    // Error items belong to the document (they take its ids): made here, never on the network half.
    for (Fetch::Failure& failure : fetch.failures) {
        auto error = std::make_unique<ResponseError>(
            m_document, std::wstring(TRANSPORT_ERROR_CATEGORY), ResponseError::RESPONSE_ERROR, std::move(failure.what));
        error->setUrl(failure.url);
        context().addError(std::move(error));
    }
    fetch.failures.clear();
    if (fetch.errorCode)
        markError(*std::exchange(fetch.errorCode, std::nullopt));
}

http::HttpResponse BrowserEngine::exchange(Fetch& fetch, const http::HttpRequest& request, const std::wstring& url)
{
    // Most exchanges carry no credentials and meet no challenge. Their frame is part of what each
    // session keeps on its stack while it waits for the network, so the rest is done elsewhere.
    // One named result on every path: it is built in the caller's place, not copied from here.
    const bool basicSpace = inBasicSpace(request.url);
    http::HttpResponse response
        = basicSpace ? exchangeInBasicSpace(fetch, request, url) : sendRecorded(fetch, request, url);
    if (!basicSpace && (response.status == 401 || response.status == 407))
        answerChallenges(fetch, request, url, response, nullptr);
    return response;
}

http::HttpResponse BrowserEngine::sendRecorded(Fetch& fetch, const http::HttpRequest& attempt, const std::wstring& url)
{
    // A record left unfinished by a failure is kept as a failed exchange.
    RawExchangeRecord record(url, attempt, fetch.capture);
    http::HttpResponse response = m_http.send(attempt);
    record.finish(response);
    return response;
}

bool BrowserEngine::isScriptHost(const Fetch& fetch, const std::wstring& url)
{
    return boost::iequals(RequestUtils::getRequestHost(url), fetch.scriptHost);
}

http::HttpResponse BrowserEngine::exchangeInBasicSpace(
    Fetch& fetch, const http::HttpRequest& request, const std::wstring& url)
{
    // The environment is read where credentials may go (a space that took Basic ones, a
    // challenge), not for every request; each of those reads it again, as a change must show.
    std::optional<http::Credentials> environment = environmentCredentials(AUTH_USER, AUTH_PASSWORD);
    // Credentials meant for the script's site never go to another host that a redirect or a
    // frame leads to. A space that took Basic credentials gets them with every request, as
    // browsers send them.
    std::optional<http::HttpRequest> withCredentials;
    if (environment && isScriptHost(fetch, url)) {
        withCredentials = request;
        withCredentials->serverCredentials = environment;
        withCredentials->serverCredentials->use = http::Credentials::Use::SendBasic;
    }
    const http::HttpRequest& first = withCredentials ? *withCredentials : request;
    http::HttpResponse response = sendRecorded(fetch, first, url);
    if (response.status == 401 || response.status == 407)
        answerChallenges(fetch, first, url, response, &environment);
    return response;
}

void BrowserEngine::answerChallenges(Fetch& fetch, const http::HttpRequest& first, const std::wstring& url,
    http::HttpResponse& response, const std::optional<http::Credentials>* environmentRead)
{
    std::optional<std::optional<http::Credentials>> environment;
    if (environmentRead)
        environment = *environmentRead;
    const auto fromEnvironment = [&]() -> const std::optional<http::Credentials>& {
        if (!environment)
            environment = environmentCredentials(AUTH_USER, AUTH_PASSWORD);
        return *environment;
    };
    if (response.status == 401 && !first.serverCredentials && fromEnvironment()) {
        if (isScriptHost(fetch, url)) {
            m_authenticationAnswered = true;
            if (!boost::istarts_with(url, L"https:"))
                logWarn(log, L"Answering the authentication challenge of %s over plain HTTP", url);
            http::HttpRequest retry = first;
            retry.serverCredentials = fromEnvironment();
            // Basic needs no second challenge: the credentials go with the retry itself.
            const bool basic = boost::istarts_with(response.header("WWW-Authenticate").value_or(""), "Basic");
            if (basic)
                retry.serverCredentials->use = http::Credentials::Use::SendBasic;
            response = sendRecorded(fetch, retry, url);
            if (basic && response.status != 401)
                rememberBasicSpace(first.url);
        } else {
            logWarn(log, L"Not answering the authentication challenge of %s: not the host the script named", url);
        }
    }
    if (response.status == 407) {
        if (auto credentials = environmentCredentials(PROXY_AUTH_USER, PROXY_AUTH_PASSWORD)) {
            m_authenticationAnswered = true;
            http::HttpRequest retry = first;
            retry.proxyCredentials = std::move(credentials);
            response = sendRecorded(fetch, retry, url);
        }
    }
}

namespace {
// The protection space of a URL that took Basic credentials: its scheme, host and port and the
// folder of its path ("http://h:80/private/a" -> "http://h:80/private/"); URLs below share it.
std::string basicSpaceOf(const std::string& url)
{
    const std::size_t scheme = url.find("://");
    const std::size_t pathStart = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    if (pathStart == std::string::npos)
        return url + "/";
    const std::string path = url.substr(0, url.find_first_of("?#", pathStart));
    return path.substr(0, path.rfind('/') + 1);
}
} // namespace

void BrowserEngine::rememberBasicSpace(const std::string& url)
{
    std::string space = basicSpaceOf(url);
    if (std::find(m_basicSpaces.begin(), m_basicSpaces.end(), space) == m_basicSpaces.end())
        m_basicSpaces.push_back(std::move(space));
}

bool BrowserEngine::inBasicSpace(const std::string& url) const
{
    return std::any_of(m_basicSpaces.begin(), m_basicSpaces.end(),
        [&url](const std::string& space) { return boost::istarts_with(url, space); });
}

std::unique_ptr<BrowserElements> BrowserEngine::followRedirect(Fetch& fetch, const std::wstring& url,
    const std::wstring& frameName, const http::HttpResponse& response, int redirects, const std::wstring& headers,
    const std::string& postData)
{
    const std::optional<std::string> location = response.header("Location");
    if (!location || location->find_first_not_of(" \t") == std::string::npos)
        throw GenericException(L"Received redirect response without valid location");
    if (redirects >= MAX_REDIRECTS)
        throw GenericException(L"More than %d redirects: stopped at %s", MAX_REDIRECTS, url);
    const std::wstring qualified = RequestUtils::qualifyUrl(url, decodeWindows1252(*location));
    return executeRequest(fetch, qualified, frameName, headers, postData, Origin::Server, redirects + 1);
}

std::unique_ptr<BrowserElements> BrowserEngine::readFile(const std::wstring& url, const std::wstring& frameName)
{
    trace(L"file");
    const std::wstring path = boost::istarts_with(url, L"file://") ? url.substr(7) : url;
    std::ifstream file(toUtf8(path), std::ios::binary);
    std::ostringstream content;
    if (file)
        content << file.rdbuf();
    if (!file || file.bad()) {
        const std::string reason = std::strerror(errno);
        consolePrint(L"ERROR:  Unable to read file URL %s: %s\n", url, reason.substr(0, 512));
        return nullptr;
    }
    trace(L"fileread");
    return makePage(url, frameName, std::move(content).str());
}

void BrowserEngine::fetchFrames(Fetch& fetch, const std::wstring& baseUrl, BrowserElements& page, int depth)
{
    const std::vector<RawPageText::FrameTag> tags = RawPageText::findFrameTags(page.getContent());
    // A local page the script named may frame local files; a server's page may not.
    const Origin origin = RequestUtils::isFileUrl(baseUrl) ? Origin::Script : Origin::Server;
    if (!tags.empty() && depth > MAX_FRAME_DEPTH)
        throw GenericException(L"Frames nested deeper than %d levels at %s", MAX_FRAME_DEPTH, baseUrl);
    for (const RawPageText::FrameTag& tag : tags) {
        if (m_printResponses)
            consolePrint(L"\tFetching frame name=[%s] source = [%s]\n", decodeWindows1252(tag.name),
                decodeWindows1252(tag.source));
        const std::wstring childUrl = RequestUtils::qualifyUrl(baseUrl, decodeWindows1252(tag.source));
        std::unique_ptr<BrowserElements> child
            = executeRequest(fetch, childUrl, decodeWindows1252(tag.name), L"", "", origin, 0);
        if (!child)
            continue;
        BrowserElements& added = *child;
        page.addChildFrame(std::move(child));
        fetchFrames(fetch, childUrl, added, depth + 1);
    }
}

http::Headers BrowserEngine::buildHeaders(const std::wstring& rawHeaders, bool post) const
{
    // Cookies come from the client's jar, scoped by domain and path.
    http::Headers headers;
    if (post) {
        // The recorded content type (a multipart boundary, JSON, XML) goes with the recorded body.
        const std::wstring recorded = HeaderText::contentTypeOf(rawHeaders);
        headers.push_back({ "Content-Type", recorded.empty() ? std::string(FORM_CONTENT_TYPE) : toUtf8(recorded) });
    }
    if (m_referer)
        headers.push_back({ "Referer", *m_referer });
    return headers;
}

void BrowserEngine::xhr(const std::wstring& url, const std::vector<std::uint8_t>& body)
{
    const MsTimer timer;
    m_xhrResult.reset();
    BrowseContext& browse = context();
    browse.setErrorFlag(false);
    Fetch fetch = startFetch(url);
    std::unique_ptr<BrowserElements> page;
    fetchAndSettle(fetch,
        [&] { page = executeRequest(fetch, url, L"", L"", std::string(body.begin(), body.end()), Origin::Script, 0); });
    const auto elapsed = static_cast<std::int32_t>(timer.elapsedMs());
    if (page && !browse.getErrorFlag()) {
        m_xhrResult = std::make_unique<Response>(m_document, page->getContent(), elapsed);
    } else {
        m_xhrResult = std::make_unique<Response>(m_document, std::string(), elapsed);
        m_xhrResult->setErrorFlag(browse.getErrorFlag());
        m_xhrResult->setErrorCode(browse.getErrorCode());
    }
}

std::unique_ptr<Response> BrowserEngine::getXHRResult() { return std::move(m_xhrResult); }

void BrowserEngine::sleep(long milliseconds)
{
    if (milliseconds <= 0)
        return;
    if (m_sleeper)
        m_sleeper(std::chrono::milliseconds(milliseconds));
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::shared_ptr<BrowserElements> BrowserEngine::getBrowserElements()
{
    if (!m_page)
        m_page = std::make_shared<BrowserElements>(L"blank.html");
    return m_page;
}

void BrowserEngine::releasePageContent()
{
    if (m_page)
        m_page->releaseContent();
}

std::shared_ptr<Link> BrowserEngine::resolveLink(const std::wstring& text)
{
    if (!m_page)
        return nullptr;
    const auto links = RawPageText::collectLinks(decodeWindows1252(m_page->getContent()), m_location);
    const auto found = links.find(text);
    return found == links.end() ? nullptr : std::make_shared<Link>(found->second);
}

std::vector<BrowserCookie> BrowserEngine::getCookies(const std::wstring& url)
{
    std::vector<http::Cookie> cookies;
    if (url.empty()) {
        cookies = m_http.getCookies();
    } else {
        try {
            cookies = m_http.getCookiesFor(toUtf8(url));
        } catch (const http::HttpError&) {
            return {}; // no cookies for a URL that is not http or https
        }
    }
    std::vector<BrowserCookie> result;
    for (const http::Cookie& cookie : cookies)
        result.push_back({ fromUtf8(cookie.name), fromUtf8(cookie.value),
            fromUtf8(cookie.hostOnly ? cookie.domain : "." + cookie.domain), fromUtf8(cookie.path),
            cookie.expires == 0 });
    return result;
}

} // namespace ostrel
