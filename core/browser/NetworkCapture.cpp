/*
 * Listens to one page's DevTools network events and builds from them RequestInfo records and the
 * latest document response of a frame. A request waits in m_pending under its request id from
 * requestWillBeSent until loadingFinished or loadingFailed takes it out; the handlers in between
 * ignore ids they do not find there. Records are made only while RequestInfo is enabled, but
 * request counts and document responses work without them, so a pending entry may have a null
 * record. The record is shared by pointer with the cache, m_records and the callbacks, so later
 * events fill in what others already hold. Cookies are read and deleted by direct commands on the
 * same channel, apart from this flow.
 */
#include "core/browser/NetworkCapture.h"

#include "core/browser/CaptureText.h"
#include "core/browser/HeaderText.h"
#include "core/browser/JsonFields.h"
#include "base/Base64Coder.h"
#include "base/Logging.h"
#include "platform/devtools/DevToolsError.h"

#include <algorithm>

namespace ostrel {

log4cpp::Category& NetworkCapture::log = logCategory("NetworkCapture");

namespace {

using nlohmann::json;
namespace field = jsonfield;

const wchar_t* const CRLF = L"\r\n";
const wchar_t* const REQUEST_PREFIX = L"Request: ";
const wchar_t* const RESPONSE_PREFIX = L"Response: ";
const wchar_t* const REDIRECTED_PREFIX = L"Redirected to ";
// The placeholders of these texts must stay in step with the arguments at the logging calls.
const wchar_t* const NEW_RECORD_TEXT = L"Start intercept %s";
const wchar_t* const ADDED_TEXT = L"Intercepted url %s - %d bytes added to RI 0x%x (total = %d)";
const wchar_t* const TRUNCATED_TEXT = L"Intercepted url %s - %d bytes (total truncated at %d)";
const wchar_t* const FROM_CACHE_TEXT = L"URL %s retrieved from cache";
const wchar_t* const ABORTING_TEXT = L"RI 0x%x Aborting transfer: %s";
const wchar_t* const TERMINATING_TEXT = L"RI 0x%x Terminating transfer: %s";
const wchar_t* const NO_BODY_TEXT = L"No body for %s: %s";
const wchar_t* const POST_DATA_FAILED_TEXT = L"Exception while fetching post data for url %s: %s";
const wchar_t* const DELETING_COOKIE_TEXT = L"Deleting cookie %s (url=%s) matching page host %s";

// Bodies stay in Chromium's buffers until fetched at loadingFinished; these must hold a page's
// largest resource and the bodies of everything in flight at once.
constexpr long long MAX_TOTAL_BUFFER = 256LL * 1024 * 1024;
// A quarter of the total, so four bodies of the largest size fit at once.
constexpr long long MAX_RESOURCE_BUFFER = 64LL * 1024 * 1024;

// A request with another scheme, such as data: or blob:, gets no pending entry, so the later
// events for its id are ignored too.
bool isHttp(const std::string& url) { return url.starts_with("http://") || url.starts_with("https://"); }

// The host ends with the cookie's domain at a label boundary.
bool domainMatches(const std::wstring& host, std::wstring domain)
{
    // A cookie valid for subdomains carries a leading dot: ".shop.test" is compared as
    // "shop.test".
    if (domain.starts_with(L"."))
        domain.erase(0, 1);
    // Every string ends with the empty one, so an empty domain would otherwise get past the suffix
    // test.
    if (domain.empty() || host.size() < domain.size() || !host.ends_with(domain))
        return false;
    return host.size() == domain.size() || host[host.size() - domain.size() - 1] == L'.';
}

} // namespace

// The handlers capture this, so the object has to stay at its address for as long as the session
// can call them. The channel must come with a session.
NetworkCapture::NetworkCapture(PageChannel channel, Callbacks callbacks)
    : m_channel(std::move(channel))
    , m_callbacks(std::move(callbacks))
{
    devtools::Session& session = *m_channel.session;
    const auto bind = [this](void (NetworkCapture::*handler)(const json&)) {
        return [this, handler](const json& params) { (this->*handler)(params); };
    };
    m_subscriptions.push_back(session.on("Network.requestWillBeSent", bind(&NetworkCapture::onRequestWillBeSent)));
    m_subscriptions.push_back(
        session.on("Network.requestWillBeSentExtraInfo", bind(&NetworkCapture::onRequestExtraInfo)));
    m_subscriptions.push_back(session.on("Network.responseReceived", bind(&NetworkCapture::onResponseReceived)));
    m_subscriptions.push_back(session.on("Network.requestServedFromCache", bind(&NetworkCapture::onServedFromCache)));
    // The size of a chunk is not used: the body is fetched in one piece at loadingFinished, and a
    // chunk only shows that the page is still busy.
    m_subscriptions.push_back(session.on("Network.dataReceived", [this](const json&) { activity(); }));
    m_subscriptions.push_back(session.on("Network.loadingFinished", bind(&NetworkCapture::onLoadingFinished)));
    m_subscriptions.push_back(session.on("Network.loadingFailed", bind(&NetworkCapture::onLoadingFailed)));
    // Enabling comes after the subscriptions because the events start with it; in the other order
    // the first requests could pass unheard.
    const devtools::Connection::Command enable = enableCommand();
    (void)m_channel.call(enable.method, enable.params);
}

NetworkCapture::~NetworkCapture() = default;

devtools::Connection::Command NetworkCapture::enableCommand()
{
    return { "Network.enable",
        { { "maxTotalBufferSize", MAX_TOTAL_BUFFER }, { "maxResourceBufferSize", MAX_RESOURCE_BUFFER } } };
}

// Start, response, data, finish and failure count as activity; the extra header event and the
// cache notice do not.
void NetworkCapture::activity()
{
    RequestInfo::touch();
    if (m_callbacks.activity)
        m_callbacks.activity();
}

void NetworkCapture::onRequestWillBeSent(const json& params)
{
    activity();
    const std::string requestId = field::text(params, "requestId");
    const json& request = field::object(params, "request");
    const std::string url = field::text(request, "url");
    const auto known = m_pending.find(requestId);
    if (known != m_pending.end() && params.contains("redirectResponse")) {
        // The same request id goes on to the next hop; the record keeps its first URL.
        if (const RequestInfo::Ptr& record = known->second.record) {
            // The hops pile up ahead of the final status line. A request for A sent on to B and C
            // ends with "Response: A", "Redirected to B", "Redirected to C", then the status line
            // and headers of C.
            known->second.responseText += REDIRECTED_PREFIX + fromUtf8(url) + CRLF;
            record->redirects.push_back(fromUtf8(url));
        }
        // The pending entry and its number stay, so a whole redirect chain counts as one request
        // and is reported as started once.
        return;
    }
    if (!isHttp(url))
        return;
    Pending& pending = m_pending[requestId];
    // An id seen again without a redirect starts afresh and must not inherit the earlier text,
    // flags or record.
    pending = Pending {};
    // Numbers run from 0 in order of start; requestsFrom compares against them.
    pending.number = m_started++;
    pending.method = field::text(request, "method");
    pending.type = field::text(params, "type");
    pending.document = pending.type == "Document";
    pending.frame = FrameId { field::text(params, "frameId") };
    // The entry stays without a record: it still serves the counts and the document handling.
    if (!RequestInfo::isEnabled())
        return;
    auto record = std::make_shared<RequestInfo>();
    record->url = fromUtf8(url);
    logDebug(log, NEW_RECORD_TEXT, record->url);
    record->postData = CaptureText::postData(request);
    if (record->postData.empty() && field::flag(request, "hasPostData")) {
        try { // a body too large to come with the event
            const json body = m_channel.call("Network.getRequestPostData", { { "requestId", requestId } });
            const std::string text = field::text(body, "postData");
            record->postData.assign(text.begin(), text.end());
        } catch (const devtools::DevToolsError& error) {
            // A failed fetch costs only the post data; the record is made all the same.
            logWarn(log, POST_DATA_FAILED_TEXT, record->url, error.what());
        }
    }
    // Provisional: onRequestExtraInfo replaces these when the headers as sent arrive.
    record->requestHeaders
        = CaptureText::requestLine(pending.method, url) + CaptureText::headerLines(field::object(request, "headers"));
    record->requestSent = true;
    pending.responseText = RESPONSE_PREFIX + record->url + CRLF;
    pending.record = record;
    RequestInfo::cache(record);
    m_records.push_back(record);
    // A change noted before this event was parked under the id. It can be applied only now that
    // pending.record is set, comes before the logging so that the log shows the changed request,
    // and is erased so that it is used once.
    if (const auto change = m_changes.find(requestId); change != m_changes.end()) {
        applyChange(pending, change->second);
        m_changes.erase(change);
    }
    std::wstring line = REQUEST_PREFIX + record->url + CRLF;
    HeaderText::ensureCrlf(line);
    RequestInfo::logRequest(line + record->requestHeaders);
    // Called last, so the receiver gets a record that is already filled and cached.
    if (m_callbacks.requestStarted)
        m_callbacks.requestStarted({ pending.frame, pending.type, record });
}

// The change may come before or after requestWillBeSent. For an id not pending it is parked,
// replacing one parked earlier; for a pending request without a record it is dropped.
void NetworkCapture::noteRequestChange(const std::string& requestId, RequestChange change)
{
    const auto known = m_pending.find(requestId);
    if (known == m_pending.end())
        m_changes[requestId] = std::move(change);
    else if (known->second.record)
        applyChange(known->second, change);
}

// Needs a pending entry with a record; both callers see to that.
void NetworkCapture::applyChange(Pending& pending, const RequestChange& change)
{
    RequestInfo& record = *pending.record;
    // Built before the method is overwritten, since the old line is what has to be found in the
    // headers.
    const std::wstring oldLine = CaptureText::requestLine(pending.method, toUtf8(record.url));
    pending.method = change.method;
    // Only the request line is swapped and the header lines after it stay. If the headers do not
    // begin with the old line they are left alone, while the method and post data still change.
    if (record.requestHeaders.starts_with(oldLine))
        record.requestHeaders.replace(0, oldLine.size(), CaptureText::requestLine(pending.method, toUtf8(record.url)));
    record.postData = change.postData;
}

void NetworkCapture::onRequestExtraInfo(const json& params)
{
    // The headers as sent (cookies included) replace the page's view of them, for the first hop.
    const auto known = m_pending.find(field::text(params, "requestId"));
    // Later hops send this event under the same id, and the flag keeps them from overwriting the
    // first. If it arrives before the request is pending it is ignored, and the headers from
    // requestWillBeSent remain.
    if (known == m_pending.end() || !known->second.record || known->second.rawRequestHeaders)
        return;
    Pending& pending = known->second;
    pending.rawRequestHeaders = true;
    // The line is rebuilt from pending.method, so a method set by applyChange is kept.
    pending.record->requestHeaders = CaptureText::requestLine(pending.method, toUtf8(pending.record->url))
        + CaptureText::headerLines(field::object(params, "headers"));
}

void NetworkCapture::onResponseReceived(const json& params)
{
    activity();
    const auto known = m_pending.find(field::text(params, "requestId"));
    if (known == m_pending.end())
        return;
    Pending& pending = known->second;
    const json& response = field::object(params, "response");
    const int status = static_cast<int>(field::integer(response, "status"));
    // A document answered with 400 or above is reported as failed although its response is stored
    // as well. The callback runs before the store, so getDocumentResponse called inside it still
    // gives the frame's previous answer, or null.
    if (pending.document && status >= 400 && m_callbacks.documentFailed)
        m_callbacks.documentFailed({ pending.frame, fromUtf8(field::text(response, "url")), status, {} });
    // Replaces the frame's earlier document. The body stays empty until onLoadingFinished fills
    // it.
    if (pending.document)
        m_documents[pending.frame] = { fromUtf8(field::text(response, "url")), status, {} };
    const RequestInfo::Ptr& record = pending.record;
    if (!record)
        return;
    std::string protocol = field::text(response, "protocol");
    std::transform(protocol.begin(), protocol.end(), protocol.begin(), ::toupper);
    // Newer protocols are written in the classic form: "h2" with status 200 and text "OK" gives
    // "HTTP/1.1 200 OK", while "http/1.0" becomes "HTTP/1.0" and keeps its version.
    if (protocol.empty() || protocol == "H2" || protocol == "H3")
        protocol = "HTTP/1.1";
    std::wstring block = pending.responseText
        + fromUtf8(protocol + " " + std::to_string(status) + " " + field::text(response, "statusText")) + CRLF
        + CaptureText::headerLines(field::object(response, "headers"));
    record->contentType = HeaderText::contentTypeOf(block);
    record->responseHeaders = block;
    record->responseCode = static_cast<std::uint32_t>(status);
    // Covers the disk and prefetch caches; onServedFromCache sets the same flag from an event of
    // its own.
    if (field::flag(response, "fromDiskCache") || field::flag(response, "fromPrefetchCache")) {
        record->fromCache = true;
        logDebug(log, FROM_CACHE_TEXT, record->url);
    }
    // Alters only the text for the log, as the record already has its copy.
    HeaderText::ensureCrlf(block);
    RequestInfo::logRequest(block + CRLF);
}

void NetworkCapture::onServedFromCache(const json& params)
{
    const auto known = m_pending.find(field::text(params, "requestId"));
    if (known == m_pending.end() || !known->second.record)
        return;
    known->second.record->fromCache = true;
    logDebug(log, FROM_CACHE_TEXT, known->second.record->url);
}

void NetworkCapture::onLoadingFinished(const json& params)
{
    activity();
    const std::string requestId = field::text(params, "requestId");
    const auto known = m_pending.find(requestId);
    if (known == m_pending.end())
        return;
    // Taken out of the map before the bodies are fetched, so the request no longer counts as open
    // and the local copy does not depend on what happens to the map meanwhile.
    Pending pending = std::move(known->second);
    m_pending.erase(known);
    // The document response gets the whole body, or an empty one if the fetch fails; the record's
    // copy, fetched separately, may be cut to its capture size.
    if (pending.document)
        if (const auto document = m_documents.find(pending.frame); document != m_documents.end())
            document->second.body = responseBody(requestId).value_or(std::vector<std::uint8_t> {});
    if (!pending.record)
        return;
    // Navigation evicts bodies from Chromium's buffers: fetch now, not when someone asks.
    fetchBody(pending, requestId);
    RequestInfo& record = *pending.record;
    // Set after the fetch, so whoever sees a complete record finds its content in place. A body
    // that could not be fetched does not stop the completion.
    record.complete = true;
    record.terminated = true;
    record.endTimeMs = static_cast<std::int32_t>(RequestInfo::now());
    logInfo(log, TERMINATING_TEXT, static_cast<const void*>(&record), record.url);
    if (m_callbacks.requestFinished)
        m_callbacks.requestFinished({ pending.frame, pending.type, pending.record });
}

// Counts requests numbered first or higher: those started, then those of them already over,
// whether finished or failed. With 10 started, first = 7 and numbers 5 and 8 pending, 3 were
// started, 1 is open, and the result is 3 and 2.
PageRequestCounts NetworkCapture::requestsFrom(std::size_t first) const
{
    // Unsigned subtraction would wrap to a huge count if first lay beyond the requests started so
    // far.
    const std::size_t started = m_started > first ? m_started - first : 0;
    std::size_t open = 0;
    for (const auto& [id, pending] : m_pending)
        if (pending.number >= first)
            ++open;
    return { started, started - open };
}

// Null until the frame has had a document response. The pointer leads into m_documents, where the
// frame's next document overwrites the entry, so copy what has to last.
const NetworkCapture::DocumentResponse* NetworkCapture::getDocumentResponse(const FrameId& frame) const
{
    const auto found = m_documents.find(frame);
    return found == m_documents.end() ? nullptr : &found->second;
}

std::optional<std::vector<std::uint8_t>> NetworkCapture::responseBody(const std::string& requestId)
{
    try {
        const json body = m_channel.call("Network.getResponseBody", { { "requestId", requestId } });
        const std::string text = field::text(body, "body");
        // Chromium sends binary bodies as base64 and text ones as plain JSON text, whose bytes are
        // taken as they are.
        return field::flag(body, "base64Encoded") ? field::base64Bytes(text)
                                                  : std::vector<std::uint8_t>(text.begin(), text.end());
    } catch (const devtools::DevToolsError& error) {
        logDebug(log, L"No body for document request %s: %s", fromUtf8(requestId), error.what());
        return std::nullopt;
    }
}

// Needs pending.record. When Chromium has no body, the record's content is left untouched.
void NetworkCapture::fetchBody(Pending& pending, const std::string& requestId)
{
    RequestInfo& record = *pending.record;
    json body;
    try {
        body = m_channel.call("Network.getResponseBody", { { "requestId", requestId } });
    } catch (const devtools::DevToolsError& error) {
        // Redirects, empty answers and HEAD requests have none.
        logDebug(log, NO_BODY_TEXT, record.url, error.what());
        return;
    }
    const std::string text = field::text(body, "body");
    std::vector<std::uint8_t> bytes = field::flag(body, "base64Encoded")
        ? field::base64Bytes(text)
        : std::vector<std::uint8_t>(text.begin(), text.end());
    // A negative capture size counts as 0 and keeps nothing. With a limit of 1000, a body of 1500
    // bytes is fetched whole and its first 1000 bytes are kept.
    const std::size_t limit = static_cast<std::size_t>(std::max(record.maxCaptureSize, 0));
    if (bytes.size() > limit) {
        logDebug(log, TRUNCATED_TEXT, record.url, bytes.size(), limit);
        bytes.resize(limit);
    }
    record.content = std::move(bytes);
    // The bytes have been moved away, so the size is read from the record; it stands for both the
    // added and the total count because the body comes in one piece.
    logDebug(
        log, ADDED_TEXT, record.url, record.content.size(), static_cast<const void*>(&record), record.content.size());
}

void NetworkCapture::onLoadingFailed(const json& params)
{
    activity();
    const auto known = m_pending.find(field::text(params, "requestId"));
    if (known == m_pending.end())
        return;
    Pending pending = std::move(known->second);
    m_pending.erase(known);
    // A cancelled load is not reported as a failed document, as happens when another navigation
    // takes its place. Status 0 means a failure below HTTP, with the error text giving the reason;
    // the URL is empty when there is no record.
    if (pending.document && !field::flag(params, "canceled") && m_callbacks.documentFailed)
        m_callbacks.documentFailed({ pending.frame, pending.record ? pending.record->url : std::wstring(), 0,
            fromUtf8(field::text(params, "errorText")) });
    if (!pending.record)
        return;
    // The complete flag and the end time are not set here, which sets a failed request apart from
    // a finished one.
    pending.record->terminated = true;
    logInfo(log, ABORTING_TEXT, static_cast<const void*>(pending.record.get()), pending.record->url);
    // A request the page started as it was left is cancelled with the page: it is over all the
    // same, and whoever noted it open (a browse holding for a page's XMLHttpRequest) must hear so.
    if (m_callbacks.requestFinished)
        m_callbacks.requestFinished({ pending.frame, pending.type, pending.record });
}

// An empty URL asks for all the browser's cookies, any other for those that would be sent to it. A
// DevTools error is not caught here and reaches the caller.
std::vector<BrowserCookie> NetworkCapture::getCookies(const std::wstring& url)
{
    json params = json::object();
    if (!url.empty())
        params["urls"] = json::array({ toUtf8(url) });
    const json reply = m_channel.call(url.empty() ? "Network.getAllCookies" : "Network.getCookies", params);
    std::vector<BrowserCookie> cookies;
    const auto list = reply.find("cookies");
    if (list == reply.end() || !list->is_array())
        return cookies;
    // The domain is kept as Chromium gives it, leading dot included, and the clearing methods hand
    // it back in that form.
    for (const json& cookie : *list)
        cookies.push_back({ fromUtf8(field::text(cookie, "name")), fromUtf8(field::text(cookie, "value")),
            fromUtf8(field::text(cookie, "domain")), fromUtf8(field::text(cookie, "path")),
            field::flag(cookie, "session") });
    return cookies;
}

// Deletes the cookies that match the host, lasting or not, and also the session cookies of all
// other hosts; lasting cookies of other hosts stay.
void NetworkCapture::clearCookies(const std::wstring& host)
{
    for (const BrowserCookie& cookie : getCookies()) {
        const bool hostMatches = domainMatches(host, cookie.host);
        if (!hostMatches && !cookie.session)
            continue;
        // Session cookies of other hosts are deleted without a log line.
        if (hostMatches)
            logInfo(log, DELETING_COOKIE_TEXT, cookie.name, cookie.host, host);
        (void)m_channel.call("Network.deleteCookies",
            { { "name", toUtf8(cookie.name) }, { "domain", toUtf8(cookie.host) }, { "path", toUtf8(cookie.path) } });
    }
}

// Works from a list taken at the start, so a cookie set while the loop runs can remain. Name,
// domain and path together identify a cookie, so the same name under two paths takes two
// deletions.
void NetworkCapture::clearAllCookies()
{
    for (const BrowserCookie& cookie : getCookies())
        (void)m_channel.call("Network.deleteCookies",
            { { "name", toUtf8(cookie.name) }, { "domain", toUtf8(cookie.host) }, { "path", toUtf8(cookie.path) } });
}

} // namespace ostrel
