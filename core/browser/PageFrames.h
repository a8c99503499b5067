#pragma once
// The frames of one page through its DevTools Page domain (this class owns Page.* and the Fetch
// interception a navigation with a body or extra headers needs): the frame tree with window names
// and addresses, which frames are loading, navigation of the page or one of its frames (GET or
// POST, with extra headers), document sources and screenshots. Used on the connection's thread.

#include "core/browser/BrowserHandles.h"
#include "core/browser/PageChannel.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace log4cpp {
class Category;
}

namespace ostrel {

class PageFrames {
public:
    struct Callbacks {
        std::function<void(const FrameId& frame)> startedLoading;
        // A frame's document has loaded (with everything below it, for the top document).
        std::function<void(const FrameId& frame, const std::wstring& url)> stoppedLoading;
        std::function<void(const FrameId& frame, const std::wstring& url)> navigated;
        // The interception changed a document request (by the capture's request id) to this
        // method and body.
        std::function<void(
            const std::string& requestId, const std::string& method, const std::vector<std::uint8_t>& postData)>
            requestChanged;
        // The page opened an alert, confirm, prompt or leave-page box with this text, in the order of
        // the page's other events (may be empty).
        std::function<void(const std::wstring& message)> dialogOpening;
    };

    // Enables the Page domain and reads the current frame tree. Throws devtools::DevToolsError.
    PageFrames(PageChannel channel, Callbacks callbacks);
    PageFrames(const PageFrames&) = delete;
    PageFrames& operator=(const PageFrames&) = delete;
    ~PageFrames();

    // The frames in document order, depth first, top document first. Blocks.
    [[nodiscard]] FrameTree getFrames();
    // The first frame, depth first, whose window name equals the name exactly. Blocks.
    [[nodiscard]] std::optional<FrameId> findFrameByName(const std::wstring& name);
    [[nodiscard]] const FrameId& getTopFrame() const { return m_topFrame; }
    // The address of the top document as last navigated ("about:blank" at first).
    [[nodiscard]] const std::wstring& getTopUrl() const { return m_topUrl; }
    // Whether a frame is between its start and stop of loading.
    [[nodiscard]] bool isLoading() const { return !m_loading.empty(); }

    // Starts a GET navigation of the frame (the top document when it is null) and returns at
    // once; its progress and failure show in the page's events (a refusal in the capture's
    // failure report). Throws devtools::DevToolsError when the page is gone.
    void navigate(const FrameId& frame, const std::string& url);
    // Makes the next document request of the page a POST of the body (when it holds bytes) and
    // adds the extra headers ("Name: value" lines) to it, through request interception that lets
    // every later document request (the redirects of that one) through unchanged and ends once no
    // frame is loading. The caller then starts the navigation from the page, since a navigation
    // the browser starts is not answered while its request waits for us. Throws DevToolsError.
    void overrideNextDocumentRequest(const std::wstring& headers, const std::vector<std::uint8_t>& postData);
    // The frame's document as received; empty when the frame has gone or kept no source. Blocks.
    [[nodiscard]] std::vector<std::uint8_t> getSource(const FrameId& frame);
    // PNG bytes of the viewport or of the whole page. Blocks.
    [[nodiscard]] std::vector<std::uint8_t> captureScreenshot(ScreenshotArea area);

    // The command that switches the domain on, for a window that must not run before it is on.
    [[nodiscard]] static devtools::Connection::Command enableCommand();

    static log4cpp::Category& log;

private:
    struct Override {
        std::wstring headers;
        std::vector<std::uint8_t> postData;
    };
    void onRequestPaused(const nlohmann::json& params);
    // Switches the interception off once nothing is left to change and the page has loaded.
    void endInterception();

    PageChannel m_channel;
    Callbacks m_callbacks;
    FrameId m_topFrame;
    std::wstring m_topUrl = L"about:blank";
    std::set<FrameId> m_loading;
    std::optional<Override> m_override;
    bool m_intercepting = false; // Fetch is on: document requests pause until we continue them
    std::vector<devtools::Subscription> m_subscriptions;
};

} // namespace ostrel
