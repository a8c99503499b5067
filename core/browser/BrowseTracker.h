#pragma once
// Follows the browses of one Chromium page to "complete and quiet" for the Browser that drives the
// page over DevTools (the off-screen engine, the embedded view), so that both decide alike: a
// browse begins with navigate or with any document of the page starting to load, waits for every
// frame to load, then for the playing item's quiet time without network activity (checked on each
// tick of the browser), and ends with the browser's browseCompleteSignal. It holds the browser's
// one browse context and counts the page's requests since the browse began.
//
// The browser feeds it the page's events (pageCallbacks) and its tick, and keeps the rest: its
// widget or thread, its guards around calls into the page, its popups. Used on the browser's
// thread only; no Qt.

#include "core/browser/BrowseContext.h"
#include "core/browser/BrowserHandles.h"
#include "core/browser/DevToolsPage.h"
#include "core/browser/NetworkCapture.h"
#include "base/MsTimer.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace log4cpp {
class Category;
}

namespace ostrel {

class Browser;

class BrowseTracker {
public:
    // The quiet time the playing item asks for, in ms.
    using QuiescenceSource = std::function<long()>;
    static constexpr long DEFAULT_QUIESCENCE_MS = 500; // without a source
    // A page that stops sending data while some frame never finishes loading (a request that
    // hangs, a frame that streams) is taken as loaded after this long without network data: when
    // every frame has loaded after all, or when none is still below "interactive".
    static constexpr std::wstring_view INCOMPLETE_PAGE_TIME = L"Incomplete Page Quiescence Time"; // ms
    static constexpr int INCOMPLETE_PAGE_TIME_DEFAULT = 3500;

    // Whether the XMLHttpRequests the browse context lists as open hold the browse however quiet
    // the network is: only for a browser whose page hook reports each one's end (the view); the
    // off-screen engine lists them only while recording, from the network, which may never tell.
    enum class OpenXhrs { HoldTheBrowse, DoNotHold };

    // What the browser adds to the page's events; each may be empty.
    struct BrowserEvents {
        // A frame's document loaded; runs before the tracker hears of it (a new document's hooks
        // go in first).
        std::function<void(const FrameId& frame)> documentLoaded;
        std::function<void(const ScriptError& error)> scriptError;
        std::function<void(const NetworkCapture::CapturedRequest&)> requestStarted;
        std::function<void(const NetworkCapture::CapturedRequest&)> requestFinished;
    };

    // The browse context is made at once, for `browser` (which owns the tracker).
    BrowseTracker(Browser& browser, OpenXhrs openXhrs);
    BrowseTracker(const BrowseTracker&) = delete;
    BrowseTracker& operator=(const BrowseTracker&) = delete;
    // The context, which others may hold on to, forgets its browser.
    ~BrowseTracker();

    [[nodiscard]] const std::shared_ptr<BrowseContext>& context() const { return m_context; }
    void setQuiescenceSource(QuiescenceSource source) { m_quiescenceSource = std::move(source); }
    [[nodiscard]] const QuiescenceSource& getQuiescenceSource() const { return m_quiescenceSource; }
    // Without a source, the incomplete-page time is the preference of the browser's document, read
    // at the first tick that needs it and kept.
    void setIncompletePageSource(QuiescenceSource source) { m_incompletePageSource = std::move(source); }
    // Runs just before a browse is reported complete (the view puts its recording hooks in then).
    void setBeforeCompletion(std::function<void()> hook) { m_beforeCompletion = std::move(hook); }
    // The browse of another window that holds this one's completion while it is under way (a page
    // of one window may be driving another), or null; asked once this browse is quiet.
    using CompletionHold = std::function<const BrowseContext*()>;
    void setCompletionHold(CompletionHold hold) { m_completionHold = std::move(hold); }
    // A browse under way that is not yet quiet for long enough (what holds the other windows).
    [[nodiscard]] bool isBusy() const;

    // The callbacks for the browser's DevToolsPage: the tracker's own, and the browser's events.
    [[nodiscard]] DevToolsPage::Callbacks pageCallbacks(BrowserEvents events);
    // A popup's browse goes on from where its opener's stood when the page opened it.
    void followOpener(const BrowseTracker& opener);

    // --- what the browser's operations do ---
    // Begins a browse of the request, then starts its navigation on the page. Throws what
    // DevToolsPage::navigate throws.
    void navigate(DevToolsPage& page, const NavigationRequest& request);
    // Forgets the browse: a new one begins with the next navigation; requests are counted from
    // here. `page` is null while the browser has none.
    void resetState(DevToolsPage* page);
    // The page's requests since resetState.
    [[nodiscard]] PageRequestCounts requestCounts(DevToolsPage& page) const;
    // Whether the page has loaded in every frame; true (with an error in the log) without a page,
    // so that nothing waits on a browser that never opened one.
    [[nodiscard]] static bool isPageComplete(DevToolsPage* page);

    // --- the tick ---
    // Completes a browse that has been quiet for long enough in a page that has loaded.
    void checkCompletion();
    // The quiet moment: how long until the browse waiting for a quiet page has been quiet for the
    // playing item's time, if nothing happens meanwhile. A browser that wakes then and runs the
    // tick completes the browse at that moment instead of on its next tick; the tick still decides.
    // Empty when the browse waits for nothing of the kind (another state, or quiet for long enough
    // already and held by something else, which the regular tick follows).
    [[nodiscard]] std::optional<std::chrono::milliseconds> untilQuiet() const;

    static log4cpp::Category& log;

private:
    void onStartedLoading(const FrameId& frame);
    void onDocumentComplete(const std::wstring& url);
    void onDocumentFailed(const NetworkCapture::DocumentFailure& failure);
    [[nodiscard]] bool hasOpenXhr() const;
    [[nodiscard]] long requiredQuietMs() const;
    [[nodiscard]] long incompletePageMs();
    // A browse still loading after the incomplete-page time without network data goes on to its
    // quiet wait as the rules above say.
    void forceQuietWhenStalled();
    // The lowest readyState of the page's frames ("complete" when none can be read).
    [[nodiscard]] std::wstring lowestReadyState();
    // Quiet for longer than the playing item asks, and no XMLHttpRequest holding the browse.
    [[nodiscard]] bool isQuietEnough(long quietMs) const;

    Browser& m_browser;
    OpenXhrs m_openXhrs;
    std::shared_ptr<BrowseContext> m_context;
    QuiescenceSource m_quiescenceSource;
    std::function<void()> m_beforeCompletion;
    CompletionHold m_completionHold;
    QuiescenceSource m_incompletePageSource;
    std::optional<long> m_incompletePageMs;
    bool m_stalledPage = false; // forced to its quiet wait with frames still loading
    MsTimer m_timer; // since the browse began
    MsTimer m_sinceActivity; // since the page last sent data or began or ended a document
    bool m_navigationStarted = false; // a frame began loading since the last navigate
    std::size_t m_firstRequestOfBrowse = 0; // the number of the page's first request since resetState
    NetworkCapture::DocumentFailure m_lastFailure;
};

} // namespace ostrel
