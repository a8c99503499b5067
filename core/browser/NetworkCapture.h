#pragma once
// Capture of every HTTP exchange one page makes, through the page's DevTools Network domain (this
// class owns Network.*): one RequestInfo per request with its URL, post data, request headers,
// redirect hops, response code and headers, cache flag and body (cut at the record's capture
// limit), added to the shared cache as the request starts and kept in this page's own list.
// Network activity touches the quiescence clock and the owner's activity callback whether or not
// capture is on; records are made only while RequestInfo::isEnabled() holds on the thread that
// delivers the events (the page's owning thread).
// Also the page's cookie jar operations, which go through the same domain.

#include "core/browser/BrowserHandles.h"
#include "core/browser/PageChannel.h"
#include "core/browser/RequestInfo.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace log4cpp {
class Category;
}

namespace ostrel {

class NetworkCapture {
public:
    // A document (top page or frame) that failed: a network error (status 0, Chromium's error
    // text) or an HTTP status of 400 and above.
    struct DocumentFailure {
        FrameId frame;
        std::wstring url;
        int status = 0;
        std::wstring errorText;
    };
    // A request the capture made a record of: its frame, Chromium's resource type ("Document",
    // "XHR", "Fetch", "Image", ...) and the record.
    struct CapturedRequest {
        FrameId frame;
        std::string type;
        RequestInfo::Ptr record;
    };
    struct Callbacks {
        std::function<void()> activity; // any request, response or body chunk
        std::function<void(const DocumentFailure&)> documentFailed;
        std::function<void(const CapturedRequest&)> requestStarted; // the record holds the request
        // The request ended: answered (the record holds the body too, and is complete) or failed
        // or cancelled by the browser (the record is terminated without being complete). Every
        // request that started ends once, so that nothing waits on one the browser gave up.
        std::function<void(const CapturedRequest&)> requestFinished;
    };

    // Enables the Network domain with buffers large enough to keep bodies until they are fetched.
    // Throws devtools::DevToolsError.
    NetworkCapture(PageChannel channel, Callbacks callbacks);
    NetworkCapture(const NetworkCapture&) = delete;
    NetworkCapture& operator=(const NetworkCapture&) = delete;
    ~NetworkCapture();

    // The newest document (top page or frame) each frame received over the network, kept whether
    // or not capture is on: Chromium has no resource content for a page that answered a POST or
    // came with "Cache-Control: no-store", so its source comes from here.
    struct DocumentResponse {
        std::wstring url;
        int status = 0;
        std::vector<std::uint8_t> body;
    };
    [[nodiscard]] const DocumentResponse* getDocumentResponse(const FrameId& frame) const;

    // The records of this page, oldest first.
    [[nodiscard]] const RequestInfo::List& getRecords() const { return m_records; }
    // Every HTTP(S) request of the page, captured or not, is numbered as it starts: the number
    // the next one gets, and the requests numbered from `first` on (started; ended, finished or
    // failed).
    [[nodiscard]] std::size_t nextRequestNumber() const { return m_started; }
    [[nodiscard]] PageRequestCounts requestsFrom(std::size_t first) const;
    void clearRecords() { m_records.clear(); }

    // What the page's request interception changed in a request before it went out, so that its
    // record shows the request as sent; given before or after the request's own events.
    struct RequestChange {
        std::string method;
        std::vector<std::uint8_t> postData;
    };
    void noteRequestChange(const std::string& requestId, RequestChange change);

    // Every cookie of the browser, or those the browser would send to the URL. Blocks.
    [[nodiscard]] std::vector<BrowserCookie> getCookies(const std::wstring& url = {});
    // Deletes the cookies whose domain the host ends with (at a dot boundary: "example.com" and
    // ".example.com" match "www.example.com", "notexample.com" does not), then every cookie
    // without expiry, as the end of a browsing run would. Blocks.
    void clearCookies(const std::wstring& host);
    // Deletes every cookie of the browser (its whole jar). Blocks.
    void clearAllCookies();

    // The command that switches the domain on, for a window that must not run before it is on.
    [[nodiscard]] static devtools::Connection::Command enableCommand();

    static log4cpp::Category& log;

private:
    struct Pending {
        RequestInfo::Ptr record;
        std::string method;
        std::wstring responseText; // "Response: " URL and the redirect lines
        bool rawRequestHeaders = false;
        bool document = false;
        std::string type;
        FrameId frame;
        std::size_t number = 0;
    };

    void onRequestWillBeSent(const nlohmann::json& params);
    void onRequestExtraInfo(const nlohmann::json& params);
    void onResponseReceived(const nlohmann::json& params);
    void onServedFromCache(const nlohmann::json& params);
    void onLoadingFinished(const nlohmann::json& params);
    void onLoadingFailed(const nlohmann::json& params);
    void fetchBody(Pending& pending, const std::string& requestId);
    [[nodiscard]] std::optional<std::vector<std::uint8_t>> responseBody(const std::string& requestId);
    void activity();
    void applyChange(Pending& pending, const RequestChange& change);

    PageChannel m_channel;
    Callbacks m_callbacks;
    std::map<std::string, Pending> m_pending; // by Chromium's request id
    std::map<std::string, RequestChange> m_changes; // noted before their request was seen
    RequestInfo::List m_records;
    std::size_t m_started = 0;
    std::map<FrameId, DocumentResponse> m_documents;
    std::vector<devtools::Subscription> m_subscriptions;
};

} // namespace ostrel
