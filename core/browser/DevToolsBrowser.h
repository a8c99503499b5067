#pragma once
// What every Browser over one Chromium page driven through DevTools shares, whoever hosts the page
// (the off-screen engine on its own thread, the embedded view on the GUI thread): the browse
// tracking and its tick, the script errors and message boxes of the browse, the page's capture
// signals, and the Browser operations and capabilities that need nothing but the page. The host keeps what differs:
// how it reaches its page (started with it, or attached on demand), the guard it holds around a
// call into the page, where a script error's entry goes, its popups and its widget or thread.
//
// Threads: the host's thread only, as the host says. No Qt.

#include "core/browser/BrowseContext.h"
#include "core/browser/BrowseTracker.h"
#include "core/browser/Browser.h"
#include "core/browser/DevToolsPage.h"
#include "core/browser/NetworkCapture.h"
#include "core/browser/PageCapability.h"
#include "core/browser/PageKeyboard.h"
#include "core/browser/RequestInfo.h"
#include "core/engine/PlayDocument.h"

#include <boost/signals2/signal.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace log4cpp {
class Category;
}

namespace ostrel {

class XhrSupport;

// A page has scripts, elements, a window, a rendering and its own requests; the host adds the frame
// list and closing its window, and any capability of its own.
class DevToolsBrowser : public Browser, public PageCapability {
public:
    // The quiet time the playing item asks for, in ms.
    using QuiescenceSource = BrowseTracker::QuiescenceSource;
    static constexpr long DEFAULT_QUIESCENCE_MS = BrowseTracker::DEFAULT_QUIESCENCE_MS;
    static const wchar_t* const SCRIPTING_ERROR_CATEGORY; // "Scripting Error"
    static constexpr int SCRIPTING_ERROR_NUMBER = 1;

    ~DevToolsBrowser() override;

    // --- Browser and its capabilities: what needs nothing but the page ---
    [[nodiscard]] std::optional<FrameId> getTopFrame() override;
    [[nodiscard]] std::vector<std::uint8_t> getFrameSource(const FrameId& frame) override;
    void executeScript(const std::wstring& script, const FrameId& frame = {}) override;
    [[nodiscard]] std::shared_ptr<OperationResult> executeScriptCommand(
        const std::wstring& script, const FrameId& frame = {}) override;
    [[nodiscard]] std::string evaluate(const FrameId& frame, const std::wstring& expression) override;
    [[nodiscard]] std::optional<ElementHandle> evaluateElement(
        const FrameId& frame, const std::wstring& expression) override;
    std::string callOnElement(
        const ElementHandle& element, const std::wstring& function, const std::string& argumentsJson) override;
    void clickElement(const ElementHandle& element) override;
    [[nodiscard]] std::optional<ElementHandle> elementFromPoint(int x, int y) override;
    [[nodiscard]] bool matchWindowName(const std::wstring& name) override;
    [[nodiscard]] bool isPopup() override { return m_openedByPage; }
    [[nodiscard]] std::vector<std::uint8_t> captureScreenshot(ScreenshotArea area) override;
    void clearCookies() override;
    [[nodiscard]] std::vector<BrowserCookie> getCookies(const std::wstring& url = {}) override;
    [[nodiscard]] std::unique_ptr<Response> getXHRResult() override;
    [[nodiscard]] PageRequestCounts getRequestCounts() override;
    // A page without a window on the desktop always has the keyboard; the view says otherwise.
    [[nodiscard]] bool hasKeyboardFocus() override { return true; }
    void sendKey(const KeyEvent& event) override;
    // Forgets the browse, its script errors and its message boxes.
    void resetState() override;
    [[nodiscard]] ScriptDocument* getDocument() override { return m_document; }
    // The same document as the one that plays.
    [[nodiscard]] PlayDocument* getPlayDocument() const { return m_document; }
    void passivate() override { }

    // --- the page's browse ---
    // The name of the page's window (window.name); throws GenericException when the page cannot
    // be read.
    [[nodiscard]] std::wstring getWindowName();
    [[nodiscard]] std::shared_ptr<BrowseContext> getBrowseContext() const { return m_tracker.context(); }
    void setQuiescenceSource(QuiescenceSource source) { m_tracker.setQuiescenceSource(std::move(source)); }
    // The records this browser's page captured, oldest first.
    [[nodiscard]] const RequestInfo::List& getRecords() const;
    // Script errors of the current browse (cleared by resetState).
    [[nodiscard]] const std::vector<std::wstring>& getScriptErrors() const { return m_scriptErrors; }
    // The texts of the message boxes its page raised, oldest first: those of the top document shown
    // now (a new one forgets the others), kept across browses (play resets the browsers after
    // every item, before the checks that search them run), the last MESSAGE_BOXES_KEPT of them.
    [[nodiscard]] const std::vector<std::wstring>& getMessageBoxes() const { return m_messageBoxes; }
    static constexpr std::size_t MESSAGE_BOXES_KEPT = 256;
    // The tick's work: deliver the page's events, let go of closed popups and complete a quiet
    // browse. Nothing when the host says its page may not be disturbed now.
    void tick();

    // A "Scripting Error" of the page (message " : line " line " char " column); fires on the
    // host's thread.
    boost::signals2::signal<void(const std::wstring& text)> scriptErrorSignal;
    // A request of the page was captured: its frame, Chromium's resource type ("Document",
    // "XHR", "Fetch", ...) and its record; the finished signal fires once the body is in the
    // record. Both fire on the host's thread; what records a session from the browser connects here.
    boost::signals2::signal<void(const FrameId& frame, const std::string& type, const RequestInfo::Ptr& record)>
        requestStartedSignal;
    boost::signals2::signal<void(const FrameId& frame, const std::string& type, const RequestInfo::Ptr& record)>
        requestFinishedSignal;

protected:
    // Whether the page was opened by another page (a popup) or by the program.
    enum class Opener { Program, Page };

    // Logs go to the host's category, which must outlive the browser.
    DevToolsBrowser(log4cpp::Category& log, BrowseTracker::OpenXhrs openXhrs, Opener opener);

    // The page to talk to; throws GenericException when there is none (the view attaches first).
    [[nodiscard]] virtual DevToolsPage& page() = 0;
    // The page when there is one, without attaching.
    [[nodiscard]] virtual DevToolsPage* currentPage() const = 0;
    // Around every call into the page that waits for an answer; enterPageCall may refuse it by
    // throwing GenericException.
    virtual void enterPageCall() { }
    virtual void leavePageCall() { }
    // Whether the tick may deliver events and complete browses now (a page is there, and nothing
    // of the host waits on it).
    [[nodiscard]] virtual bool mayTick() const = 0;
    // Delivers the page's events before its requests are counted.
    virtual void deliverPendingEvents() = 0;
    // Popups closed since the last tick go now (those that may).
    virtual void reapClosedPopups() = 0;
    // The browse's entry for a script error (or none, for an item that ignores it).
    virtual void addScriptErrorEntry(const ScriptError& error, const std::wstring& text) = 0;

    // Holds the host's guard for the time of one call into the page.
    class PageCall {
    public:
        explicit PageCall(DevToolsBrowser& browser)
            : m_browser(browser)
        {
            m_browser.enterPageCall();
        }
        PageCall(const PageCall&) = delete;
        PageCall& operator=(const PageCall&) = delete;
        ~PageCall() { m_browser.leavePageCall(); }

    private:
        DevToolsBrowser& m_browser;
    };

    // The callbacks for the host's DevToolsPage: the tracker's, the script errors, the capture
    // signals, and what the host adds (either may be empty).
    [[nodiscard]] DevToolsPage::Callbacks pageCallbacks(std::function<void(const FrameId& frame)> documentLoaded,
        std::function<void(const NetworkCapture::CapturedRequest&)> requestEnded = {});
    // A message box of the page the host answers: logged. The texts kept for the checks come from
    // the page's events (pageCallbacks).
    void noteMessageBox(const std::wstring& text);
    // Made on the first use, for the document of the time.
    [[nodiscard]] XhrSupport& xhrSupport();

    BrowseTracker m_tracker;
    PageKeyboard m_keyboard;
    // The document that plays through the page (what it plays with: its engine, its browsers).
    PlayDocument* m_document = nullptr;
    bool m_openedByPage = false;
    // Set while the host delivers the page's events itself (its tick, its event timer).
    bool m_inTick = false;
    // A tick that fell due while the host delivered events and was left out: the host's timers
    // run inside the delivery's wait, and a tick timer that kept falling due there (the two
    // timers of a view share their wake-ups) never got to complete a browse. The delivery runs it
    // once it is done.
    bool m_tickMissed = false;

private:
    void onScriptError(const ScriptError& error);

    log4cpp::Category& m_log;
    std::vector<std::wstring> m_scriptErrors;
    std::vector<std::wstring> m_messageBoxes;
    std::unique_ptr<XhrSupport> m_xhr; // made on the first xhr
};

} // namespace ostrel
