#pragma once
// The off-screen browser engine: a Browser over a page of headless Chromium, driven through the
// DevTools protocol from the thread that binds it to a document. It decides by itself when a
// browse is complete (every frame loaded, then no network activity for the playing item's quiet
// time, checked on each tick of the document, by the rules of the BrowseTracker it shares with the
// embedded view), captures every HTTP exchange of its page, answers every dialog the page opens
// (logged, never shown), reports the page's script errors as "Scripting Error" entries, and opens
// the page's new windows as engines of their own, registered in the document's browser list while
// their window lives.
//
// Threads: everything runs on the binding thread; the browser's events reach the engine only
// while that thread waits in processEvents, a blocking operation or a tick.

#include "core/browser/MessageBoxSource.h"
#include "core/browser/BrowseContext.h"
#include "core/browser/BrowseTracker.h"
#include "core/browser/Browser.h"
#include "core/browser/ExecutionContexts.h"
#include "core/browser/PageChannel.h"
#include "platform/devtools/ChromiumProcess.h"

#include <boost/signals2/connection.hpp>

#include <functional>
#include <memory>
#include <vector>

namespace log4cpp {
class Category;
}

namespace ostrel::devtools {
class SharedChromium;
}

namespace ostrel {

class BrowserTargets;
class DevToolsPage;
class EngineDownloads;
class NetworkCapture;
class PageFrames;
class PageHelpers;
class XhrSupport;

struct ChromiumEngineOptions {
    devtools::LaunchOptions launch;
    std::chrono::milliseconds callTimeout = PageChannel::DEFAULT_CALL_TIMEOUT;
    int width = 800; // the hidden window of old was 800 x 600
    int height = 600;
};

class ChromiumBrowserEngine : public Browser, public MessageBoxSource {
public:
    using Options = ChromiumEngineOptions;
    // The quiet time the playing item asks for, in ms; without one the engine waits 500 ms.
    using QuiescenceSource = BrowseTracker::QuiescenceSource;

    static constexpr long DEFAULT_QUIESCENCE_MS = BrowseTracker::DEFAULT_QUIESCENCE_MS;
    static const wchar_t* const SCRIPTING_ERROR_CATEGORY; // "Scripting Error"
    static constexpr int SCRIPTING_ERROR_NUMBER = 1;

    // Unbound; setDocument starts a browser of its own on the calling thread.
    explicit ChromiumBrowserEngine(Options options = {});
    // Unbound; setDocument opens the engine's page (in a browsing context of its own, so cookies
    // and cache are not shared) in the given browser, which must belong to the binding thread.
    explicit ChromiumBrowserEngine(std::shared_ptr<devtools::Connection> browser, Options options = {});
    // Unbound; setDocument connects the binding thread to the shared browser (launching it when
    // none runs) and opens the engine's page there, in a browsing context of its own as above.
    // The launch options are the shared browser's, not these.
    explicit ChromiumBrowserEngine(std::shared_ptr<devtools::SharedChromium> browser, Options options = {});
    ~ChromiumBrowserEngine() override;

    // --- Browser ---
    void navigate(const NavigationRequest& request) override;
    void xhr(const std::wstring& url, const std::vector<std::uint8_t>& body) override;
    [[nodiscard]] std::unique_ptr<Response> getXHRResult() override;
    [[nodiscard]] std::wstring getCurrentLocation() override;
    void sleep(long milliseconds) override;
    [[nodiscard]] bool checkCompleteState() override;
    void resetState() override;
    [[nodiscard]] std::shared_ptr<BrowserElements> getBrowserElements() override;
    [[nodiscard]] FrameTree getFrames() override;
    [[nodiscard]] std::optional<FrameId> getTopFrame() override;
    [[nodiscard]] std::vector<std::uint8_t> getFrameSource(const FrameId& frame) override;
    [[nodiscard]] std::shared_ptr<Link> resolveLink(const std::wstring& text) override;
    void executeScript(const std::wstring& script, const FrameId& frame = {}) override;
    [[nodiscard]] std::shared_ptr<OperationResult> executeScriptCommand(
        const std::wstring& script, const FrameId& frame = {}) override;
    [[nodiscard]] std::string evaluate(const FrameId& frame, const std::wstring& expression) override;
    [[nodiscard]] std::optional<ElementHandle> evaluateElement(
        const FrameId& frame, const std::wstring& expression) override;
    std::string callOnElement(
        const ElementHandle& element, const std::wstring& function, const std::string& argumentsJson) override;
    void clickElement(const ElementHandle& element) override;
    void setInputFiles(const ElementHandle& element, const std::vector<std::wstring>& paths) override;
    [[nodiscard]] std::optional<ElementHandle> elementFromPoint(int x, int y) override;
    void close() override { }
    unsigned message(const std::wstring& text, const std::wstring& caption) override;
    [[nodiscard]] WindowAnswer matchWindowName(const std::wstring& name) override;
    [[nodiscard]] WindowAnswer isPopup() override;
    void AddMessageBoxResponse(long) override { }
    void RemoveMessageBoxResponse(long) override { }
    [[nodiscard]] std::vector<std::uint8_t> captureScreenshot(ScreenshotArea area) override;
    void clearCookies() override;
    [[nodiscard]] std::vector<BrowserCookie> getCookies(const std::wstring& url = {}) override;
    [[nodiscard]] std::optional<PageRequestCounts> getRequestCounts() override;
    // Binds the engine once (starting or opening its page on the calling thread) and connects its
    // tick to the document's; later calls do nothing. Throws devtools::DevToolsError when the
    // browser cannot be started.
    void setDocument(ScriptDocument* document) override;
    [[nodiscard]] ScriptDocument* getDocument() override { return m_document; }
    void passivate() override { }

    // --- the engine's own ---
    // The completion check the document's tick drives: see the class comment.
    void tick();
    // Delivers the browser's events as they arrive for the given time (the thread's message loop
    // of old). A bound engine only.
    void processEvents(std::chrono::milliseconds time);
    // Collects the garbage of the page's renderer now: the documents and scripts that navigations
    // replaced are otherwise kept until the heap next fills, megabytes within seconds for a
    // session browsing without pause. What the page still holds is untouched (only a WeakRef can
    // tell). A bound engine only; throws devtools::DevToolsError when the browser does not answer.
    void collectGarbage();
    [[nodiscard]] std::shared_ptr<BrowseContext> getBrowseContext() const { return m_tracker.context(); }
    void setQuiescenceSource(QuiescenceSource source) { m_tracker.setQuiescenceSource(std::move(source)); }
    // The records this engine's page captured, oldest first (all of them also go to the shared
    // cache).
    [[nodiscard]] const RequestInfo::List& getRecords() const;
    // Script errors and dialog texts of the current browse (cleared by resetState).
    [[nodiscard]] const std::vector<std::wstring>& getScriptErrors() const { return m_scriptErrors; }
    [[nodiscard]] const std::vector<std::wstring>& getMessageBoxes() const { return m_messageBoxes; }
    [[nodiscard]] std::vector<std::wstring> getMessageBoxTexts() const override { return m_messageBoxes; }
    // A "Scripting Error" of the page (text: message " : line " line " char " column). The
    // owner turns it into its error item; fires on the engine's thread.
    boost::signals2::signal<void(const std::wstring& text)> scriptErrorSignal;
    // A request of the page was captured (capture on; redirect hops go with their first request):
    // its frame, Chromium's resource type ("Document", "XHR", "Fetch", ...) and its record. The
    // finished signal fires once the body is in the record. Both fire on the engine's thread; what
    // records a session from them (the browser host) connects here.
    boost::signals2::signal<void(const FrameId& frame, const std::string& type, const RequestInfo::Ptr& record)>
        requestStartedSignal;
    boost::signals2::signal<void(const FrameId& frame, const std::string& type, const RequestInfo::Ptr& record)>
        requestFinishedSignal;
    // Trusted keyboard input of the text into the page's focused element (a tester typing).
    // Blocks.
    void insertText(const std::wstring& text);
    // The page's top frame (null before the page exists). Never blocks.
    [[nodiscard]] FrameId getTopFrameId() const;
    // The engines of the windows this page opened and that are still open.
    [[nodiscard]] std::vector<ChromiumBrowserEngine*> getPopups() const;

    static log4cpp::Category& log;

private:
    struct PopupTag { };
    // A window the page of `opener` opened; the session is attached and waiting to run.
    ChromiumBrowserEngine(PopupTag, ChromiumBrowserEngine& opener, std::shared_ptr<devtools::Session> session);

    void attach(std::shared_ptr<devtools::Session> session);
    void bindTick();
    void onScriptError(const ScriptError& error);
    void onWindowOpened(std::shared_ptr<devtools::Session> session, const std::string& url);
    void onWindowClosed(const std::string& sessionId);
    void reapClosedPopups();
    void closePage() noexcept;
    [[nodiscard]] DevToolsPage& page();

    Options m_options;
    std::shared_ptr<devtools::SharedChromium> m_shared; // where setDocument connects, when given
    std::shared_ptr<devtools::Connection> m_browser;
    std::shared_ptr<BrowserTargets> m_targets;
    std::string m_browserContextId; // ours to dispose of; empty for popups
    std::unique_ptr<DevToolsPage> m_page;
    BrowseTracker m_tracker;
    ScriptDocument* m_document = nullptr;
    boost::signals2::scoped_connection m_tickConnection;
    boost::signals2::scoped_connection m_popupCompleteConnection;
    std::vector<std::wstring> m_scriptErrors;
    std::vector<std::wstring> m_messageBoxes;
    bool m_openedByPage = false; // a popup engine: the page of another engine opened its window
    bool m_inTick = false;
    std::vector<std::unique_ptr<ChromiumBrowserEngine>> m_popups;
    std::vector<std::unique_ptr<ChromiumBrowserEngine>> m_closedPopups; // destroyed on the next tick
    std::unique_ptr<XhrSupport> m_xhr; // made on the first xhr
    std::unique_ptr<EngineDownloads> m_downloads; // the page's own engine only, not its popups'
};

} // namespace ostrel
