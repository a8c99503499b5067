/*
 * Tests how a browse moves from its first navigation through its waiting states to completion, and
 * what it gathers, keeps and drops on the way. Request records reach it through a cache shared by
 * the process and are chosen by their time stamps, which the fixture controls through m_now. The
 * quiet time runs on real time instead, so tests that need it wait for it. Other tests cover
 * clearing, taking over an opener's browse, the server log and the sharing of addresses between
 * navigations.
 */
#include "core/browser/BrowseContext.h"
#include "core/browser/BrowseEvent.h"
#include "core/browser/FrameStack.h"
#include "tests/support/FakeBrowser.h"
#include "tests/support/TestSupport.h"

#include "ProbeItems.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>

using namespace ostrel;
using ostrel::test::FakeBrowser;
using ostrel::test::FakePreferences;

namespace {

class BrowseContextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The cache and the clock are shared by the whole process, so records left by an earlier
        // test could otherwise turn up in this one's browse.
        RequestInfo::clearCache();
        RequestInfo::setClock([this] { return m_now.load(); });
    }
    void TearDown() override
    {
        // The clock function holds a pointer to this fixture and must be taken out before the
        // fixture is destroyed.
        RequestInfo::setClock({});
        RequestInfo::clearCache();
    }
    // Puts a record with the given time stamp into the shared cache, as if a request had been seen
    // then. A context picks it up when it completes, provided the stamp falls into its browse.
    RequestInfo::Ptr capture(std::wstring url, long timeMs, std::size_t bodySize = 0)
    {
        auto info = std::make_shared<RequestInfo>();
        info->url = std::move(url);
        info->timeMs = static_cast<std::int32_t>(timeMs);
        info->content.assign(bodySize, 'x');
        RequestInfo::cache(info);
        return info;
    }
    // Waits (with a deadline) until the context's quiet clock shows at least that much.
    static void waitQuiet(const BrowseContext& context, long ms)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (context.quiescenceTimeMs() < ms && std::chrono::steady_clock::now() < deadline) { }
        // A failed ASSERT leaves just this helper, not the test that called it, which goes on with
        // its next line.
        ASSERT_GE(context.quiescenceTimeMs(), ms);
    }
    // The time that request records and browses are stamped with. It moves only when a test
    // changes it, so comparisons of stamps are exact.
    std::atomic<long> m_now { 5000000 };
    FakeBrowser m_browser;
    FakePreferences m_preferences;
};

std::vector<std::wstring> urls(const RequestInfo::List& records)
{
    std::vector<std::wstring> result;
    for (const auto& record : records)
        result.push_back(record->url);
    return result;
}
std::vector<std::wstring> urls(const BrowseContext::Navigations& navigations)
{
    std::vector<std::wstring> result;
    for (const auto& navigation : navigations)
        result.push_back(navigation.getUrl());
    return result;
}

} // namespace

TEST_F(BrowseContextTest, StateNamesAndQuietTimePerState)
{
    // Values on either side of the enum's range, here 5 and -1, must give a name too instead of
    // failing.
    const std::pair<int, std::wstring> names[] = { { 0, L"NEW" }, { 1, L"WAIT_RESPONSE" }, { 2, L"WAIT_COMPLETE" },
        { 3, L"WAIT_QUIESCENCE" }, { 4, L"COMPLETE" }, { 5, L"UNKNOWN" }, { -1, L"UNKNOWN" } };
    for (const auto& [state, name] : names)
        EXPECT_EQ(BrowseContext::stringFromState(state), name);

    BrowseContext context(&m_browser, &m_preferences);
    for (const auto state : { BrowseContext::NEW, BrowseContext::WAIT_RESPONSE, BrowseContext::WAIT_COMPLETE }) {
        SCOPED_TRACE(state);
        context.setState(state);
        EXPECT_EQ(context.getState(), state);
        // Before the browse waits for quiet there is no quiet time, which -1 tells apart from a
        // quiet time of 0.
        EXPECT_EQ(context.quiescenceTimeMs(), -1);
    }
    context.setState(BrowseContext::WAIT_QUIESCENCE);
    waitQuiet(context, 5);
    context.setState(BrowseContext::COMPLETE);
    const long completedWith = context.quiescenceTimeMs();
    EXPECT_GE(completedWith, 5);
    // COMPLETE keeps the quiet time it completed with, however long it stays.
    EXPECT_EQ(context.quiescenceTimeMs(), completedWith);
}

TEST_F(BrowseContextTest, BrowseRunsFromNavigationToCompletionAndCollectsItsRecords)
{
    // Stamped 4999999, one before the browse begins at 5000000, so it must not appear among the
    // browse's requests.
    capture(L"http://h/before", m_now - 1);
    BrowseContext context(&m_browser, &m_preferences);
    EXPECT_EQ(context.getState(), BrowseContext::NEW);
    EXPECT_EQ(context.getBrowseBeginTimeMs(), m_now);

    // A pushed navigation moves a new browse on to waiting for the response by itself; the later
    // states are set by hand here.
    context.push(BrowserNavigation(L"http://h/page", L""));
    EXPECT_EQ(context.getState(), BrowseContext::WAIT_RESPONSE);
    // Stamped exactly at the begin time, which still counts as part of the browse.
    capture(L"http://h/page", m_now);
    capture(L"http://h/style.css", m_now + 10);
    context.setState(BrowseContext::WAIT_COMPLETE);
    context.setState(BrowseContext::WAIT_QUIESCENCE);
    waitQuiet(context, 5);
    context.touch(); // activity interrupts the quiet time and is remembered
    EXPECT_GE(context.getMaxInterruptedQuiescenceTimeMs(), 5);
    // The touch starts the quiet time anew while the browse stays in the same state, so the
    // running value is now below the remembered one.
    EXPECT_LT(context.quiescenceTimeMs(), context.getMaxInterruptedQuiescenceTimeMs());
    EXPECT_EQ(context.getState(), BrowseContext::WAIT_QUIESCENCE);

    // Moves the clock to 5000020, past the style sheet's stamp of 5000010, before the completion
    // collects the records.
    m_now += 20;
    context.setBrowseComplete(true);
    EXPECT_EQ(context.getState(), BrowseContext::COMPLETE);
    EXPECT_TRUE(context.getBrowseComplete());
    EXPECT_FALSE(context.getForcedCompletion());
    EXPECT_EQ(urls(*context.getRequests()), (std::vector<std::wstring> { L"http://h/page", L"http://h/style.css" }));

    // A second collection takes only what came later; a record stamped at the new begin time
    // is the one that can be taken twice.
    capture(L"http://h/late", m_now + 1);
    context.setBrowseComplete(true);
    EXPECT_EQ(urls(*context.getRequests()),
        (std::vector<std::wstring> { L"http://h/page", L"http://h/style.css", L"http://h/late" }));

    context.setForcedCompletion(true);
    EXPECT_TRUE(context.getForcedCompletion());
}

// A script URL is recorded as a navigation but loads no page, so waiting for a response would be
// waiting for something that does not come. The prefix is matched without regard to case.
TEST_F(BrowseContextTest, JavascriptUrlsDoNotStartABrowse)
{
    BrowseContext context(&m_browser, &m_preferences);
    for (const wchar_t* url : { L"javascript:void(0)", L"JAVASCRIPT:go()", L"JavaScript:" }) {
        context.push(BrowserNavigation(url, L"main"));
        EXPECT_EQ(context.getState(), BrowseContext::NEW);
    }
    EXPECT_EQ(context.getNavigations().size(), 3u);
    // Looking up a recorded navigation does compare case, unlike the test for the script prefix.
    EXPECT_TRUE(context.containsNavigation(L"JAVASCRIPT:go()"));
    EXPECT_FALSE(context.containsNavigation(L"javascript:go()"));
    // Even a browse already waiting for quiet goes back to waiting for a response when a real
    // navigation arrives.
    context.setState(BrowseContext::WAIT_QUIESCENCE);
    context.push(BrowserNavigation(L"javascript", L"")); // no colon: an ordinary relative URL
    EXPECT_EQ(context.getState(), BrowseContext::WAIT_RESPONSE);
}

// Several requests to one URL can be open at once. Each completion closes the first entry that is
// still open, so the two entries for the same URL need two calls, and a third finds nothing and
// returns false.
TEST_F(BrowseContextTest, CompleteXhrMarksTheFirstOpenEntryByUrlOrRecord)
{
    BrowseContext context(&m_browser, &m_preferences);
    auto& xhrs = context.getXMLHttpRequests();
    xhrs.emplace_back(L"http://h/data", L"");
    xhrs.emplace_back(L"http://h/data", L"");
    xhrs.emplace_back(L"http://h/other", L"");
    auto record = std::make_shared<RequestInfo>();
    record->url = L"http://h/other";
    record->postData = { 'q', '=', '1' };

    EXPECT_TRUE(context.completeXHR(L"http://h/data", nullptr));
    EXPECT_TRUE(xhrs[0].getNavigationComplete());
    EXPECT_FALSE(xhrs[1].getNavigationComplete());
    EXPECT_TRUE(context.completeXHR(L"http://h/data", nullptr));
    EXPECT_FALSE(context.completeXHR(L"http://h/data", nullptr));
    // The record's URL finds the entry when the given one does not; its body comes along.
    EXPECT_TRUE(context.completeXHR(L"http://h/redirected", record));
    EXPECT_TRUE(xhrs[2].getNavigationComplete());
    EXPECT_EQ(xhrs[2].getPostData(), "q=1");
    EXPECT_FALSE(context.completeXHR(L"http://h/nothing", nullptr));
}

// Clearing prepares the context for the next browse. Request records are trimmed to a limit from
// the preferences, what belongs to the finished browse is dropped, and a few settings stay.
TEST_F(BrowseContextTest, ClearKeepsTheNewestRecordsByPreferenceAndDropsOwnedItems)
{
    struct Case {
        const wchar_t* label;
        std::optional<int> maxCached; // none: no preference source at all
        std::size_t kept;
    };
    const Case cases[] = {
        { L"six of ten", 6, 6 },
        { L"default", std::nullopt, 6 },
        { L"negative keeps all", -1, 10 },
        { L"zero", 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label, c.label + std::wcslen(c.label)));
        FakePreferences preferences;
        // Without this entry the context still has a preference source, just no value in it, and
        // then keeps six records.
        if (c.maxCached)
            preferences.ints[L"MaxCachedRequests"] = *c.maxCached;
        BrowseContext context(&m_browser, &preferences);
        // Ten records with the last one named: when six are kept, the first four must go, and the
        // named one must still be at the back.
        for (int i = 0; i < 10; ++i)
            context.getRequests()->push_back(std::make_shared<RequestInfo>());
        (*context.getRequests())[9]->url = L"newest";
        context.clear();
        EXPECT_EQ(context.getRequests()->size(), c.kept);
        if (c.kept > 0) {
            EXPECT_EQ(context.getRequests()->back()->url, L"newest");
        }
    }

    // Without a preference source every record goes.
    BrowseContext bare(&m_browser, nullptr);
    bare.getRequests()->push_back(std::make_shared<RequestInfo>());
    bare.clear();
    EXPECT_TRUE(bare.getRequests()->empty());

    BrowseContext context(&m_browser, &m_preferences);
    // The counter is shared by all probe errors, so the test compares it with its value before,
    // not with a fixed number.
    const int destroyedBefore = test::ProbeError::s_destroyed;
    // The context takes ownership of the error, so clearing must destroy it, and exactly once.
    context.addError(std::make_unique<test::ProbeError>());
    context.addMessage(std::make_unique<test::ProbeMessageBox>());
    context.setErrorFlag(true);
    context.setErrorCode(404);
    context.setHeaders(L"X: y");
    context.setContinueOnDocumentComplete(true);
    context.setEvent(std::make_shared<BrowseEvent>());
    context.setOpener(std::make_shared<FrameStack>());
    context.getDownloads().insert(7);
    context.setInitialDispatch(FrameId { "f1" });
    context.clear();
    EXPECT_EQ(test::ProbeError::s_destroyed, destroyedBefore + 1);
    EXPECT_TRUE(context.getErrors().empty());
    EXPECT_TRUE(context.getMessages().empty());
    EXPECT_FALSE(context.getErrorFlag());
    EXPECT_EQ(context.getErrorCode(), 0u);
    EXPECT_EQ(context.getEvent(), nullptr);
    EXPECT_EQ(context.getOpener(), nullptr);
    EXPECT_TRUE(context.getDownloads().empty());
    EXPECT_FALSE(context.getInitialDispatch().has_value());
    EXPECT_EQ(context.getDurationMs(), -1);
    // Kept across browses.
    EXPECT_EQ(context.getHeaders(), L"X: y");
    EXPECT_TRUE(context.getContinueOnDocumentComplete());
}

// The first frame reported as the initial dispatch stays until the context is cleared. As long as
// none is set, the browse counts as passive and any frame is accepted as the initial one.
TEST_F(BrowseContextTest, InitialDispatchIsKeptOnceAndDecidesPassiveness)
{
    BrowseContext context(&m_browser, &m_preferences);
    EXPECT_TRUE(context.isPassive());
    EXPECT_TRUE(context.IsInitialDispatch(FrameId { "any" }));
    // An entry from before the initial dispatch: setting the dispatch must discard it.
    context.getXMLHttpRequests().emplace_back(L"http://h/x", L"");
    context.setInitialDispatch(FrameId { "top" });
    EXPECT_TRUE(context.getXMLHttpRequests().empty());
    // A second frame is ignored while one is set; after the clear below the same call takes
    // effect.
    context.setInitialDispatch(FrameId { "second" });
    EXPECT_EQ(context.getInitialDispatch()->value, "top");
    EXPECT_TRUE(context.IsInitialDispatch(FrameId { "top" }));
    EXPECT_FALSE(context.IsInitialDispatch(FrameId { "second" }));
    EXPECT_FALSE(context.isPassive());
    context.clear();
    context.setInitialDispatch(FrameId { "second" });
    EXPECT_EQ(context.getInitialDispatch()->value, "second");

    // A browser whose navigations carry no window identity never browses passively.
    m_browser.dispatchPtr = false;
    BrowseContext raw(&m_browser, nullptr);
    EXPECT_FALSE(raw.isPassive());
    BrowseContext detached(nullptr, nullptr);
    EXPECT_FALSE(detached.isPassive());
}

// A popup's browse continues the one that opened it, so it takes over the opener's navigations,
// records, dispatches, post data, event and begin time.
TEST_F(BrowseContextTest, InitializeTakesOverTheOpenersBrowse)
{
    auto opener = std::make_shared<BrowseContext>(&m_browser, &m_preferences);
    opener->push(BrowserNavigation(L"http://h/opener", L""));
    opener->setInitialNavigation(BrowserNavigation(L"http://h/opener", L"_blank"));
    opener->setPostData("a=1");
    opener->setEvent(std::make_shared<BrowseEvent>());
    opener->getRequests()->push_back(std::make_shared<RequestInfo>());
    opener->getRequests()->back()->url = L"opener-record";
    opener->getDispatches().push_back(FrameId { "opener-frame" });

    FakeBrowser popup;
    auto context = std::make_shared<BrowseContext>(&popup, &m_preferences);
    context->push(BrowserNavigation(L"http://h/own", L""));
    context->getRequests()->push_back(std::make_shared<RequestInfo>());
    context->getRequests()->back()->url = L"own-record";
    context->getDispatches().push_back(FrameId { "own-frame" });
    m_now += 100;
    context->initialize(opener);
    // Taking over from itself must be a no-op; otherwise the lists checked below would hold their
    // entries twice.
    context->initialize(context); // itself: nothing

    // The merge order differs: the opener's navigations go behind the popup's own, while its
    // requests and dispatches go in front.
    EXPECT_EQ(urls(context->getNavigations()), (std::vector<std::wstring> { L"http://h/own", L"http://h/opener" }));
    EXPECT_EQ(urls(*context->getRequests()), (std::vector<std::wstring> { L"opener-record", L"own-record" }));
    EXPECT_EQ(context->getDispatches(), (std::vector<FrameId> { FrameId { "opener-frame" }, FrameId { "own-frame" } }));
    EXPECT_EQ(context->getInitialNavigation().getTargetFrame(), L"_blank");
    EXPECT_EQ(context->getPostData(), "a=1");
    EXPECT_EQ(context->getEvent(), opener->getEvent());
    EXPECT_EQ(context->getOpenerContext(), opener);
    EXPECT_EQ(context->getBrowseBeginTimeMs(), opener->getBrowseBeginTimeMs());
    // The lists stay separate.
    EXPECT_EQ(opener->getRequests()->size(), 1u);
}

// The context remembers how long the log was when the browse began and returns what was written
// after that point, up to a limit.
TEST_F(BrowseContextTest, ServerLogTailIsReadFromTheMarkAndBounded)
{
    test::TempDir dir;
    const auto path = dir.file("server.log");
    // Opens and closes the file on each call, so the bytes are written out before the context
    // reads them.
    const auto append = [&](const std::string& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::app);
        out << bytes;
    };
    append("old line\n");
    m_preferences.ints[L"Enable Server Log Capture"] = 1;
    m_preferences.strings[L"Server Log File Location"] = path.wstring();

    // The constructor sets the mark behind the nine bytes already there, so the old line is not
    // part of this browse's log.
    BrowseContext context(&m_browser, &m_preferences);
    EXPECT_EQ(context.getLogContent(), L"");
    // The byte E9 followed by a line break is not valid UTF-8, yet it must come out as the single
    // character U+00E9 and not break the reading.
    append("GET /page 200 caf\xe9\n");
    EXPECT_EQ(context.getLogContent(), L"GET /page 200 caf\u00e9\n");

    context.clear(); // a new browse marks the end again
    // Writes 100 bytes more than may be read at once, so the result must have exactly the length
    // of the limit.
    append(std::string(BrowseContext::MAX_LOGFILE_READ + 100, 'z'));
    EXPECT_EQ(context.getLogContent().size(), BrowseContext::MAX_LOGFILE_READ);

    // A rotated (shrunk) log is read from its start.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "rotated\n";
    // The new file has 8 bytes while the mark stood at 28, so reading from the mark would find
    // nothing.
    EXPECT_EQ(context.getLogContent(), L"rotated\n");

    // Off by preference, or no file: nothing, and the browse goes on.
    m_preferences.ints[L"Enable Server Log Capture"] = 0;
    EXPECT_EQ(context.getLogContent(), L"");
    m_preferences.ints[L"Enable Server Log Capture"] = 1;
    m_preferences.strings[L"Server Log File Location"] = (dir.path() / "missing.log").wstring();
    context.resetLogFile();
    context.clear();
    EXPECT_EQ(context.getLogContent(), L"");
}

// A browse keeps its first navigation twice (as the first and in its list): the copies hold one
// address between them, which a generated address of megabytes makes worth it, and a copy given
// another address leaves the others theirs.
TEST_F(BrowseContextTest, CopiesOfANavigationShareItsAddress)
{
    // Long enough that no string can keep it inside its own object, so equal data pointers further
    // down can only mean shared storage.
    const std::wstring address = L"http://h/p?q=" + std::wstring(100000, L'a');
    BrowseContext context(&m_browser, &m_preferences);
    BrowserNavigation navigation(address, L"", "a=1");
    context.setInitialNavigation(navigation);
    // The copy for the initial navigation was made before this move, so both must still refer to
    // the same stored address.
    context.push(std::move(navigation));
    const BrowserNavigation& first = context.getInitialNavigation();
    const BrowserNavigation& listed = context.getNavigations().back();
    EXPECT_EQ(first.getUrl(), address);
    EXPECT_EQ(listed.getUrl(), address);
    EXPECT_EQ(first.getUrl().data(), listed.getUrl().data());
    EXPECT_EQ(listed.getPostData(), "a=1");

    // Changing the address of a copy must give that copy its own one and not write into the
    // storage that the other two share.
    BrowserNavigation changed = first;
    changed.setUrl(L"http://h/other");
    EXPECT_EQ(changed.getUrl(), L"http://h/other");
    EXPECT_EQ(first.getUrl(), address);
    EXPECT_EQ(listed.getUrl(), address);
    // What was moved from, and a navigation made empty, have no address.
    BrowserNavigation moved = std::move(changed);
    EXPECT_EQ(moved.getUrl(), L"http://h/other");
    EXPECT_EQ(changed.getUrl(), L""); // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(BrowserNavigation().getUrl(), L"");
}
