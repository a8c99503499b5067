// The browse tracking both DevTools browsers share, driven through the page callbacks it gives
// them, over a fake browser: when a browse begins, waits and completes, and what its failures leave.
#include "core/browser/BrowseTracker.h"

#include "tests/support/FakeBrowser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// One event of the page, or the browser's tick.
enum class PageStep {
    Started, // the top frame begins to load
    Loaded, // a document has loaded; the browser answers checkCompleteState with `complete`
    FramesLoading, // from now on the browser reports frames still loading
    FramesLoaded, // from now on the browser reports every frame loaded
    XhrOpened, // the page's hook lists an XMLHttpRequest as open
    XhrEnded,
    Tick,
    Reset, // the browser's resetState
    Stalled, // from now on the page has sent no data for longer than the incomplete-page time
    Interactive, // the lowest readyState of the page's frames is "interactive"
    StillLoading, // ... is "loading"
};

// A tracker wired to a fake browser, with counters on its two signals. The tracker gets no real
// page: run() plays the page's part by calling the callbacks or by changing what the fake answers.
struct Tracked {
    // The initializers depend on the member order: the tracker is given the browser, and the
    // callbacks come from the tracker.
    explicit Tracked(BrowseTracker::OpenXhrs openXhrs)
        : tracker(browser, openXhrs)
        , callbacks(tracker.pageCallbacks({}))
    {
        // Quiet at once: the rules, not the clock, are under test.
        tracker.setQuiescenceSource([] { return -1L; });
        // Minus one says the time is over, a large positive value that it is not. The flag is read
        // at each call, so the Stalled step takes effect without setting a new source. The lambda
        // holds this, so the object must stay where it was built.
        tracker.setIncompletePageSource([this] { return stalled ? -1L : 3'600'000L; });
        starts = browser.browseStartedSignal.connect([this](const auto&) { ++started; });
        completions = browser.browseCompleteSignal.connect([this](const auto&) { ++completed; });
    }
    // Steps such as FramesLoaded or Stalled tell the tracker nothing. They change an answer that
    // counts only when a later Loaded or Tick makes the tracker ask.
    void run(PageStep step)
    {
        const FrameId top { "top" };
        switch (step) {
        case PageStep::Started:
            callbacks.startedLoading(top);
            break;
        case PageStep::Loaded:
            callbacks.documentComplete(top, L"http://127.0.0.1/page");
            break;
        case PageStep::FramesLoading:
            browser.complete = false;
            break;
        case PageStep::FramesLoaded:
            browser.complete = true;
            break;
        case PageStep::XhrOpened:
            // Written straight into the context's list, as no callback is involved. The address
            // must equal the one XhrEnded passes, or the request would stay open.
            tracker.context()->getXMLHttpRequests().emplace_back(L"http://127.0.0.1/x", L"");
            break;
        case PageStep::XhrEnded:
            static_cast<void>(tracker.context()->completeXHR(L"http://127.0.0.1/x", nullptr));
            break;
        case PageStep::Tick:
            tracker.checkCompletion();
            break;
        case PageStep::Reset:
            tracker.resetState(nullptr);
            break;
        case PageStep::Stalled:
            stalled = true;
            break;
        case PageStep::Interactive:
            // The inner quotes belong to the answer: a script result arrives as JSON text, so a
            // string keeps its quotes.
            browser.evaluateAnswer = "\"interactive\"";
            break;
        case PageStep::StillLoading:
            browser.evaluateAnswer = "\"loading\"";
            break;
        }
    }

    // Must stay ahead of the tracker: members are built in this order, and the tracker takes the
    // browser in its constructor.
    FakeBrowser browser;
    BrowseTracker tracker;
    DevToolsPage::Callbacks callbacks;
    int started = 0;
    int completed = 0;
    bool stalled = false;
    // The scoped connections come last and so are destroyed first, cutting the signals before the
    // counters and the browser go away.
    boost::signals2::scoped_connection starts;
    boost::signals2::scoped_connection completions;
};

} // namespace

// A start takes the browse to WAIT_RESPONSE, a load with all frames done to WAIT_QUIESCENCE, and a
// quiet tick to COMPLETE. The incomplete-page time overrides an open request and frames stuck at
// interactive, but not a frame that is still loading.
TEST(BrowseTracker, ABrowseCompletesOnceWhenEveryFrameHasLoadedAndNoOpenXhrHoldsIt)
{
    using enum PageStep;
    using Xhrs = BrowseTracker::OpenXhrs;
    // In the row with a frame still loading, the first Loaded finds complete false, so the browse
    // stays in WAIT_RESPONSE. FramesLoaded followed by a tick does not move it either, as the page
    // is not stalled. The second Loaded finds complete true, and the tick after it completes the
    // browse, giving one start and one completion.
    const struct {
        const char* label;
        Xhrs xhrs;
        std::vector<PageStep> steps;
        // The state after the last step; the states passed through on the way are not checked.
        BrowseContext::BrowseState state;
        int started;
        // Counted over the whole run, so the second Tick of the first row would show up as 2 if a
        // finished browse completed again.
        int completed;
    } cases[] = {
        { "a page loads and falls quiet", Xhrs::DoNotHold, { Started, Loaded, Tick, Tick }, BrowseContext::COMPLETE, 1,
            1 },
        { "a load that ended before the browse began is none of its own", Xhrs::DoNotHold, { Loaded, Tick },
            BrowseContext::NEW, 0, 0 },
        { "a frame still loading holds the browse until a later document ends it", Xhrs::DoNotHold,
            { Started, FramesLoading, Loaded, Tick, FramesLoaded, Tick, Loaded, Tick }, BrowseContext::COMPLETE, 1, 1 },
        { "frames that start loading again after the quiet time hold it at the tick", Xhrs::DoNotHold,
            { Started, Loaded, FramesLoading, Tick }, BrowseContext::WAIT_QUIESCENCE, 1, 0 },
        { "a redirect's second document is the same browse", Xhrs::DoNotHold, { Started, Started, Loaded, Tick },
            BrowseContext::COMPLETE, 1, 1 },
        { "an open XMLHttpRequest holds the view's browse", Xhrs::HoldTheBrowse, { Started, XhrOpened, Loaded, Tick },
            BrowseContext::WAIT_QUIESCENCE, 1, 0 },
        { "until it ends", Xhrs::HoldTheBrowse, { Started, XhrOpened, Loaded, Tick, XhrEnded, Tick },
            BrowseContext::COMPLETE, 1, 1 },
        { "the engine's recorded XMLHttpRequests hold nothing", Xhrs::DoNotHold, { Started, XhrOpened, Loaded, Tick },
            BrowseContext::COMPLETE, 1, 1 },
        { "after a reset the next load is a browse of its own", Xhrs::DoNotHold,
            { Started, Loaded, Tick, Reset, Started, Loaded, Tick }, BrowseContext::COMPLETE, 2, 2 },
        { "frames that loaded without a document saying so go on after the incomplete-page time", Xhrs::DoNotHold,
            { Started, FramesLoading, Loaded, Tick, FramesLoaded, Tick, Stalled, Tick }, BrowseContext::COMPLETE, 1,
            1 },
        { "frames stuck at interactive complete after the incomplete-page time", Xhrs::DoNotHold,
            { Started, FramesLoading, Loaded, Interactive, Tick, Stalled, Tick }, BrowseContext::COMPLETE, 1, 1 },
        { "but not before it", Xhrs::DoNotHold, { Started, FramesLoading, Loaded, Interactive, Tick },
            BrowseContext::WAIT_RESPONSE, 1, 0 },
        { "a frame still loading holds the browse however long the page is silent", Xhrs::DoNotHold,
            { Started, FramesLoading, Loaded, StillLoading, Stalled, Tick, Tick }, BrowseContext::WAIT_RESPONSE, 1, 0 },
        // One whose end the page never reports (a keepalive request sent as the page went) would
        // hold it, and every browse after it, for ever.
        { "an open XMLHttpRequest holds the view's browse no longer than the incomplete-page time of silence",
            Xhrs::HoldTheBrowse, { Started, XhrOpened, FramesLoading, Loaded, Interactive, Stalled, Tick },
            BrowseContext::COMPLETE, 1, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A new tracker for each row, so no state, open request or count carries over.
        Tracked tracked(c.xhrs);
        for (const PageStep step : c.steps)
            tracked.run(step);
        EXPECT_EQ(tracked.tracker.context()->getState(), c.state);
        EXPECT_EQ(tracked.started, c.started);
        EXPECT_EQ(tracked.completed, c.completed);
    }
}

// The context keeps one error code. An aborted load of the same address leaves an earlier HTTP
// status in place, while a failure of another address replaces it.
TEST(BrowseTracker, AFailedDocumentMarksTheBrowseAndChromiumsOwnErrorPageKeepsTheHttpStatus)
{
    const struct {
        const char* label;
        // Reported in this order; the code is the one left after the last. In the third row 404
        // survives net::ERR_ABORTED, in the fourth the other document's 0 takes its place.
        std::vector<NetworkCapture::DocumentFailure> failures;
        std::uint32_t code;
    } cases[] = {
        { "an HTTP status", { { {}, L"http://127.0.0.1/missing", 404, L"" } }, 404 },
        { "a refused connection", { { {}, L"http://127.0.0.1:9/", 0, L"net::ERR_CONNECTION_REFUSED" } }, 0 },
        { "the error page abandoned after the status",
            { { {}, L"http://127.0.0.1/missing", 404, L"" },
                { {}, L"http://127.0.0.1/missing", 0, L"net::ERR_ABORTED" } },
            404 },
        { "another document failing after it",
            { { {}, L"http://127.0.0.1/missing", 404, L"" }, { {}, L"http://127.0.0.1/other", 0, L"net::ERR_FAILED" } },
            0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Tracked tracked(BrowseTracker::OpenXhrs::DoNotHold);
        // No Started step comes first: the failure report alone has to set the flag.
        for (const auto& failure : c.failures)
            tracked.callbacks.documentFailed(failure);
        // Expected in the rows with code 0 too, so a zero code does not mean that nothing failed.
        // The flag has to be asked.
        EXPECT_TRUE(tracked.tracker.context()->getErrorFlag());
        EXPECT_EQ(tracked.tracker.context()->getErrorCode(), c.code);
    }
}

// The popup takes over the opener's state and its quiet-time source, but keeps a context of its
// own.
TEST(BrowseTracker, APopupGoesOnFromItsOpenersBrowseAndWaitsAsLongAsItsOpener)
{
    Tracked opener(BrowseTracker::OpenXhrs::DoNotHold);
    opener.run(PageStep::Started);
    // A value unlike the -1 every Tracked starts with, so that reading 1234 from the popup proves
    // the source came from the opener.
    opener.tracker.setQuiescenceSource([] { return 1234L; });
    Tracked popup(BrowseTracker::OpenXhrs::DoNotHold);
    // The popup has seen no Started step, so the WAIT_RESPONSE checked next can only come from the
    // opener.
    popup.tracker.followOpener(opener.tracker);
    EXPECT_EQ(popup.tracker.context()->getState(), BrowseContext::WAIT_RESPONSE);
    ASSERT_TRUE(popup.tracker.getQuiescenceSource());
    EXPECT_EQ(popup.tracker.getQuiescenceSource()(), 1234L);
    // Different contexts: the popup starts from the opener's state without sharing the object that
    // holds it.
    EXPECT_NE(popup.tracker.context(), opener.tracker.context());
}
