#pragma once
// The DevTools side of one page, shared by every Browser that drives a Chromium page over the
// protocol (the off-screen engine, the embedded view): the classes that own the page's domains,
// wired to each other, and the Browser operations that need nothing but the page (frames,
// sources, scripts, elements, navigation with a body, screenshots, cookies). What a browser makes
// of the page's events (its browse context, its completion) stays with the browser, which hears
// them through the callbacks. Used on the connection's thread only; every operation that talks
// to the page blocks for its round trips (through the channel's pump where there is one).

#include "core/browser/BrowserHandles.h"
#include "core/browser/ExecutionContexts.h"
#include "core/browser/NetworkCapture.h"
#include "core/browser/PageChannel.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

class BrowserElements;
class PageFrames;
class PageHelpers;

class DevToolsPage {
public:
    // Each runs from inside the delivery of the page's events; none may be empty.
    struct Callbacks {
        std::function<void(const FrameId& frame)> startedLoading;
        // A frame's document has loaded (with everything below it, for the top document).
        std::function<void(const FrameId& frame, const std::wstring& url)> documentComplete;
        std::function<void(const FrameId& frame, const std::wstring& url)> navigated;
        std::function<void()> activity; // any request, response or body chunk
        std::function<void(const NetworkCapture::DocumentFailure& failure)> documentFailed;
        std::function<void(const ScriptError& error)> scriptError;
        std::function<void(const NetworkCapture::CapturedRequest&)> requestStarted; // the record holds the request
        std::function<void(const NetworkCapture::CapturedRequest&)> requestFinished; // the record holds the body too
        std::function<void(const std::wstring& message)> dialogOpening; // a message box's text; may be empty
    };

    static const wchar_t* const NO_FRAME_TEXT; // "No frame named %s in the page of the browser"

    // Enables the page's domains. Throws devtools::DevToolsError.
    DevToolsPage(PageChannel channel, Callbacks callbacks);
    DevToolsPage(const DevToolsPage&) = delete;
    DevToolsPage& operator=(const DevToolsPage&) = delete;
    ~DevToolsPage();

    [[nodiscard]] const PageChannel& channel() const { return m_channel; }
    [[nodiscard]] PageFrames& frames() { return *m_frames; }
    [[nodiscard]] ExecutionContexts& contexts() { return *m_contexts; }
    [[nodiscard]] NetworkCapture& capture() { return *m_capture; }
    [[nodiscard]] PageHelpers& helpers() { return *m_helpers; }

    // The frame itself, or the top document for the null frame.
    [[nodiscard]] FrameId frameOrTop(const FrameId& frame) const;
    // Starts the navigation of the top document or the named frame (GET, or POST and extra
    // headers through the page's request interception) and returns at once. Throws
    // GenericException NO_FRAME_TEXT when no frame has the name, DevToolsError when the page has
    // gone.
    void navigate(const NavigationRequest& request);
    // Whether no frame is loading and every frame's document is "complete" (frames of another
    // origin count as loaded: their own load holds up their parent's load event).
    [[nodiscard]] bool isComplete();
    // The page's documents as received, one node per frame; "about:blank" before any page.
    [[nodiscard]] std::shared_ptr<BrowserElements> getBrowserElements();
    // The frame's document as received; empty when the frame has gone.
    [[nodiscard]] std::vector<std::uint8_t> getFrameSource(const FrameId& frame);
    // Calls the function on the element; argumentsJson that is no JSON array counts as none.
    [[nodiscard]] std::string callOnElement(
        const ElementHandle& element, const std::wstring& function, const std::string& argumentsJson);
    // The name of the page's top window, read from the page each time (its scripts may rename it).
    // Throws GenericException when the page cannot be read.
    [[nodiscard]] std::wstring getWindowName();

private:
    PageChannel m_channel;
    std::unique_ptr<PageFrames> m_frames;
    std::unique_ptr<ExecutionContexts> m_contexts;
    std::unique_ptr<NetworkCapture> m_capture;
    std::unique_ptr<PageHelpers> m_helpers;
};

} // namespace ostrel
