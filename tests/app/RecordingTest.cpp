/*
 * Feeds browse signals to a document that is recording and checks the script items that come out.
 * In request mode a new browse puts a placeholder into the current step; its completion, once
 * confirmed by an engine tick or forced, replaces the placeholder with a Request and its
 * parameters or sub-requests. In navigation mode the clicked element is recorded as a Navigation
 * instead. The last tests need no recording: they compare form states and build requests straight
 * from recorded data. Record filters and exchange records are kept in static state that outlives a
 * test, which is why some tests reset them first.
 */
#include "app/browserhost/Recording.h"
#include "app/browserhost/FormChanges.h"
#include "app/browserhost/LoadedFormStates.h"
#include "app/browserhost/LoadingRequestHandler.h"
#include "app/tree/HandlerFactory.h"
#include "app/tree/HandlerHost.h"
#include "app/tree/MemoryTreeCtrl.h"
#include "app/browserhost/RecordFilters.h"
#include "app/browserhost/RecordingRequest.h"
#include "app/items/checks/Timer.h"
#include "app/items/http/FormPartItem.h"
#include "app/items/http/Parameter.h"
#include "app/items/http/Request.h"
#include "app/shell/OstrelDoc.h"
#include "core/browser/BrowseContext.h"
#include "core/browser/BrowseEvent.h"
#include "core/browser/FormPopulator.h"
#include "core/browser/FormValue.h"
#include "core/browser/Navigation.h"
#include "core/browser/RequestInfo.h"
#include "core/engine/ScriptEngine.h"
#include "core/engine/Step.h"

#include "tests/support/FakeBrowse.h"
#include "tests/support/FakeBrowser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace ostrel {
namespace {

// Collects direct children only, in script order. The pointers stay owned by the parent and dangle
// once the item is removed, so the tests ask again after each step that may replace items.
template <typename T> std::vector<T*> childrenOf(const ScriptItem& parent)
{
    std::vector<T*> found;
    for (const auto& child : parent.getSubItems())
        if (auto* typed = dynamic_cast<T*>(child.get()))
            found.push_back(typed);
    return found;
}

// A browser whose page cannot be read once `broken` is set (a failure that is no GenericException).
class BreakingBrowser : public test::FakeBrowser {
public:
    bool broken = false;
    // Until the page is broken this reports an empty frame tree, so a capture of form states
    // succeeds and finds no forms.
    FrameTree getFrames() override
    {
        if (broken)
            throw std::runtime_error("page went away");
        return {};
    }
};

// A document recording into its one step, with a browser that is only a fake and a clock moved by
// hand, so that the 300 ms confirmation needs no waiting.
struct Recorder {
    // Declared before the document, which gets a pointer to it: members are built in this order
    // and destroyed in reverse, so the preferences outlive the document.
    test::FakePreferences preferences;
    COstrelDoc doc { &preferences };
    BreakingBrowser browser;
    std::shared_ptr<test::FakeClock> clock = std::make_shared<test::FakeClock>();
    Step* step = nullptr;

    Recorder()
    {
        // The filters are held in static state, so whatever an earlier test left there has to go
        // before this recording starts.
        RecordFilters::invalidate();
        // The root owns the new step; the raw pointer kept here is only for looking at what gets
        // recorded under it.
        step = static_cast<Step*>(doc.getRoot().addItem(std::make_unique<Step>(&doc, L"Step 1")));
        doc.setCurrentStep(step);
        doc.setPrimaryBrowser(&browser);
        doc.getEngine().setClock(clock);
        doc.getEngine().getCurrentState().record();
    }
    // The destructor's body runs before any member is destroyed, so recording ends while the
    // document, browser and clock still exist.
    ~Recorder() { doc.getEngine().getCurrentState().stop(); }

    // Only builds the context of a browse, with its first navigation already pushed; nothing is
    // recorded until the context is passed to start().
    std::shared_ptr<BrowseContext> browse(
        const std::wstring& url, std::string postData = {}, std::wstring headers = {}, std::wstring referer = {})
    {
        auto context = std::make_shared<BrowseContext>(&browser, &preferences);
        // The navigation takes its own copy of the post data here, before the original is moved
        // into the context at the end.
        BrowserNavigation navigation(url, L"", postData);
        navigation.setReferer(std::move(referer));
        context->setInitialNavigation(navigation);
        context->push(navigation);
        context->setHeaders(std::move(headers));
        context->setPostData(std::move(postData));
        return context;
    }
    void start(const std::shared_ptr<BrowseContext>& context) { doc.newBrowseSignal(context); }
    void complete(const std::shared_ptr<BrowseContext>& context) { doc.navigationCompleteSignal(context); }
    // The clock moves first and the engine ticks once afterwards, so the engine sees the whole
    // jump at once. Time passed without a tick confirms nothing.
    void tickAfter(long ms)
    {
        clock->advance(ms);
        doc.getEngine().tick();
    }
    [[nodiscard]] std::vector<Request*> requests() const { return childrenOf<Request>(*step); }
    [[nodiscard]] std::vector<RecordingRequest*> placeholders() const { return childrenOf<RecordingRequest>(*step); }
};

TEST(Recording, BrowseBecomesRequestOnceCompletionHoldsFor300Ms)
{
    Recorder r;
    ASSERT_TRUE(r.doc.getEngine().isRecording());
    const auto context = r.browse(L"http://127.0.0.1:1/search?q=a%20b&x", "item=pen&count=2",
        L"Cookie: sid=secret\r\nContent-Type: application/x-www-form-urlencoded\r\n", L"http://127.0.0.1:1/");
    r.start(context);
    ASSERT_EQ(r.placeholders().size(), 1u);
    EXPECT_EQ(r.placeholders()[0]->getUrl(), L"http://127.0.0.1:1/search?q=a%20b&x");
    // A second browse while the placeholder waits records nothing more.
    r.start(r.browse(L"http://127.0.0.1:1/other"));
    EXPECT_EQ(r.placeholders().size(), 1u);

    // Counted from this completion, the second one comes at 200 ms. The ticks at 300 and 400 are
    // only 100 and 200 ms after it and confirm nothing; the tick at 600 is 400 ms after it and
    // does.
    r.complete(context);
    r.tickAfter(200);
    r.complete(context); // a second completion 100 ms later restarts the confirmation
    r.tickAfter(100);
    r.tickAfter(100);
    EXPECT_TRUE(r.requests().empty()) << "confirmed before 300 ms had passed since the last completion";
    r.tickAfter(200);
    ASSERT_EQ(r.requests().size(), 1u);
    EXPECT_TRUE(r.placeholders().empty());
    const Request& request = *r.requests()[0];
    EXPECT_EQ(request.getHost(Request::Substitute::No), L"127.0.0.1:1");
    EXPECT_EQ(request.getPath(Request::Substitute::No), L"/search");
    // The raw headers hold no Referer, so this one comes from the navigation. The Cookie line is
    // dropped.
    EXPECT_EQ(request.getHeaders(), L"Referer: http://127.0.0.1:1/\nContent-Type: application/x-www-form-urlencoded");
    struct Expected {
        std::wstring name, value;
        bool sendEquals;
        std::int32_t method;
    };
    // Query parameters come first, then those of the body. Values are decoded, so a%20b reads as
    // "a b". The bare x has no equals sign, and that is remembered so that a replay can send x and
    // not x=.
    const Expected expected[]
        = { { L"q", L"a b", true, Request::METHOD_GET }, { L"x", L"", false, Request::METHOD_GET },
              { L"item", L"pen", true, Request::METHOD_POST }, { L"count", L"2", true, Request::METHOD_POST } };
    const auto parameters = childrenOf<Parameter>(request);
    ASSERT_EQ(parameters.size(), std::size(expected));
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(parameters[i]->getName(), expected[i].name);
        EXPECT_EQ(parameters[i]->getValue(), expected[i].value);
        EXPECT_EQ(parameters[i]->isSendEquals(), expected[i].sendEquals);
        EXPECT_EQ(parameters[i]->getMethod(), expected[i].method);
    }
    EXPECT_EQ(r.doc.getEngine().getPlayMode(), ScriptEngine::PLAY_STEP);
}

TEST(Recording, SubRequestsForOtherNavigationsRedirectsAndXhrs)
{
    Recorder r;
    const std::wstring url = L"http://127.0.0.1:1/submit";
    // One browse gathers every source of sub-requests: a navigation in a named frame, an
    // XMLHttpRequest and the redirect of a network exchange.
    const auto context = r.browse(url, "a=1");
    r.start(context);
    context->push(BrowserNavigation(L"http://127.0.0.1:1/frame.html", L"left"));
    context->getXMLHttpRequests().push_back(BrowserNavigation(L"http://127.0.0.1:1/api?n=1", L""));
    auto exchange = std::make_shared<RequestInfo>();
    exchange->url = url;
    exchange->requestHeaders = L"Cookie: sid=1\r\nAuthorization: Basic eDp5\r\nreferer: http://127.0.0.1:1/login\r\n"
                               L"user-agent: UA/1\r\naccept-language: nb\r\n"; // HTTP/2 names
    exchange->redirects = { L"http://127.0.0.1:1/done" };
    context->getRequests()->push_back(exchange);
    // Copied from the first exchange, so only the cache flag and the redirect target differ. An
    // exchange answered from the cache must add no redirect, and /stale is absent from the
    // expected rows.
    auto cached = std::make_shared<RequestInfo>(*exchange);
    cached->fromCache = true;
    cached->redirects = { L"http://127.0.0.1:1/stale" };
    context->getRequests()->push_back(cached);
    context->setForcedCompletion(true);
    r.complete(context); // forced: confirmed at once
    ASSERT_EQ(r.requests().size(), 1u);
    const auto subRequests = childrenOf<Request>(*r.requests()[0]);
    struct Expected {
        std::wstring path;
        std::int32_t mode;
        std::wstring headers;
    };
    // The order goes by kind, not by arrival: the XMLHttpRequest was added before the exchange
    // with the redirect but comes last. The redirect takes its Referer from the exchange, without
    // the cookie and authorization lines.
    const Expected expected[] = { { L"/frame.html", Request::MODE_WINDOW, L"" },
        { L"/done", Request::MODE_REDIRECT, L"Referer: http://127.0.0.1:1/login" },
        { L"/api", Request::MODE_XHR, L"" } };
    ASSERT_EQ(subRequests.size(), std::size(expected));
    for (std::size_t i = 0; i < subRequests.size(); ++i) {
        SCOPED_TRACE(expected[i].path);
        // Sub-requests are recorded switched off.
        EXPECT_FALSE(subRequests[i]->isActive());
        EXPECT_EQ(subRequests[i]->getPath(Request::Substitute::No), expected[i].path);
        EXPECT_EQ(subRequests[i]->getExecutionMode(), expected[i].mode);
        EXPECT_EQ(subRequests[i]->getHeaders(), expected[i].headers);
    }
    // The script's default headers come from the first exchange, whatever case its names had.
    EXPECT_EQ(r.doc.getRoot().getDefaultHeaders(), L"User-Agent: UA/1\r\nAccept-Language: nb\r\n");
}

TEST(Recording, EditedRecordFiltersApplyToTheNextBrowse)
{
    Recorder r;
    // Tells whether the browse got a placeholder, then forces completion so that the placeholder
    // becomes a request and the next case starts without one. For a filtered address there is no
    // placeholder, and completing the browse must add nothing.
    const auto record = [&](const std::wstring& url) {
        const auto context = r.browse(url);
        r.start(context);
        const bool recorded = !r.placeholders().empty();
        context->setForcedCompletion(true);
        r.complete(context);
        return recorded;
    };
    struct Case {
        std::wstring filters;
        std::wstring url;
        bool recorded;
    };
    // Pieces are separated by U+0001 and each is searched for in the address. The first piece is
    // tied to the end, so logo.gif matches and logo.gif?v=2 does not. An empty preference filters
    // nothing.
    const Case cases[] = {
        { L"\\.gif$\x0001/ads/", L"http://h/img/logo.gif", false },
        { L"\\.gif$\x0001/ads/", L"http://h/x/ads/banner.html", false }, // a search, not a whole match
        { L"\\.gif$\x0001/ads/", L"http://h/logo.gif?v=2", true },
        { L"/other/", L"http://h/x/ads/banner.html", true }, // edited: the old pieces no longer apply
        { L"/other/", L"http://h/other/page", false }, { L"", L"http://h/other/page", true },
        { L"(unclosed\x0001page", L"http://h/other/page", false }, // a broken piece is skipped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // Only the preference changes here, with no call to invalidate(), so the next browse has
        // to notice the new text by itself.
        r.preferences.strings[std::wstring(RecordFilters::PREFERENCE)] = c.filters;
        const std::size_t before = r.requests().size();
        EXPECT_EQ(record(c.url), c.recorded);
        EXPECT_EQ(r.requests().size(), before + (c.recorded ? 1 : 0));
    }
}

TEST(Recording, QuiescenceFollowsTheLongestInterruptedPause)
{
    struct Case {
        long current, observed, adjusted;
    };
    // The rows fit observed plus 200, held to at most 3000 and never below the current value: 1000
    // gives 1200, 2900 gives 3000 instead of 3100, and 1000 leaves a current 1500 alone. The last
    // two rows sit on the edge, where 300 gives just the 500 already set and 301 gives 501.
    const Case cases[] = { { 500, 2900, 3000 }, { 500, 1000, 1200 }, { 1500, 1000, 1500 }, { 500, -1, 500 },
        { 500, 300, 500 }, { 500, 301, 501 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.observed);
        EXPECT_EQ(Recording::adjustedQuiescenceMs(c.current, c.observed), c.adjusted);
    }
}

TEST(Recording, XhrAfterLoadIsTopLevelUntilItsResponseCompletesIt)
{
    Recorder r;
    const auto loading = r.browse(L"http://127.0.0.1:1/page");
    r.doc.xhrRequestSignal(loading, L"http://127.0.0.1:1/during-load");
    EXPECT_TRUE(r.requests().empty()) << "an XMLHttpRequest made while a page loads is no top-level request";

    // Unlike the context above, this one has no navigation pushed, so no page is loading in it and
    // its XMLHttpRequest counts as a request of its own.
    const auto quiet = std::make_shared<BrowseContext>(&r.browser, &r.preferences);
    r.doc.xhrRequestSignal(quiet, L"http://127.0.0.1:1/api/save");
    ASSERT_EQ(r.requests().size(), 1u);
    // The reference stays usable across the response because the same item is completed in place,
    // unlike a placeholder, which is replaced.
    Request& xhr = *r.requests()[0];
    EXPECT_EQ(xhr.getRecordState(), Playable::RECORD_IN_PROGRESS);
    EXPECT_EQ(xhr.getExecutionMode(), Request::MODE_XHR);
    auto record = std::make_shared<RequestInfo>();
    record->url = L"http://127.0.0.1:1/api/save";
    // The body makes the request a POST and yields two parameters; the plus sign in form data is
    // decoded to a space.
    const std::string body = "name=a+b&id=7";
    record->postData.assign(body.begin(), body.end());
    r.doc.xhrResponseSignal(quiet, record, L"http://127.0.0.1:1/api/save");
    EXPECT_EQ(xhr.getRecordState(), Playable::RECORD_COMPLETE);
    EXPECT_EQ(xhr.getPath(Request::Substitute::No), L"/api/save");
    EXPECT_EQ(xhr.getMethodName(), L"POST");
    ASSERT_EQ(childrenOf<Parameter>(xhr).size(), 2u);
    EXPECT_EQ(childrenOf<Parameter>(xhr)[0]->getValue(), L"a b");

    // Switched off by the preference: nothing is recorded.
    r.preferences.ints[std::wstring(Recording::RECORD_XHR)] = 0;
    // The preference was switched off while recording was already running, so it has to be read
    // for each request and not once at the start.
    r.doc.xhrRequestSignal(quiet, L"http://127.0.0.1:1/api/other");
    EXPECT_EQ(r.requests().size(), 1u);
}

TEST(Recording, UnansweredXhrLeavesTheScriptAtTheNextBrowse)
{
    Recorder r;
    RequestInfo::clearCache();
    const auto quiet = std::make_shared<BrowseContext>(&r.browser, &r.preferences);
    r.doc.xhrRequestSignal(quiet, L"http://127.0.0.1:1/api/never-answered");
    ASSERT_EQ(r.requests().size(), 1u);
    // The item is still in progress at this point. The new browse takes it out of the script, so
    // only the placeholder of that browse is left.
    r.start(r.browse(L"http://127.0.0.1:1/next"));
    EXPECT_TRUE(r.requests().empty());
    EXPECT_EQ(r.placeholders().size(), 1u);
}

TEST(Recording, NavigationModeRecordsTheClickedElement)
{
    Recorder r;
    // True selects navigation mode, where the element that caused the browse is recorded; false,
    // as in the tests above, selects request mode.
    r.doc.record().setRecordMode(true);
    const auto context = r.browse(L"http://127.0.0.1:1/next");
    auto event = std::make_shared<BrowseEvent>();
    event->tag = L"A";
    event->innerText = L"Next page";
    event->elementIndex = 1;
    context->setEvent(event);
    r.start(context);
    r.start(context); // the same event again records nothing more
    ASSERT_EQ(childrenOf<Navigation>(*r.step).size(), 1u);
    context->setForcedCompletion(true);
    r.complete(context);
    const Navigation& navigation = *childrenOf<Navigation>(*r.step)[0];
    // The event has neither id nor name, so the element's text identifies it. In the passive test
    // further down the event has an id, and that is used.
    EXPECT_EQ(navigation.getValue(), L"Next page");
    EXPECT_EQ(navigation.getIndex(), 1);
    EXPECT_TRUE(r.placeholders().empty());
    EXPECT_TRUE(r.requests().empty());
}

TEST(Recording, FailureWhileRecordingANavigationStaysInsideTheHandler)
{
    Recorder r;
    r.doc.record().setRecordMode(true);
    // Has to run before the page breaks, so that there is a loaded state to compare the page with
    // when the browse is recorded.
    r.doc.browsers().getLoadedFormStates().capture(&r.doc, r.browser); // the page loaded (no forms)
    r.browser.broken = true;
    const auto context = r.browse(L"http://127.0.0.1:1/next");
    auto event = std::make_shared<BrowseEvent>();
    event->tag = L"A";
    event->innerText = L"Next";
    context->setEvent(event);
    // The exception is not one of the program's own type, so a handler that caught only
    // GenericException would let it through to the signal's sender.
    EXPECT_NO_THROW(r.start(context));
    EXPECT_TRUE(childrenOf<Navigation>(*r.step).empty());
    EXPECT_TRUE(r.doc.getEngine().isRecording());
    // Recording goes on with the next browse.
    r.browser.broken = false;
    // The same context and event are used again. The failed attempt must not count as recorded, or
    // this call would be dropped as a repeat, the way a second signal for one event is in the test
    // above.
    r.start(context);
    EXPECT_EQ(childrenOf<Navigation>(*r.step).size(), 1u);
}

TEST(Recording, PassiveNavigationIsRecordedOnceTheNetworkIsQuiet)
{
    struct Case {
        std::wstring tag;
        bool keysHeld;
        bool recorded;
    };
    const Case cases[] = {
        { L"DIV", false, true },
        { L"SELECT", false, false }, // a drop-down click changes nothing by itself
        { L"SELECT", true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.tag) + (c.keysHeld ? " with Ctrl+Alt" : ""));
        Recorder r;
        r.doc.record().setRecordMode(true);
        // Replaces the real keyboard, so that the result does not depend on keys held while the
        // tests run.
        r.doc.record().setKeyboardQuery([&] { return c.keysHeld; });
        const auto context = std::make_shared<BrowseContext>(&r.browser, &r.preferences);
        auto event = std::make_shared<BrowseEvent>();
        event->tag = c.tag;
        event->id = L"menu";
        event->elementIndex = 0;
        context->setEvent(event);
        r.doc.passiveNavigationSignal(context);
        // The limit must be exceeded, not just reached: at exactly the timeout nothing is
        // recorded, and the tick 1 ms later is the one that counts.
        r.tickAfter(Recording::PASSIVE_TIMEOUT_DEFAULT); // not more than the timeout yet
        EXPECT_TRUE(childrenOf<Navigation>(*r.step).empty());
        // The network must have been quiet for half a second as well: real time.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // The quiet time of the network is not measured by the fake clock, so the test has to wait
        // for real. The deadline turns a network that never gets quiet into a failed check instead
        // of an endless loop.
        while (RequestInfo::quiescenceTimeMs() <= 500 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        r.tickAfter(1);
        const auto navigations = childrenOf<Navigation>(*r.step);
        ASSERT_EQ(navigations.size(), c.recorded ? 1u : 0u);
        if (c.recorded) {
            EXPECT_TRUE(navigations[0]->getIsPassive());
            EXPECT_EQ(navigations[0]->getValue(), L"menu");
        }
    }
    // Not in request mode, and not while the preference is off.
    Recorder r;
    // Turned on explicitly, so that a switched-off preference cannot be what keeps the step empty.
    r.preferences.ints[std::wstring(Recording::RECORD_PASSIVE)] = 1;
    r.doc.passiveNavigationSignal(std::make_shared<BrowseContext>(&r.browser, &r.preferences));
    r.tickAfter(10000);
    EXPECT_TRUE(r.step->getSubItems().empty());
}

TEST(LoadingRequestHandler, LabelFollowsTheBrowseAndCancelRemovesEveryPlaceholder)
{
    Recorder r;
    const auto context = r.browse(L"http://127.0.0.1:1/frames");
    r.start(context);
    ASSERT_EQ(r.placeholders().size(), 1u);
    RecordingRequest& placeholder = *r.placeholders()[0];
    DefaultHandlerHost host;
    HandlerFactory factory(r.doc, nullptr, host);
    {
        // The block ends the handler's life before the placeholder it was made for is removed from
        // the script below.
        const std::unique_ptr<ItemHandler> handler = factory.createHandler(placeholder);
        ASSERT_NE(handler, nullptr);
        EXPECT_EQ(handler->getTextColor(), ItemHandler::RECORDING_RED);
        EXPECT_EQ(handler->getLabel(), L"http://127.0.0.1:1/frames");
        // The count in the label is the number of navigations in the browse: the first one and
        // this frame make 2. Once completion is signalled, the label shows waiting until the 300
        // ms have confirmed it.
        context->push(BrowserNavigation(L"http://127.0.0.1:1/frame/left", L"left"));
        r.doc.documentCompleteSignal(context);
        EXPECT_EQ(handler->getLabel(), L"http://127.0.0.1:1/frames (2)");
        r.complete(context);
        EXPECT_EQ(handler->getLabel(), L"http://127.0.0.1:1/frames (Waiting...)");
        MemoryTreeCtrl tree;
        // Deleting through the tree is refused while the placeholder waits, and the item stays in
        // the step; removing it takes the call after this block.
        EXPECT_FALSE(handler->deleteItem(tree, false));
        EXPECT_EQ(r.placeholders().size(), 1u);
    }
    // This destroys the placeholders, so the reference taken above must not be used from here on.
    removeRecordingRequests(r.doc);
    EXPECT_TRUE(r.placeholders().empty());
    r.tickAfter(1000); // the pending completion finds no placeholder: nothing is recorded
    EXPECT_TRUE(r.requests().empty());
}

// A recorded "javascript:" browse that never reports completion is completed two seconds on,
// but not while the page's message box is open: it waits for the answer.
TEST(LoadingRequestHandler, AJavascriptBrowseCompletesLateUnlessAMessageBoxIsOpen)
{
    Recorder r;
    const auto context = r.browse(L"javascript:void(0)");
    r.start(context);
    ASSERT_EQ(r.placeholders().size(), 1u);
    DefaultHandlerHost host;
    HandlerFactory factory(r.doc, nullptr, host);
    const std::unique_ptr<ItemHandler> handler = factory.createHandler(*r.placeholders()[0]);
    ASSERT_NE(handler, nullptr);
    r.browser.showingMessageBox = true;
    // The delay before a late completion runs on real time, which moving the fake clock would not
    // shorten. The extra 100 ms put the test clearly past it, so the open message box is the only
    // thing left to hold completion back.
    std::this_thread::sleep_for(std::chrono::milliseconds(LoadingRequestHandler::JAVASCRIPT_COMPLETION_MS + 100));
    for (int tick = 0; tick < 3; ++tick) {
        // Two different ticks: the document's signal gives the late completion its chance, and the
        // engine tick after it, 400 ms on, would confirm it. Several rounds make sure that a
        // completion made in an early one would show up as a request.
        r.doc.tickSignal();
        r.tickAfter(400);
    }
    EXPECT_TRUE(r.requests().empty()) << "completed while the message box was open";
    r.browser.showingMessageBox = false;
    r.doc.tickSignal();
    r.tickAfter(400); // the confirmation of the completion
    EXPECT_EQ(r.requests().size(), 1u);
}

// Forms as a page reports them: name and (field name, value, autocomplete off) rows.
struct FormRow {
    std::wstring name;
    std::wstring value;
    bool autocompleteOff = false;
};
// Builds one form state the way a page capture would, with the fields in the order of the rows.
// The caller owns the result, and the document may be null.
std::unique_ptr<FormPopulator> form(ScriptDocument* doc, const std::wstring& name, int index, std::vector<FormRow> rows)
{
    auto populator = std::make_unique<FormPopulator>(doc);
    populator->setFormName(name);
    populator->setFormIndex(index);
    for (const FormRow& row : rows)
        populator->addItem(std::make_unique<FormValue>(doc, row.name, row.value, row.autocompleteOff));
    return populator;
}

TEST(FormChanges, EachChangedFormKeepsOnlyItsOwnChangedFields)
{
    // No document is needed: the comparison works on the form states alone, and the populators it
    // returns are built with the same null pointer.
    ScriptDocument* doc = nullptr;
    FormStates loaded;
    loaded.push_back(form(doc, L"login", 0, { { L"user", L"" }, { L"city", L"", true }, { L"keep", L"same" } }));
    loaded.push_back(form(doc, L"search", 1, { { L"q", L"" }, { L"where", L"", true }, { L"agree", L"" } }));
    loaded.push_back(form(doc, L"untouched", 2, { { L"x", L"1" } }));
    FormStates current;
    current.push_back(
        form(doc, L"login", 0, { { L"user", L"ann" }, { L"city", L"Oslo", true }, { L"keep", L"same" } }));
    current.push_back(
        form(doc, L"search", 1, { { L"q", L"pens" }, { L"where", L"Bergen", true }, { L"agree", L"on" } }));
    current.push_back(form(doc, L"untouched", 2, { { L"x", L"1" } }));
    // The event is the click on the checkbox "agree". That field does change, from empty to "on",
    // but it is the clicked element itself, so it is left out of the changed fields of its form.
    BrowseEvent click;
    click.tag = L"INPUT";
    click.type = L"CheckBox";
    click.name = L"agree";

    const std::vector<ChangedForm> changed = findChangedForms(doc, loaded, current, &click);
    // The third form has no changed field and yields nothing. Within the others, "keep" has the
    // same value in both states and is left out.
    ASSERT_EQ(changed.size(), 2u);
    struct Expected {
        std::wstring form;
        std::vector<std::wstring> names;
    };
    // Autocomplete-off fields come last in their own form's populator, never in another's.
    const Expected expected[] = { { L"login", { L"user", L"city" } }, { L"search", { L"q", L"where" } } };
    // Both forms contain a changed field with autocomplete off, so the flag is set for each. Only
    // the last value is checked for keeping focus and sending events, and here that is the
    // autocomplete-off field.
    for (std::size_t i = 0; i < changed.size(); ++i) {
        SCOPED_TRACE(expected[i].form);
        EXPECT_EQ(changed[i].populator->getFormName(), expected[i].form);
        EXPECT_TRUE(changed[i].autocompleteOff);
        const auto values = changed[i].populator->getFormValues();
        std::vector<std::wstring> names;
        for (const FormValue* value : values)
            names.push_back(value->getName());
        EXPECT_EQ(names, expected[i].names);
        EXPECT_TRUE(values.back()->getRetainFocus());
        EXPECT_TRUE(values.back()->getSendEvents());
    }
}

TEST(FormChanges, MatchingFormOfSeveralWithTheSameNamePrefersTheSamePosition)
{
    ScriptDocument* doc = nullptr;
    FormStates current;
    // Two forms share the name f, at positions 0 and 2, with another form between them. Asking for
    // position 2 finds the second of them.
    current.push_back(form(doc, L"f", 0, {}));
    current.push_back(form(doc, L"g", 1, {}));
    current.push_back(form(doc, L"f", 2, {}));
    const auto loaded = form(doc, L"f", 2, {});
    EXPECT_EQ(findMatchingForm(current, *loaded, 2), current[2].get());
    EXPECT_EQ(findMatchingForm(current, *loaded, 1), current[0].get()); // not among them: the first
    // Position alone is not enough: there is a form at 0, but its name differs, so nothing
    // matches.
    EXPECT_EQ(findMatchingForm(current, *form(doc, L"h", 0, {}), 0), nullptr);
}

TEST(RecordedRequest, HeadersKeepOnlyRefererAndContentType)
{
    struct Case {
        std::wstring raw, kept;
    };
    // Names match in any case and are written back in the usual spelling, with one space after the
    // colon. Lines are joined by a single line feed with none at the end, although the input uses
    // CR LF. The whole name must match, so X-Referer is dropped and not taken for a Referer.
    const Case cases[] = {
        { L"Referer: http://a/\r\nCookie: sid=1\r\nAuthorization: Basic eDp5\r\nAccept: */*\r\n",
            L"Referer: http://a/" },
        { L"referer: http://a/\r\ncontent-type: multipart/form-data; boundary=zz\r\ncookie: sid=1\r\n",
            L"Referer: http://a/\nContent-Type: multipart/form-data; boundary=zz" }, // HTTP/2 names
        { L"Content-Type:text/plain", L"Content-Type: text/plain" },
        { L"Proxy-Authorization: Basic eDp5\r\nX-Referer: no\r\n", L"" },
        { L"", L"" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(Request::recordedHeaders(c.raw), c.kept);
    }
}

TEST(RecordedRequest, MultipartBodyBecomesFormPartsBeforeQueryParameters)
{
    // Clears the exchange records left by earlier tests, so that the request is built from the
    // data given here alone.
    RequestInfo::clearCache();
    Request::Recorded recorded;
    recorded.url = L"http://127.0.0.1:1/upload?folder=docs";
    recorded.headers = L"Content-Type: multipart/form-data; boundary=zz\r\nCookie: a=b\r\n";
    // The line break before a boundary belongs to the boundary, not to the part. The file's
    // content therefore ends after "line two", while the break between its two lines is kept.
    recorded.postData = "--zz\r\nContent-Disposition: form-data; name=\"title\"\r\n\r\nReport\r\n"
                        "--zz\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.txt\"\r\n"
                        "Content-Type: text/plain\r\n\r\nline one\r\nline two\r\n--zz--\r\n";
    const Request request(nullptr, recorded);
    EXPECT_TRUE(request.isMultipart());
    EXPECT_EQ(request.getMultipartBoundary(), L"zz");
    // The body gives two form parts and the query one parameter. The parts come first, although
    // the query stands earlier in the request.
    const auto& children = request.getSubItems();
    ASSERT_EQ(children.size(), 3u);
    const auto* title = dynamic_cast<const FormPartItem*>(children[0].get());
    const auto* file = dynamic_cast<const FormPartItem*>(children[1].get());
    const auto* folder = dynamic_cast<const Parameter*>(children[2].get());
    // Stops the test if a child has another type, since the checks below use all three pointers.
    ASSERT_TRUE(title && file && folder);
    EXPECT_EQ(title->getContent(), "Report");
    EXPECT_EQ(file->getContent(), "line one\r\nline two");
    EXPECT_EQ(folder->getName(), L"folder");
}

} // namespace
} // namespace ostrel
