#include "app/browserhost/Playing.h"
#include "core/browser/BrowseErrorException.h"
#include "core/browser/BrowserEngine.h"
#include "app/browserhost/Idle.h"
#include "app/browserhost/JumpActions.h"
#include "app/browserhost/RetryJumpAction.h"
#include "core/browser/BrowseContext.h"
#include "core/browser/Response.h"
#include "core/engine/Playable.h"
#include "core/engine/ResponsesItem.h"
#include "core/engine/ScriptEngine.h"
#include "core/model/OstrelCommandLine.h"
#include "core/engine/Script.h"
#include "core/engine/Step.h"
#include "core/browser/BrowserDocument.h"

#include "tests/support/FakeBrowse.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/RawEnginePlayDocument.h"
#include "tests/support/TestDocument.h"
#include "tests/support/TestPlayable.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace ostrel {

// Fetches one page through the document's primary browser and finishes when the fetch has ended;
// a failed navigation is left to the browse's error flag.
class NavigateProbe : public Playable {
    OSTREL_DECLARE_SERIAL(NavigateProbe)
public:
    NavigateProbe() = default;
    NavigateProbe(ScriptDocument* document, std::wstring url)
        : Playable(document)
        , m_url(std::move(url))
    {
    }
    bool isActive() override { return true; }
    PlayStatus getStatus() override { return PLAY_STATUS_NONE; }
    bool execute() override
    {
        ++executions;
        if (m_url.empty())
            return false; // never finishes by itself
        try {
            getDocument()->get<BrowserDocument>().getPrimaryBrowser()->navigate({ m_url, {}, {}, {} });
        } catch (const BrowseErrorException&) {
        }
        return true;
    }
    int executions = 0;

private:
    std::wstring m_url;
};
OSTREL_IMPLEMENT_SERIAL(NavigateProbe, "NavigateProbe", 1)

namespace {

std::wstring www(std::string_view path) { return fromUtf8(test::HttpFixtureServer::staticFiles().url(path)); }

// The play document with NavigateProbe items made on request.
class ProbePlayDocument : public test::RawEnginePlayDocument {
public:
    NavigateProbe& probe(ScriptItem& parent, std::string_view path)
    {
        return static_cast<NavigateProbe&>(
            *parent.addItem(std::make_unique<NavigateProbe>(this, path.empty() ? L"" : www(path))));
    }
};

TEST(Playing, PlaysItemByItemWithTheRawEngineAndRecordsResponses)
{
    ProbePlayDocument d;
    NavigateProbe& first = d.probe(d.script(), "/raw/hundred.txt");
    NavigateProbe& second = d.probe(d.script(), "/raw/other.html");
    d.play();
    EXPECT_FALSE(d.engine.isPlaying());
    EXPECT_EQ(first.executions, 1);
    EXPECT_EQ(second.executions, 1);
    const auto firstResponses = ProbePlayDocument::responses(first);
    ASSERT_EQ(firstResponses.size(), 1u);
    EXPECT_EQ(firstResponses[0]->getContent(), std::string(100, 'x'));
    EXPECT_FALSE(firstResponses[0]->getErrorFlag());
    const auto secondResponses = ProbePlayDocument::responses(second);
    ASSERT_EQ(secondResponses.size(), 1u);
    EXPECT_EQ(secondResponses[0]->getContent(), "<p>other page</p>\n");
    // Play ended through the document's pause, the position resting on the last item of the tree
    // (here the last item's response).
    EXPECT_EQ(d.pauseCount, 1);
    ASSERT_NE(d.engine.getPlayPosition().current(), nullptr);
    EXPECT_TRUE(second.find(d.engine.getPlayPosition().current()->getId()));
    const auto count = [&](long hint) {
        return std::count_if(
            d.viewUpdates.begin(), d.viewUpdates.end(), [&](const auto& h) { return h.first == hint; });
    };
    EXPECT_EQ(count(Playing::HINT_ITEM_FINISHED), 2);
    EXPECT_EQ(count(Playing::HINT_PLAY_STOPPED), 1);
}

TEST(Playing, FailedResponsesRunTheErrorActionUnlessRecordingIsOff)
{
    for (const bool recordingOff : { false, true }) {
        SCOPED_TRACE(recordingOff);
        ProbePlayDocument d;
        if (recordingOff)
            d.preferences[std::wstring(Playing::DISABLE_RESPONSE_RECORDING)] = L"1";
        Step& step = *static_cast<Step*>(d.script().addItem(std::make_unique<Step>(&d, L"S")));
        step.setRepetitions(1);
        // The failing item has no action: the enclosing step's runs.
        step.setErrorAction(std::make_unique<RetryJumpAction>());
        NavigateProbe& missing = d.probe(step, "/raw/missing.html");
        NavigateProbe& after = d.probe(d.script(), "/raw/other.html");
        d.play(); // the step is the first item: no pause before it
        EXPECT_EQ(missing.executions, recordingOff ? 1 : 2);
        EXPECT_EQ(after.executions, 1);
        const auto responses = ProbePlayDocument::responses(missing);
        ASSERT_EQ(responses.size(), recordingOff ? 0u : 2u);
        for (Response* response : responses) {
            EXPECT_TRUE(response->getErrorFlag());
            EXPECT_EQ(response->getErrorCode(), 404u);
        }
    }
}

// A player that reads no records of good browses has them counted as their records would be;
// a failed browse still leaves its record.
TEST(Playing, UnderFailedOnlyGoodBrowsesAreCountedWithoutARecord)
{
    for (const auto records : { ScriptEngine::ResponseRecords::Every, ScriptEngine::ResponseRecords::FailedOnly }) {
        const bool failedOnly = records == ScriptEngine::ResponseRecords::FailedOnly;
        SCOPED_TRACE(failedOnly);
        ProbePlayDocument d;
        d.engine.setResponseRecords(records);
        NavigateProbe& good = d.probe(d.script(), "/raw/hundred.txt");
        NavigateProbe& missing = d.probe(d.script(), "/raw/missing.html");
        d.play();
        EXPECT_EQ(ProbePlayDocument::responses(good).size(), failedOnly ? 0u : 1u);
        const auto failed = ProbePlayDocument::responses(missing);
        ASSERT_EQ(failed.size(), 1u);
        EXPECT_TRUE(failed[0]->getErrorFlag());
        EXPECT_EQ(failed[0]->getErrorCode(), 404u);
        for (NavigateProbe* item : { &good, &missing }) {
            SCOPED_TRACE(item->getId());
            item->setModified(item->getId());
            const Summary& summary = item->getResponses()->getSummary();
            EXPECT_EQ(summary.getPlayed(), 1);
            EXPECT_EQ(summary.getSucceeded(), item == &good ? 1 : 0);
            EXPECT_EQ(summary.getFailed(), item == &good ? 0 : 1);
            EXPECT_EQ(item->getSummary().getPlayed(), 1);
        }
    }
}

TEST(Playing, PausesAtStepsAndBreakPoints)
{
    ProbePlayDocument d;
    NavigateProbe& first = d.probe(d.script(), "/raw/hundred.txt");
    Step& step = *static_cast<Step*>(d.script().addItem(std::make_unique<Step>(&d, L"S")));
    step.setRepetitions(1);
    NavigateProbe& inside = d.probe(step, "/raw/other.html");
    NavigateProbe& last = d.probe(d.script(), "/raw/inner.html");
    d.engine.setBreakPoint(last.getId());

    d.play();
    EXPECT_EQ(first.executions, 1);
    EXPECT_EQ(inside.executions, 0);
    EXPECT_FALSE(d.engine.isPlaying()); // paused before the step
    EXPECT_EQ(d.engine.getPlayPosition().current(), &step);

    d.resume();
    EXPECT_EQ(inside.executions, 1);
    EXPECT_TRUE(d.engine.isPlaying());
    EXPECT_EQ(d.engine.getPlayMode(), ScriptEngine::PLAY_SUSPENDED);
    // Suspended: ticks neither play nor time the item out.
    d.clock->advance(60000);
    for (int i = 0; i < 5; ++i)
        d.engine.tick();
    EXPECT_EQ(last.executions, 0);

    d.engine.setPlayMode(ScriptEngine::PLAY_CONTINUOUS);
    d.resume();
    EXPECT_EQ(last.executions, 1);
    EXPECT_FALSE(d.engine.isPlaying());
}

TEST(Playing, ATimedOutItemRunsItsTimeOutAction)
{
    ProbePlayDocument d;
    NavigateProbe& stuck = d.probe(d.script(), "");
    stuck.setTimeoutEnabled(true);
    stuck.setTimeoutSeconds(5);
    stuck.setTimeoutAction(std::make_unique<StopPlayingJumpAction>());
    NavigateProbe& after = d.probe(d.script(), "/raw/other.html");
    d.engine.reset(&d);
    static_cast<void>(d.engine.getCurrentState().play());
    d.engine.tick();
    EXPECT_TRUE(d.engine.isPlaying());
    d.clock->advance(6000);
    d.engine.tick();
    EXPECT_EQ(d.stopCount, 1);
    EXPECT_FALSE(d.engine.isPlaying());
    EXPECT_EQ(after.executions, 0);
}

TEST(Playing, ASecondCompletionDoesNotAdvanceAgainAndPlayPastTheEndStops)
{
    ProbePlayDocument d;
    auto& running = static_cast<test::TestPlayable&>(*d.script().addItem(std::make_unique<test::TestPlayable>(&d)));
    running.action = [](test::TestPlayable&) { return false; }; // finishes when the test says
    NavigateProbe& next = d.probe(d.script(), "/raw/other.html");
    NavigateProbe& last = d.probe(d.script(), "/raw/inner.html");
    d.engine.reset(&d);
    static_cast<void>(d.engine.getCurrentState().play());
    running.finishNow();
    running.finishNow();
    EXPECT_EQ(d.engine.getPlayPosition().current(), &next);
    d.engine.tick();
    EXPECT_EQ(next.executions, 1);
    EXPECT_EQ(last.executions, 0);
    while (d.engine.isPlaying())
        d.engine.tick();
    EXPECT_EQ(last.executions, 1);

    // Past the end: play finds nothing to play and goes back to idle at once.
    d.engine.getPlayPosition().end();
    const int stoppedBefore = static_cast<int>(std::count_if(d.viewUpdates.begin(), d.viewUpdates.end(),
        [](const auto& h) { return h.first == Playing::HINT_PLAY_STOPPED; }));
    EXPECT_FALSE(d.engine.getCurrentState().play() && d.engine.isPlaying());
    EXPECT_FALSE(d.engine.isPlaying());
    EXPECT_EQ(std::count_if(d.viewUpdates.begin(), d.viewUpdates.end(),
                  [](const auto& h) { return h.first == Playing::HINT_PLAY_STOPPED; }),
        stoppedBefore + 1);
    EXPECT_EQ(last.executions, 1);
}

// The engine keeps its Playing state from one play to the next (as a load-test session plays
// iteration after iteration): each play ends as its own did, whatever the one before left.
TEST(Playing, EachPlayOfTheKeptStateStartsAfresh)
{
    ProbePlayDocument d;
    auto& first = static_cast<test::TestPlayable&>(*d.script().addItem(std::make_unique<test::TestPlayable>(&d)));
    auto& second = static_cast<test::TestPlayable&>(*d.script().addItem(std::make_unique<test::TestPlayable>(&d)));
    first.action = second.action = [](test::TestPlayable&) { return false; }; // finish when the test says
    OstrelCommandLine commandLine;
    commandLine.autoExit = true;
    std::vector<bool> ended;
    Playing::setPlayExit({ &commandLine, {}, {}, [&](bool reachedEnd) { ended.push_back(reachedEnd); } });
    const struct ExitReset {
        ~ExitReset() { Playing::setPlayExit({}); }
    } exitReset;

    // Each play: what the test does once the first item has started, whether play reached the
    // end, and the plays of the first item by then (a next item left pending by the play before
    // would play it again at the first tick).
    struct Case {
        const char* name;
        std::function<void()> after;
        bool reachedEnd;
        int firstPlays;
    };
    const std::vector<Case> cases {
        { "to the end",
            [&] {
                first.finishNow();
                d.engine.tick();
                second.finishNow();
            },
            true, 1 },
        { "stopped with the next item pending",
            [&] {
                first.finishNow();
                d.stop();
            },
            false, 1 },
        { "stopped while the first item plays",
            [&] {
                d.engine.tick();
                d.stop();
            },
            false, 1 },
        { "to the end again",
            [&] {
                first.finishNow();
                d.engine.tick();
                second.finishNow();
            },
            true, 1 },
    };
    const ScriptEngineState* kept = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        first.executions = second.executions = 0;
        ended.clear();
        d.engine.reset(&d);
        ASSERT_TRUE(d.engine.getCurrentState().play());
        ASSERT_TRUE(d.engine.isPlaying());
        EXPECT_FALSE(static_cast<Playing&>(d.engine.getCurrentState()).getContinuePending());
        if (!kept)
            kept = d.engine.getCurrentStatePtr().get();
        EXPECT_EQ(d.engine.getCurrentStatePtr().get(), kept); // the same state, played again
        c.after();
        EXPECT_FALSE(d.engine.isPlaying());
        EXPECT_EQ(ended, std::vector<bool> { c.reachedEnd });
        EXPECT_EQ(first.executions, c.firstPlays);
    }

    // A state still held elsewhere (a call of it under way) is not played again: a new one is.
    d.engine.reset(&d);
    ASSERT_TRUE(d.engine.getCurrentState().play());
    const std::shared_ptr<ScriptEngineState> held = d.engine.getCurrentStatePtr();
    d.stop();
    d.engine.reset(&d);
    ASSERT_TRUE(d.engine.getCurrentState().play());
    EXPECT_NE(d.engine.getCurrentStatePtr(), held);
    EXPECT_TRUE(d.engine.isPlaying());
    d.stop();
}

// Play takes a finished item after every slot connected before the play began and before those
// connected while it runs, at every play of the kept state.
TEST(Playing, TakesAFinishedItemAfterTheSlotsConnectedBeforeThePlay)
{
    ProbePlayDocument d;
    auto& first = static_cast<test::TestPlayable&>(*d.script().addItem(std::make_unique<test::TestPlayable>(&d)));
    auto& second = static_cast<test::TestPlayable&>(*d.script().addItem(std::make_unique<test::TestPlayable>(&d)));
    first.action = second.action = [](test::TestPlayable&) { return false; }; // finish when the test says
    auto& itemPlayed = d.itemPlayedSignal;
    // Each slot notes, as the first item finishes, its name and whether play had taken the item
    // by then (it has set play to continue).
    std::vector<std::pair<char, bool>> seen;
    const auto slot = [&](char name) {
        return [&, name](Playable* item) {
            auto* playing = dynamic_cast<Playing*>(&d.engine.getCurrentState());
            if (item == &first)
                seen.emplace_back(name, playing && playing->getContinuePending());
        };
    };
    boost::signals2::scoped_connection slotA;
    boost::signals2::scoped_connection slotB;
    boost::signals2::scoped_connection slotC;
    struct Case {
        const char* name;
        std::function<void()> beforePlay;
        std::function<void()> whilePlaying;
        std::vector<std::pair<char, bool>> seen;
    };
    const std::vector<Case> cases {
        { "the first play", [&] { slotA = itemPlayed.connect(slot('a')); }, [] {}, { { 'a', false } } },
        { "again, nothing connected since", [] {}, [] {}, { { 'a', false } } },
        { "a slot connected between plays", [&] { slotB = itemPlayed.connect(slot('b')); }, [] {},
            { { 'a', false }, { 'b', false } } },
        { "a slot connected while playing", [] {}, [&] { slotC = itemPlayed.connect(slot('c')); },
            { { 'a', false }, { 'b', false }, { 'c', true } } },
        { "the play after it", [] {}, [] {}, { { 'a', false }, { 'b', false }, { 'c', false } } },
        { "a slot gone between plays", [&] { slotA.disconnect(); }, [] {}, { { 'b', false }, { 'c', false } } },
    };
    for (const Case& play : cases) {
        SCOPED_TRACE(play.name);
        seen.clear();
        first.executions = second.executions = 0;
        play.beforePlay();
        d.engine.reset(&d);
        ASSERT_TRUE(d.engine.getCurrentState().play());
        play.whilePlaying();
        first.finishNow();
        d.engine.tick();
        second.finishNow();
        EXPECT_FALSE(d.engine.isPlaying());
        EXPECT_EQ(seen, play.seen);
        EXPECT_EQ(first.executions, 1);
        EXPECT_EQ(second.executions, 1);
    }
    // Between plays the state takes nothing.
    seen.clear();
    first.finishNow();
    EXPECT_EQ(seen, (std::vector<std::pair<char, bool>> { { 'b', false }, { 'c', false } }));
    EXPECT_FALSE(d.engine.isPlaying());
}

TEST(Playing, ExitSummaryIsTwoLinesAndAnUnwritablePathIsReported)
{
    ProbePlayDocument d;
    Summary& summary = d.script().getSummary();
    summary.clear();
    test::TempDir dir;
    // 3 played, 2 succeeded, 1 failed, 0 warnings, 1 assertion, 0 time-outs.
    summary.setAttribute(L"played", 3);
    summary.setAttribute(L"succeeded", 2);
    summary.setAttribute(L"failed", 1);
    summary.setAttribute(L"assertions", 1);
    ASSERT_TRUE(Playing::writeExitSummary(d, dir.file("summary.csv").wstring()));
    EXPECT_EQ(test::readFileBytes(dir.file("summary.csv")),
        "played,succeeded,failed,warnings,assertions,timeouts\r\n3,2,1,0,1,0");
    EXPECT_FALSE(Playing::writeExitSummary(d, (dir.path() / "no" / "such" / "folder.csv").wstring()));
}

// The exit summary goes through the one atomic save: in a shared sticky folder (/tmp) it follows
// no link another user planted there, whose target would otherwise be replaced by the summary.
TEST(Playing, TheExitSummaryFollowsNoLinkOfAnotherUserInASharedFolder)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a link to another user";
    ProbePlayDocument d;
    test::TempDir dir;
    const std::filesystem::path shared = dir.file("shared");
    std::filesystem::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::filesystem::path victim = dir.file("victim");
    test::writeFileBytes(victim, "precious");
    const std::filesystem::path planted = shared / "summary.csv";
    std::filesystem::create_symlink(victim, planted);
    ASSERT_EQ(::lchown(planted.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(Playing::writeExitSummary(d, planted.wstring()));
    EXPECT_EQ(test::readFileBytes(victim), "precious");
    EXPECT_TRUE(std::filesystem::is_symlink(planted));
}

TEST(Playing, AnUnattendedRunWritesItsFilesAndQuitsEvenWhenTheSummaryCannotBeWritten)
{
    test::TempDir dir;
    for (const bool writable : { true, false }) {
        SCOPED_TRACE(writable);
        ProbePlayDocument d;
        d.probe(d.script(), "/raw/other.html");
        OstrelCommandLine commandLine;
        commandLine.autoExit = commandLine.saveReport = commandLine.saveSummary = true;
        commandLine.reportFile = dir.file("report.xml").wstring();
        commandLine.summaryFile
            = writable ? dir.file("summary.csv").wstring() : (dir.path() / "no" / "x.csv").wstring();
        std::vector<std::wstring> reports;
        int quits = 0;
        Playing::setPlayExit({ &commandLine,
            [&](ScriptDocument&, const std::wstring& path) {
                reports.push_back(path);
                throw GenericException(L"disk full");
            },
            [&](ScriptDocument&) { ++quits; }, {} });
        d.play();
        Playing::setPlayExit({});
        EXPECT_FALSE(d.engine.isPlaying());
        EXPECT_EQ(reports, std::vector<std::wstring> { commandLine.reportFile });
        EXPECT_EQ(quits, 1);
        if (writable) {
            // The counters themselves are the root summary's (see the exit summary test).
            const std::string written = test::readFileBytes(dir.file("summary.csv"));
            EXPECT_TRUE(written.starts_with("played,succeeded,failed,warnings,assertions,timeouts\r\n")) << written;
            EXPECT_EQ(std::count(written.begin(), written.end(), ','), 10) << written;
            EXPECT_FALSE(written.ends_with("\n")) << written;
        }
    }
}

} // namespace
} // namespace ostrel
