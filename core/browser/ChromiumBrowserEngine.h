#pragma once
// The off-screen browser engine: a Browser over a page of headless Chromium, driven through the
// DevTools protocol from the thread that binds it to a document. It decides by itself when a
// browse is complete (every frame loaded, then no network activity for the playing item's quiet
// time, checked on each tick of the document, by the rules of the BrowseTracker it shares with the
// embedded view), captures every HTTP exchange of its page, answers every dialog the page opens
// (logged, never shown), reports the page's script errors as "Scripting Error" entries, and opens
// the page's new windows as engines of their own, registered in the document's browser list while
// their window lives. It has every capability of a DevTools page and fills file inputs; it has no
// screen to show message boxes on (its pages' boxes are answered and kept, MessageBoxSource).
//
// Threads: everything runs on the binding thread; the browser's events reach the engine only
// while that thread waits in processEvents, a blocking operation or a tick.

#include "core/browser/MessageBoxAnswers.h"
#include "core/browser/MessageBoxResponses.h"
#include "core/browser/MessageBoxSource.h"
#include "core/browser/DevToolsBrowser.h"
#include "core/browser/ExecutionContexts.h"
#include "core/browser/FileInputCapability.h"
#include "core/browser/PageAutomation.h"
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
class EngineAutomation;
class EngineDownloads;
class PageFrames;
class PageHelpers;

struct ChromiumEngineOptions {
    devtools::LaunchOptions launch;
    std::chrono::milliseconds callTimeout = PageChannel::DEFAULT_CALL_TIMEOUT;
    int width = 800; // the hidden window of old was 800 x 600
    int height = 600;
    // The origins whose documents get the "ostrel" window property (the preference "Automation
    // Allowed Origins"); none by default. The engine's popups take the same.
    OriginAllowList automationOrigins;
};

// The quiet time the playing item asks for comes from its QuiescenceSource; without one the engine
// waits DEFAULT_QUIESCENCE_MS (500 ms).
class ChromiumBrowserEngine : public DevToolsBrowser,
                              public FileInputCapability,
                              public MessageBoxSource,
                              public MessageBoxResponses {
public:
    using Options = ChromiumEngineOptions;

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
    // Puts the "ostrel" property into the frame's document first (when its origin may have it),
    // and serves the page's calls made while the script ran before it returns: the item after it
    // may read what they set.
    void executeScript(const std::wstring& script, const FrameId& frame = {}) override;
    void navigate(const NavigationRequest& request) override;
    void xhr(const std::wstring& url, const std::vector<std::uint8_t>& body) override;
    [[nodiscard]] std::wstring getCurrentLocation() override;
    // Delivers the page's events and completes its browses (the tick's work) until the time has
    // passed, as the view's event loop does while it waits; an unbound engine just waits.
    void sleep(long milliseconds) override;
    [[nodiscard]] bool checkCompleteState() override;
    [[nodiscard]] std::shared_ptr<BrowserElements> getBrowserElements() override;
    [[nodiscard]] FrameTree getFrames() override;
    [[nodiscard]] std::shared_ptr<Link> resolveLink(const std::wstring& text) override;
    void setInputFiles(const ElementHandle& element, const std::vector<std::wstring>& paths) override;
    // A popup engine's window closes (as its page's window.close() would close it); the window
    // the program opened stays.
    void close() override;
    // A box the playing script expects is answered with its item's response at once (nothing shows
    // it); the others get the default answer (alerts accepted, confirms and prompts dismissed).
    void AddMessageBoxResponse(long id) override { m_answers.add(id); }
    void RemoveMessageBoxResponse(long id) override { m_answers.remove(id); }
    // Empties the engine's whole cookie jar: the engine stands for a browsing run of its own, whose
    // cookies all go when it is asked to forget them.
    void clearCookies() override;
    // Binds the engine once (starting or opening its page on the calling thread) and connects its
    // tick to the document's; later calls do nothing. Throws devtools::DevToolsError when the
    // browser cannot be started.
    void setDocument(ScriptDocument* document) override;

    // --- the engine's own ---
    // The completion check (tick, inherited) is driven by the document's tick; the records
    // (getRecords) also go to the shared cache; the scripting errors (scriptErrorSignal) are the
    // owner's to turn into its error item; the request signals leave out redirect hops, which go
    // with their first request.
    [[nodiscard]] std::vector<std::wstring> getMessageBoxTexts() const override { return getMessageBoxes(); }
    // Delivers the browser's events as they arrive for the given time (the thread's message loop
    // of old), or until a browse of the page completes: the moment the page has been quiet for the
    // playing item's time, the tick's work runs within the wait. A bound engine only.
    void processEvents(std::chrono::milliseconds time);
    // Collects the garbage of the page's renderer now: the documents and scripts that navigations
    // replaced are otherwise kept until the heap next fills, megabytes within seconds for a
    // session browsing without pause. What the page still holds is untouched (only a WeakRef can
    // tell). A bound engine only; throws devtools::DevToolsError when the browser does not answer.
    void collectGarbage();
    // Trusted keyboard input of the text into the page's focused element (a tester typing).
    // Blocks.
    void insertText(const std::wstring& text);
    // The page's top frame (null before the page exists). Never blocks.
    [[nodiscard]] FrameId getTopFrameId() const;
    // Closes the engine's connection to the browser from any thread, making the call it waits on
    // fail at once; its page then goes with the connection. Empty before the engine is bound.
    [[nodiscard]] std::function<void(const std::string&)> closerForAnyThread() const;
    // The engines of the windows this page opened and that are still open.
    [[nodiscard]] std::vector<ChromiumBrowserEngine*> getPopups() const;

    static log4cpp::Category& log;

private:
    struct PopupTag { };
    // A window the page of `opener` opened; the session is attached and waiting to run.
    ChromiumBrowserEngine(PopupTag, ChromiumBrowserEngine& opener, std::shared_ptr<devtools::Session> session);

    void attach(std::shared_ptr<devtools::Session> session);
    void bindTick();
    [[nodiscard]] DevToolsPage& page() override;
    [[nodiscard]] DevToolsPage* currentPage() const override { return m_page.get(); }
    [[nodiscard]] bool mayTick() const override { return m_page != nullptr; }
    void deliverPendingEvents() override;
    void reapClosedPopups() override;
    void addScriptErrorEntry(const ScriptError& error, const std::wstring& text) override;
    void onWindowOpened(std::shared_ptr<devtools::Session> session, const std::string& url);
    void onWindowClosed(const std::string& sessionId);
    // The script's answer to a dialog of the page, else the default one. Runs inside whatever wait
    // read the event: it calls nothing of the connection.
    [[nodiscard]] devtools::DialogAnswer answerDialog(const devtools::JavaScriptDialog& dialog);
    void closePage() noexcept;

    Options m_options;
    std::shared_ptr<devtools::SharedChromium> m_shared; // where setDocument connects, when given
    std::shared_ptr<devtools::Connection> m_browser;
    std::shared_ptr<BrowserTargets> m_targets;
    std::string m_browserContextId; // ours to dispose of; empty for popups
    std::unique_ptr<DevToolsPage> m_page;
    boost::signals2::scoped_connection m_tickConnection;
    boost::signals2::scoped_connection m_popupCompleteConnection;
    std::vector<std::unique_ptr<ChromiumBrowserEngine>> m_popups;
    std::vector<std::unique_ptr<ChromiumBrowserEngine>> m_closedPopups; // destroyed on the next tick
    std::unique_ptr<EngineDownloads> m_downloads; // the page's own engine only, not its popups'
    std::unique_ptr<EngineAutomation> m_automation; // with m_page, when some origin may have the property
    MessageBoxAnswers m_answers;
};

} // namespace ostrel
