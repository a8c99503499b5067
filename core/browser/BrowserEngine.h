#pragma once
// The raw engine ("Raw"), the browser of load-test sessions: fetches pages over HTTP (libcurl), without a
// window, rendering or scripts. A page is a tree of BrowserElements: the document and, for every
// frame tag found in its text, the frame's document fetched in turn. Cookies are kept per engine
// (scoped by domain and path), redirects (301, 302, 303 as GET; 307, 308 repeating the request)
// are followed by the engine itself, authentication challenges (server or proxy) are answered
// with credentials from the environment, which then go at once to a space that took them as
// Basic, and errors go to the current BrowseContext. It has none of the browser capabilities
// (no DOM, scripts, windows or screen): callers asking for one get the one "not available in
// this engine" answer (Browser::require). Qt-free: runs in ostrun and on session threads.
//
// Threads: an engine belongs to the thread that uses it (a background session's); nothing is locked.
// navigate and xhr split into the network half (requests, frames, redirects: no document, browse
// context or item is touched) and its completion (the browse's errors, the response, the browse
// signals), both run from the calling thread; runFetch lets a subclass move the network half to
// another thread while the owner waits.
// Console texts go through consolePrint; logs to the category "BrowserEngine".

#include "core/browser/Browser.h"
#include "base/MsTimer.h"
#include "platform/http/HttpClient.h"
#include "platform/http/HttpError.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace log4cpp {
class Category;
}

namespace ostrel {

class BrowseContext;
class PlayDocument;
class BrowserElements;
class RequestInfo;

class BrowserEngine : public Browser {
public:
    // Environment variables whose values answer one authentication challenge.
    static constexpr const char* AUTH_USER = "OSTREL_AUTH_USER";
    static constexpr const char* AUTH_PASSWORD = "OSTREL_AUTH_PASSWORD";
    static constexpr const char* PROXY_AUTH_USER = "OSTREL_PROXY_AUTH_USER";
    static constexpr const char* PROXY_AUTH_PASSWORD = "OSTREL_PROXY_AUTH_PASSWORD";
    // Bounds of one navigation: a redirect chain, the nesting of frames, and all requests made.
    static constexpr int MAX_REDIRECTS = 20;
    static constexpr int MAX_FRAME_DEPTH = 8;
    static constexpr int MAX_REQUESTS_PER_NAVIGATION = 200;
    // The preference that caps each response body (bytes), and its default: far above any real
    // page, yet a server that sends without end cannot take the session's memory. What is over
    // the cap is dropped, with an error on the browse.
    static constexpr std::wstring_view MAX_BODY_PREFERENCE = L"Maximum Response Body Size";
    static constexpr int DEFAULT_MAX_BODY_BYTES = 64 * 1024 * 1024;

    // The user agent is sent with every request (empty: none).
    explicit BrowserEngine(const std::wstring& userAgent);
    ~BrowserEngine() override;

    // --- settings of the engine (not of the Browser interface) ---
    // A proxy URL ("http://host:port"), "" for none; by default the environment's (http_proxy ...).
    void setProxy(std::optional<std::string> proxyUrl) { m_http.setProxy(std::move(proxyUrl)); }
    // Whether each fetched response prints its console line ("Url=...:status=..."); a load
    // test turns it on only for verbose sessions (a line per request costs more than the
    // request itself and fills the console). On by default.
    void setPrintResponses(bool print) { m_printResponses = print; }
    // Exchanges go through the loop, suspending the task while they run (null: blocking sends),
    // and sleep waits through `sleeper` instead of blocking the thread (null: a plain sleep).
    void setTransferLoop(http::TransferLoop* loop, http::TransferLoop::Task* task) { m_http.setLoop(loop, task); }
    // The exchanges this engine's browses have handed to the network (see HttpClient).
    [[nodiscard]] std::uint64_t exchangesSent() const { return m_http.exchangesSent(); }
    void setSleeper(std::function<void(std::chrono::milliseconds)> sleeper) { m_sleeper = std::move(sleeper); }
    // The cap of each response body where the document's preferences do not know
    // MAX_BODY_PREFERENCE (a load-test session's copy knows no preference at all).
    void setMaxBodyBytes(std::size_t bytes) { m_maxBodyBytes = bytes; }
    // Once a stop is requested through the token (from any thread), the exchange under way ends
    // within about a second as a failure of its request, and no other starts: an answer that never
    // comes must not hold a stopped session.
    void setStopToken(std::stop_token stop) { m_stop = std::move(stop); }
    // What a request ended by that stop says.
    static constexpr std::wstring_view STOPPED_TEXT = L"abandoned: the play was stopped before the answer came";
    // Server certificates are fully checked unless a test system is told otherwise.
    void setCertificateCheck(http::CertificateCheck check) { m_certificateCheck = check; }
    // The current browse (null before the first resetState, navigate or xhr).
    [[nodiscard]] std::shared_ptr<BrowseContext> getBrowseContext() const
    {
        if (!m_context && m_contextDue)
            makeContext();
        m_contextUsed = true;
        return m_context;
    }
    // Whether a challenge has been answered.
    [[nodiscard]] bool getAuthenticationAnswered() const { return m_authenticationAnswered; }

    // --- Browser ---
    // Fetches the page and its frames, places it (a target naming no frame of the current page
    // adds the page as a child of the renamed current page), and throws BrowseErrorException with
    // the status or transport error after placing it when the browse ended in error.
    void navigate(const NavigationRequest& request) override;
    void xhr(const std::wstring& url, const std::vector<std::uint8_t>& body) override;
    [[nodiscard]] std::unique_ptr<Response> getXHRResult() override;
    [[nodiscard]] std::wstring getCurrentLocation() override { return m_location; }
    void sleep(long milliseconds) override;
    [[nodiscard]] bool checkCompleteState() override { return true; }
    void resetState() override;

    [[nodiscard]] std::shared_ptr<BrowserElements> getBrowserElements() override;
    // Lets go of the content of the page shown (see BrowserElements::releaseContent), for a
    // player that knows nothing reads it any more: a session waiting between requests then keeps
    // none of its last page's bytes.
    void releasePageContent();
    [[nodiscard]] std::shared_ptr<Link> resolveLink(const std::wstring& text) override;

    void clearCookies() override { m_http.clearCookies(); }
    [[nodiscard]] std::vector<BrowserCookie> getCookies(const std::wstring& url = {}) override;

    void setDocument(ScriptDocument* document) override;
    [[nodiscard]] ScriptDocument* getDocument() override;
    void passivate() override { }
    [[nodiscard]] bool supportsDispatchPtr() const override { return false; }

    static log4cpp::Category& log;

protected:
    // Runs the network half of a navigation or xhr and returns when it has ended, passing on what
    // it threw. The work touches only the engine's own transport state, never the document, its
    // items or the browse context, so an override may run it on another thread while the calling
    // thread waits without entering the engine. By default it runs right here.
    virtual void runFetch(const std::function<void()>& work) { work(); }

private:
    // Where a URL came from: the script itself, or a server (a Location, a frame tag). Only the
    // script may name local files, and credentials answer only challenges of the script's host.
    enum class Origin { Script, Server };
    struct Fetch; // the state of one navigation or xhr

    BrowseContext& context();
    void makeContext() const;
    // A fetch of the URL, bounded by the time-out of the item playing in the document.
    [[nodiscard]] Fetch startFetch(const std::wstring& url) const;
    // Runs the network half through runFetch, then hands the failures it met to the browse, on
    // the calling thread, whichever way it ended.
    void fetchAndSettle(Fetch& fetch, const std::function<void()>& work);
    void settle(Fetch& fetch);
    std::unique_ptr<BrowserElements> executeRequest(Fetch& fetch, const std::wstring& url,
        const std::wstring& frameName, const std::wstring& headers, const std::string& postData, Origin origin,
        int redirects);
    // navigate's steps before and after the fetch, apart from its frame (see below).
    [[nodiscard]] static std::wstring withoutEntities(const std::wstring& url);
    void startNavigation(
        BrowseContext& browse, const std::wstring& url, const std::wstring& target, const std::string& postData);
    void finishNavigation(Fetch& fetch, const std::wstring& url, const std::wstring& target,
        std::unique_ptr<BrowserElements> page, BrowserElements* frame, bool newWindow);
    [[noreturn]] static void throwBrowseError(std::uint32_t code, const std::wstring& url);
    // executeRequest's parts. What executeRequest and exchange hold in their frames stays on a
    // session's stack while it waits for the network: their rarer paths and the work before and
    // after the exchange are functions of their own.
    [[noreturn]] static void throwTooManyRequests(const std::wstring& url);
    [[noreturn]] static void throwHttpError(
        http::HttpError::Kind kind, const std::string& url, const char* detail, int code);
    std::unique_ptr<BrowserElements> fileRequest(const std::wstring& url, const std::wstring& frameName, Origin origin);
    [[nodiscard]] http::HttpRequest requestFor(
        const Fetch& fetch, const std::wstring& url, const std::wstring& headers, const std::string& postData) const;
    // The response, with `answered` set; a failure goes into the fetch and leaves it unset.
    http::HttpResponse sendForPage(
        Fetch& fetch, const http::HttpRequest& request, const std::wstring& url, bool& answered);
    void noteFailure(Fetch& fetch, const http::HttpError& e, const std::wstring& url);
    std::unique_ptr<BrowserElements> pageOf(Fetch& fetch, const std::wstring& url, const std::wstring& frameName,
        const std::wstring& headers, const std::string& postData, http::HttpResponse& response, int requestId,
        int redirects);
    http::HttpResponse exchange(Fetch& fetch, const http::HttpRequest& request, const std::wstring& url);
    // One attempt, recorded for the raw exchange log.
    http::HttpResponse sendRecorded(Fetch& fetch, const http::HttpRequest& attempt, const std::wstring& url);
    // The exchange's rarer paths: credentials for a space that took Basic ones, and the answers to
    // a challenge (401, 407), which replace `response` with the retry's; `environmentRead`, the
    // credentials of the environment when the exchange has read them already.
    http::HttpResponse exchangeInBasicSpace(Fetch& fetch, const http::HttpRequest& request, const std::wstring& url);
    void answerChallenges(Fetch& fetch, const http::HttpRequest& first, const std::wstring& url,
        http::HttpResponse& response, const std::optional<http::Credentials>* environmentRead);
    [[nodiscard]] static bool isScriptHost(const Fetch& fetch, const std::wstring& url);
    std::unique_ptr<BrowserElements> followRedirect(Fetch& fetch, const std::wstring& url,
        const std::wstring& frameName, const http::HttpResponse& response, int redirects, const std::wstring& headers,
        const std::string& postData);
    void rememberBasicSpace(const std::string& url);
    [[nodiscard]] bool inBasicSpace(const std::string& url) const;
    std::unique_ptr<BrowserElements> readFile(const std::wstring& url, const std::wstring& frameName);
    void fetchFrames(Fetch& fetch, const std::wstring& baseUrl, BrowserElements& page, int depth);
    [[nodiscard]] http::Headers buildHeaders(const std::wstring& rawHeaders, bool post) const;
    void markError(std::uint32_t code);

    http::HttpClient m_http;
    http::CertificateCheck m_certificateCheck = http::CertificateCheck::Full;
    std::size_t m_maxBodyBytes = DEFAULT_MAX_BODY_BYTES;
    std::stop_token m_stop;
    std::shared_ptr<BrowserElements> m_page;
    std::unique_ptr<Response> m_xhrResult;
    std::wstring m_location;
    // The Referer the requests after a navigation send (none after a local file or before the
    // first): made when the location changes, not for every request.
    std::optional<std::string> m_referer;
    // Made when first needed after a reset (m_contextDue), not by the reset itself: the browse a
    // reset lets go of is mostly held on by the item that played it, and a session waiting between
    // requests then keeps that one alone instead of it and an empty successor.
    mutable std::shared_ptr<BrowseContext> m_context;
    mutable bool m_contextDue = false;
    // Whether the browse has been used or handed out since it was made or cleared: one that has
    // not, and that nobody else holds, is only restarted on a reset instead of made anew (play
    // resets the browsers four times an iteration, mostly with nothing done in between).
    mutable bool m_contextUsed = false;
    MsTimer m_timer;
    bool m_authenticationAnswered = false;
    bool m_printResponses = true;
    // Where Basic credentials were taken ("scheme://host:port/folder/"): sent there at once.
    std::vector<std::string> m_basicSpaces;
    // The document that plays through the engine (what it plays with: its engine, its signals).
    PlayDocument* m_document = nullptr;
    std::function<void(std::chrono::milliseconds)> m_sleeper;
};

} // namespace ostrel
