// The off-screen engine against headless Chromium and loopback servers: completion after
// quiescence, frames, scripts, dialogs, script errors, popups, navigation with a body, cookies.
#include "core/browser/BrowseTracker.h"
#include "core/browser/ChromiumBrowserEngine.h"
#include "core/browser/BrowserElements.h"
#include "core/browser/FrameFinder.h"
#include "core/engine/ResponseError.h"
#include "base/Logging.h"
#include "base/Text.h"
#include "tests/support/EngineOnPage.h"
#include "tests/support/FixtureSite.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/TestLabels.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <thread>

using namespace ostrel;
using namespace ostrel::test;
using nlohmann::json;

namespace {

// An engine bound to its own document, in the shared browser, counting its completions.
class EngineTest : public ::testing::Test, protected BoundEngine {
protected:
    EngineTest()
    {
        if (std::getenv("OSTREL_TEST_LOG"))
            configureLogging(true, 0, fromUtf8(std::getenv("OSTREL_TEST_LOG")));
    }
};

// Proportional memory (PSS, shared pages split between their users) of the headless Chromium
// processes below this one, in kB: the browser and its renderers, GPU and utility processes.
long chromiumMemoryKb()
{
    std::map<pid_t, std::vector<pid_t>> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const auto close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        children[parent].push_back(std::stoi(name));
    }
    long total = 0;
    std::vector<pid_t> todo = children[::getpid()];
    while (!todo.empty()) {
        const pid_t pid = todo.back();
        todo.pop_back();
        std::string command;
        std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/comm"), command);
        if (command.starts_with("chrom") || command.starts_with("headless")) {
            std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
            for (std::string line; std::getline(rollup, line);)
                if (line.starts_with("Pss:"))
                    total += std::stol(line.substr(4));
        }
        for (pid_t child : children[pid])
            todo.push_back(child);
    }
    return total;
}

} // namespace

OSTREL_TEST_LABEL(EngineTest, browser);

TEST_F(EngineTest, CompletesOnceAfterQuiescenceAndCapturesThePage)
{
    load(fixturePage("frame-fast.html"));
    EXPECT_EQ(engine.getBrowseContext()->getState(), BrowseContext::COMPLETE);
    EXPECT_GT(engine.getBrowseContext()->quiescenceTimeMs(), ChromiumBrowserEngine::DEFAULT_QUIESCENCE_MS);
    EXPECT_EQ(toUtf8(engine.getCurrentLocation()), fixturePage("frame-fast.html"));
    ASSERT_NE(completeRecord(engine.getRecords(), fixturePage("frame-fast.html")), nullptr);
    EXPECT_NE(bodyOf(*completeRecord(engine.getRecords(), fixturePage("frame-fast.html"))).find("fast frame"),
        std::string::npos);
    // The records of the browse are collected into its context at completion.
    EXPECT_FALSE(engine.getBrowseContext()->getRequests()->empty());
    const auto elements = engine.getBrowserElements();
    ASSERT_NE(elements, nullptr);
    EXPECT_EQ(toUtf8(elements->getURL()), fixturePage("frame-fast.html"));
    EXPECT_NE(elements->getContent().find("fast frame"), std::string::npos);
    EXPECT_EQ(elements->getReturnCode(), 200);
}

// The page's source, read when its browse completes (as a played item's response takes it), is the
// document as it arrived: reading it sends nothing to the server, so a stylesheet the browser may
// not keep is fetched once, by the page itself, whether the page may be cached or not.
TEST_F(EngineTest, ReadingThePageSourceFetchesNothingThePageDidNotFetch)
{
    const FixtureSite site("styled_pages.py");
    int expectedPages = 0;
    for (const std::string path : { "/page", "/page?store=1" }) {
        SCOPED_TRACE(path);
        const int stylesheets = std::max(site.count("/style.css"), 0);
        load(toUtf8(site.url(path)));
        ++expectedPages;
        EXPECT_EQ(text(L"getComputedStyle(document.getElementById('text')).color"), "rgb(0, 128, 0)");
        const auto elements = engine.getBrowserElements();
        ASSERT_NE(elements, nullptr);
        EXPECT_NE(elements->getContent().find("styled page"), std::string::npos);
        const std::vector<std::uint8_t> source = engine.getFrameSource({});
        EXPECT_NE(std::string(source.begin(), source.end()).find("styled page"), std::string::npos);
        // A fetch it caused would arrive within a moment of the call.
        (void)pumpUntil([] { return false; }, std::chrono::milliseconds(300));
        EXPECT_EQ(site.count("/page"), expectedPages);
        EXPECT_EQ(site.count("/style.css"), stylesheets + 1) << site.stats();
    }
}

// The browse completes at the moment the page has been quiet for the quiet time, not at the next
// tick after it: here the document ticks only every 300 ms (as the window's timer does), and the
// quiet time at completion is still within a few milliseconds of the required 500 ms. A page
// that sends requests after it loaded moves the moment on: its quiet counts from the last one.
TEST_F(EngineTest, ABrowseCompletesWhenThePageFallsQuietNotOnTheNextTick)
{
    constexpr auto COARSE_TICK = std::chrono::milliseconds(300);
    constexpr long MARGIN_MS = 60;
    const std::string pages[] = { fixturePage("frame-fast.html"),
        fixturePage("xhr-after-load.html") + "?url=" + httpbinUrl("/get"), fixturePage("frame-fast.html?again") };
    for (const std::string& url : pages) {
        SCOPED_TRACE(url);
        engine.resetState();
        completions = 0;
        long quietAtCompletion = -1;
        const boost::signals2::scoped_connection seen = engine.browseCompleteSignal.connect(
            [&](const std::shared_ptr<BrowseContext>& context) { quietAtCompletion = context->quiescenceTimeMs(); });
        const auto start = std::chrono::steady_clock::now();
        engine.navigate({ fromUtf8(url), {}, {}, {} });
        while (completions == 0 && std::chrono::steady_clock::now() - start < PAGE_WAIT) {
            engine.processEvents(COARSE_TICK);
            document.tickSignal();
        }
        ASSERT_EQ(completions, 1);
        EXPECT_GT(quietAtCompletion, ChromiumBrowserEngine::DEFAULT_QUIESCENCE_MS);
        EXPECT_LT(quietAtCompletion, ChromiumBrowserEngine::DEFAULT_QUIESCENCE_MS + MARGIN_MS);
        EXPECT_TRUE(engine.getBrowseContext()->getBrowseComplete());
    }
}

TEST_F(EngineTest, DocumentErrorsAreRecordedAndTheBrowseStillCompletes)
{
    struct Case {
        std::string url;
        bool error;
        std::uint32_t code;
    };
    const Case cases[] = {
        { httpbinUrl("/status/404"), true, 404 },
        { "http://127.0.0.1:" + std::to_string(unusedLoopbackPort()) + "/", true, 0 }, // refused
        { fixturePage("frame-fast.html"), false, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        load(c.url);
        EXPECT_EQ(engine.getBrowseContext()->getErrorFlag(), c.error);
        EXPECT_EQ(engine.getBrowseContext()->getErrorCode(), c.code);
        EXPECT_EQ(engine.getBrowseContext()->getInitialDispatch(), engine.getTopFrame());
    }
}

// An image that never arrives keeps the page's load from ending: once the page has sent nothing
// for the incomplete-page time with every frame at least interactive, the browse completes all the
// same, long before the image would.
TEST_F(EngineTest, APageWhoseLoadNeverEndsCompletesAfterTheIncompletePageTime)
{
    document.preferences[std::wstring(BrowseTracker::INCOMPLETE_PAGE_TIME)] = L"1000";
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(load(fixturePage("stalled-image.html") + "?image=" + httpbinUrl("/delay/10")));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(1000));
    EXPECT_LT(took, std::chrono::milliseconds(8000));
    EXPECT_EQ(text(L"document.readyState"), "interactive");
    EXPECT_TRUE(engine.getBrowseContext()->getBrowseComplete());
}

TEST_F(EngineTest, NavigateReturnsBeforeASlowServerAnswers)
{
    engine.resetState();
    const auto start = std::chrono::steady_clock::now();
    engine.navigate({ fromUtf8(httpbinUrl("/delay/2")), {}, {}, {} });
    const auto returned = std::chrono::steady_clock::now() - start;
    EXPECT_LT(returned, std::chrono::milliseconds(1500)); // well before the server answers, even on a busy machine
    ASSERT_TRUE(pumpUntil([&] { return completions > 0; }));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
    EXPECT_NE(completeRecord(engine.getRecords(), httpbinUrl("/delay/2")), nullptr);
}

TEST_F(EngineTest, NavigatesWithPostDataAndHeaders)
{
    engine.resetState();
    const std::string body = "a=1&b=two+words";
    engine.navigate(
        { fromUtf8(httpbinUrl("/post")), {}, L"X-Ostrel-Test: yes\r\nX-Second: 2", { body.begin(), body.end() } });
    ASSERT_TRUE(pumpUntil([&] { return completions > 0; }));
    const RequestInfo::Ptr record = completeRecord(engine.getRecords(), httpbinUrl("/post"), "POST");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(std::string(record->postData.begin(), record->postData.end()), body);
    const json echo = jsonBodyOf(*record);
    EXPECT_EQ(echo["form"], json({ { "a", "1" }, { "b", "two words" } })) << echo.dump();
    EXPECT_EQ(echo["headers"].value("X-Ostrel-Test", ""), "yes");
    EXPECT_EQ(echo["headers"].value("X-Second", ""), "2");
    // The next navigation is a plain GET again.
    load(httpbinUrl("/get"));
    const RequestInfo::Ptr get = completeRecord(engine.getRecords(), httpbinUrl("/get"), "GET");
    ASSERT_NE(get, nullptr);
    EXPECT_FALSE(jsonBodyOf(*get)["headers"].contains("X-Ostrel-Test"));
}

TEST_F(EngineTest, ExecutesScriptInANamedFrame)
{
    load(fixturePage("frameset.html?slow=" + httpbinUrl("/delay/1")));
    const FrameTree frames = engine.getFrames();
    ASSERT_EQ(frames.size(), 3u);
    const auto fast = FrameFinder(L"fast").search(frames, frames[0].id);
    ASSERT_TRUE(fast.has_value());
    EXPECT_FALSE(FrameFinder(L"FAST").search(frames, frames[0].id).has_value()) << "names compare exactly";
    engine.executeScript(L"document.getElementById('text').textContent = 'changed in ' + window.name", *fast);
    EXPECT_EQ(text(L"document.getElementById('text').textContent", *fast), "changed in fast");
    EXPECT_EQ(text(L"document.title"), "Frameset"); // the top document kept its own
    // Navigating the named frame changes only that frame.
    load(fixturePage("popup-child.html"), L"fast");
    EXPECT_EQ(text(L"document.title", *fast), "Popup child");
    EXPECT_EQ(toUtf8(engine.getCurrentLocation()), fixturePage("frameset.html?slow=" + httpbinUrl("/delay/1")));
    EXPECT_THROW(
        engine.navigate({ fromUtf8(fixturePage("frame-fast.html")), L"nosuchframe", {}, {} }), GenericException);
}

TEST_F(EngineTest, AnswersDialogsWithoutBlockingAndLogsThem)
{
    load(fixturePage("alert.html"));
    EXPECT_EQ(text(L"document.title"), "after dialogs: false"); // confirm answered Cancel
    EXPECT_EQ(engine.getMessageBoxes(), (std::vector<std::wstring> { L"Hello from the page", L"Proceed?" }));
}

TEST_F(EngineTest, ReportsScriptErrorsOfThePageAndOfScriptsItRuns)
{
    std::vector<std::wstring> signalled;
    const boost::signals2::scoped_connection listening
        = engine.scriptErrorSignal.connect([&](const std::wstring& error) { signalled.push_back(error); });
    load(fixturePage("script-error.html"));
    ASSERT_EQ(engine.getScriptErrors().size(), 1u);
    EXPECT_EQ(engine.getScriptErrors()[0], L"ReferenceError: noSuchFunction is not defined : line 6 char 1");
    engine.executeScript(L"\n  missing.value = 1;");
    ASSERT_EQ(engine.getScriptErrors().size(), 2u);
    EXPECT_EQ(engine.getScriptErrors()[1], L"ReferenceError: missing is not defined : line 2 char 3");
    EXPECT_EQ(signalled, engine.getScriptErrors());
    // Each is an error entry of the browse, which the playing item's response takes over.
    const auto& errors = engine.getBrowseContext()->getErrors();
    ASSERT_EQ(errors.size(), 2u);
    for (std::size_t i = 0; i < errors.size(); ++i) {
        const auto* error = dynamic_cast<const ResponseError*>(errors[i].get());
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->getCategory(), L"Scripting Error");
        EXPECT_EQ(error->getLevel(), 1);
        EXPECT_EQ(error->getDescription(), engine.getScriptErrors()[i]);
    }
    engine.resetState();
    EXPECT_TRUE(engine.getScriptErrors().empty());
    EXPECT_TRUE(engine.getBrowseContext()->getErrors().empty());
}

TEST_F(EngineTest, PopupBecomesARegisteredEngineKnownByItsWindowNameUntilItCloses)
{
    std::vector<std::shared_ptr<BrowseContext>> documentCompletions;
    const boost::signals2::scoped_connection listening
        = document.navigationCompleteSignal.connect([&](const std::shared_ptr<PlayedBrowse>& context) {
              documentCompletions.push_back(BrowseContext::from(context));
          });
    load(fixturePage("popup.html"));
    const auto button = engine.evaluateElement({}, L"document.getElementById('open')");
    ASSERT_TRUE(button.has_value());
    engine.clickElement(*button);
    ASSERT_TRUE(pumpUntil([&] { return !documentCompletions.empty(); })) << "the popup never completed";
    ASSERT_EQ(engine.getPopups().size(), 1u);
    ChromiumBrowserEngine& popup = *engine.getPopups()[0];
    EXPECT_EQ(document.browsers.size(), 2u);
    EXPECT_EQ(*std::next(document.browsers.begin()), &popup);
    EXPECT_TRUE(popup.isPopup());
    EXPECT_FALSE(engine.isPopup());
    // The page opened it as window.open(url, 'child'); the opener's window has no name.
    const struct {
        const wchar_t* name;
        bool opener = false;
        bool child = false;
        Browser* found;
    } names[] = {
        { L"child", false, true, &popup },
        { L"Child", false, false, nullptr },
        { L"", true, false, &engine },
        { L"other", false, false, nullptr },
    };
    for (const auto& c : names) {
        SCOPED_TRACE(toUtf8(c.name));
        EXPECT_EQ(engine.matchWindowName(c.name), c.opener);
        EXPECT_EQ(popup.matchWindowName(c.name), c.child);
        EXPECT_EQ(document.browsers.findByWindowName(c.name), c.found);
    }
    std::vector<Browser*> popups;
    document.browsers.visitPopups([&](Browser* browser) { popups.push_back(browser); });
    EXPECT_EQ(popups, (std::vector<Browser*> { &popup }));
    // The name is the window's current one: a script may rename it.
    popup.executeScript(L"window.name = 'renamed'");
    EXPECT_TRUE(popup.matchWindowName(L"renamed"));
    EXPECT_FALSE(popup.matchWindowName(L"child"));
    EXPECT_EQ(documentCompletions[0]->getBrowser(), &popup);
    EXPECT_EQ(toUtf8(popup.getCurrentLocation()), fixturePage("popup-child.html"));
    // Its first request was captured: it waited for us before loading.
    EXPECT_NE(completeRecord(popup.getRecords(), fixturePage("popup-child.html")), nullptr);
    EXPECT_EQ(json::parse(popup.evaluate({}, L"document.title")), "Popup child");
    popup.executeScript(L"window.close()");
    ASSERT_TRUE(pumpUntil([&] { return engine.getPopups().empty(); }));
    EXPECT_EQ(document.browsers.size(), 1u);
}

OSTREL_TEST_LABEL(ChromiumBrowserEngine, browser);

TEST(ChromiumBrowserEngine, WithoutAPageNoWindowNameMatchesAndItIsNoPopup)
{
    ChromiumBrowserEngine unbound; // never bound: no browser, no page to read the name from
    EXPECT_FALSE(unbound.matchWindowName(L""));
    EXPECT_FALSE(unbound.matchWindowName(L"child"));
    EXPECT_FALSE(unbound.isPopup());
}

TEST_F(EngineTest, ClearsTheCookiesOfThePageHost)
{
    load(httpbinUrl("/cookies/set?flavour=oat&kind=plain"));
    EXPECT_EQ(engine.getCookies(fromUtf8(httpbinUrl("/"))).size(), 2u);
    engine.clearCookies();
    EXPECT_TRUE(engine.getCookies().empty());
}

TEST_F(EngineTest, CollectsTheGarbageOfItsPageAndKeepsWhatThePageHolds)
{
    load(fixturePage("frame-fast.html"));
    (void)engine.evaluate({}, L"window.kept = { name: 'kept' }; window.dropped = new WeakRef({ name: 'dropped' }); 0");
    // The job that made the object has ended: from here only a collection can clear the reference.
    ASSERT_EQ(text(L"String(window.dropped.deref()?.name)"), "dropped");
    engine.collectGarbage();
    EXPECT_EQ(text(L"String(window.dropped.deref()?.name)"), "undefined");
    EXPECT_EQ(text(L"window.kept.name"), "kept");
    EXPECT_EQ(toUtf8(engine.getCurrentLocation()), fixturePage("frame-fast.html"));
}

TEST(ChromiumBrowserEngine, OnAWorkerThreadCompletesAFramesetOnceAfterTheSlowFrame)
{
    std::string failure;
    long startupMs = 0;
    long loadMs = 0;
    long plainMs = 0;
    long plainLoadMs = 0;
    long memoryKb = 0;
    int completions = 0;
    long durationMs = 0;
    bool slowCaptured = false;
    const std::string page = fixturePage("frameset.html?slow=" + httpbinUrl("/delay/1"));
    std::thread worker([&] {
        try {
            const long memoryBefore = chromiumMemoryKb(); // the program's shared browser, if any
            EngineDocument document;
            ChromiumBrowserEngine engine;
            const auto started = std::chrono::steady_clock::now();
            engine.setDocument(&document);
            startupMs = static_cast<long>(
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
                    .count());
            const boost::signals2::scoped_connection counting
                = engine.browseCompleteSignal.connect([&](const std::shared_ptr<BrowseContext>& context) {
                      ++completions;
                      durationMs = context->getDurationMs();
                  });
            // A plain page first: its load time, and its completion after the quiet time.
            const auto plain = std::chrono::steady_clock::now();
            engine.navigate({ fromUtf8(fixturePage("frame-fast.html")), {}, {}, {} });
            if (!pumpUntil(engine, document, [&] { return completions > 0; }))
                throw std::runtime_error("no completion of the plain page");
            plainMs = static_cast<long>(
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - plain)
                    .count());
            plainLoadMs = durationMs;
            completions = 0;
            engine.resetState();
            const auto loading = std::chrono::steady_clock::now();
            engine.navigate({ fromUtf8(page), {}, {}, {} });
            if (!pumpUntil(engine, document, [&] { return completions > 0; }))
                throw std::runtime_error("no completion");
            loadMs = static_cast<long>(
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - loading)
                    .count());
            slowCaptured = completeRecord(engine.getRecords(), httpbinUrl("/delay/1")) != nullptr;
            // Ticks after completion complete nothing again.
            const auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(700);
            (void)pumpUntil(engine, document, [&] { return std::chrono::steady_clock::now() >= settle; });
            memoryKb = chromiumMemoryKb() - memoryBefore;
        } catch (const std::exception& error) {
            failure = error.what();
        }
    });
    worker.join();
    ASSERT_EQ(failure, "");
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(slowCaptured) << "completed before the slow frame had loaded";
    EXPECT_GE(durationMs, 1000);
    EXPECT_GE(loadMs, 1000 + ChromiumBrowserEngine::DEFAULT_QUIESCENCE_MS);
    std::cout << "[ figures  ] engine start-up " << startupMs << " ms, fixture page loaded in " << plainLoadMs
              << " ms and complete after " << plainMs << " ms, frameset load to completion " << loadMs
              << " ms (slow frame 1000 ms, quiet time 500 ms), engine's browser processes " << memoryKb / 1024
              << " MB (PSS)\n";
}
