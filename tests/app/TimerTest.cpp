// Timers: fixed and random waits from expressions, waiting for checks, cascading over the
// following items of the scope, and the archive forms.
#include "app/items/checks/Timer.h"
#include "core/engine/Step.h"
#include "tests/app/CheckHarness.h"
#include "tests/support/ItemRoundTrip.h"

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// Each row gets its own harness, since the timer keeps the wait it worked out and collects
// warnings. The rows tell two empty-handed results apart: an expression that yields no number
// gives 0 and a warning, while an empty expansion gives -1 and no warning.
TEST(Timer, WaitTimesFromExpressions)
{
    struct Case {
        const char* name;
        std::int32_t type;
        // A null leaves the timer's own default in place, so the rows with nulls also pin the
        // defaults: 1000 for a fixed wait, 1000 to 2000 for a random one.
        const wchar_t *fixed, *lower, *upper;
        int low, high; // the wait lies in [low, high]
        // Null means that no warning is expected, except in the row with type 3, whose text is
        // built further down.
        const wchar_t* warning;
    };
    const Case cases[] = {
        { "defaults", Timer::WAIT_FIXED, nullptr, nullptr, nullptr, 1000, 1000, nullptr },
        { "variable", Timer::WAIT_FIXED, L"${pause}", nullptr, nullptr, 250, 250, nullptr },
        { "leading number", Timer::WAIT_FIXED, L"  300ms", nullptr, nullptr, 300, 300, nullptr },
        { "no number", Timer::WAIT_FIXED, L"${missing}x", nullptr, nullptr, 0, 0,
            L"Unable to parse sleep time from expression ${missing}x" },
        { "empty expansion", Timer::WAIT_FIXED, L"${empty}", nullptr, nullptr, -1, -1, nullptr },
        { "random defaults", Timer::WAIT_RANDOM, nullptr, nullptr, nullptr, 1000, 2000, nullptr },
        { "equal bounds", Timer::WAIT_RANDOM, nullptr, L"500", L"500", 500, 500, nullptr },
        { "bounds reversed", Timer::WAIT_RANDOM, nullptr, L"900", L"800", 800, 900, nullptr },
        { "bad lower", Timer::WAIT_RANDOM, nullptr, L"low", L"500", 0, 0,
            L"Unable to parse lower sleep time bound from expression low" },
        { "bad upper", Timer::WAIT_RANDOM, nullptr, L"5", L"up", 0, 0,
            L"Unable to parse upper sleep time bound from expression up" },
        { "bad type", 3, nullptr, nullptr, nullptr, 0, 0, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CheckHarness h;
        h.document.defineVariable(L"pause", L"250");
        h.document.defineVariable(L"missing", L"");
        h.document.defineVariable(L"empty", L"");
        auto& timer = h.add<Timer>(h.script());
        timer.setWaitType(c.type);
        if (c.fixed)
            timer.setWaitMs(c.fixed);
        if (c.lower)
            timer.setLowerMs(c.lower);
        if (c.upper)
            timer.setUpperMs(c.upper);
        const int wait = timer.getWaitTime();
        EXPECT_GE(wait, c.low);
        EXPECT_LE(wait, c.high);
        // The random rows need this second call: a fresh draw from 1000 to 2000 would almost
        // surely differ from the first. The -1 result is left out of the repeat check.
        if (wait >= 0) {
            EXPECT_EQ(timer.getWaitTime(), wait); // computed once per sleep
        }
        // Read after both calls, so a list of exactly one text also shows that asking again did
        // not warn again.
        const auto warnings = warningTexts(timer);
        if (c.warning) {
            EXPECT_EQ(warnings, std::vector<std::wstring> { c.warning });
        } else if (c.type == 3) {
            // This message carries the timer's id, which is known only once the item exists, so it
            // cannot stand in the table.
            EXPECT_EQ(warnings,
                std::vector<std::wstring> { format(L"Invalid wait type 3 specified for Timer %d", timer.getId()) });
        } else {
            EXPECT_TRUE(warnings.empty());
        }
    }
}

// The time from the start of play until the item announced itself played.
long playedAfterMs(CheckHarness& h, Playable& item, long stepMs = 50)
{
    const long start = h.clock->nowMs();
    // Stays -1 if the item is never announced, which fails the callers' lower bounds.
    long at = -1;
    auto connection = h.document.itemPlayedSignal.connect([&](Playable* played) {
        // Only the first announcement is kept. The time comes from the harness clock and so falls
        // on a beat of stepMs, which is why callers test a range and not an exact value.
        if (played == &item && at < 0)
            at = h.clock->nowMs() - start;
    });
    h.playToEnd(stepMs);
    return at;
}

TEST(Timer, FixedWaitAndWaitingForChecks)
{
    {
        CheckHarness h;
        auto& timer = h.add<Timer>(h.script());
        const long after = playedAfterMs(h, timer);
        // Strictly greater, because a pause ends only on a tick past its length. With 50 ms beats
        // the upper bound leaves room for two beats after 1000.
        EXPECT_GT(after, 1000);
        EXPECT_LE(after, 1100);
    }
    CheckHarness h;
    auto& timer = h.add<Timer>(h.script());
    timer.setWaitMs(L"200");
    bool passes = false;
    // The check reads the flag by reference on each call, so the tick handler below can change its
    // answer during play.
    auto& check = h.add<ScriptedCheck>(timer, [&] { return passes; });
    auto& clock = *h.clock;
    const long start = clock.nowMs();
    // The check starts passing at 3000 ms; the timer holds until then.
    auto ticking = h.document.tickSignal.connect([&] { passes = clock.nowMs() - start >= 3000; });
    const long after = playedAfterMs(h, timer);
    // The 200 ms pause is long over by now, so the check alone sets this time. Equality is allowed
    // because the flag may turn true on the tick at 3000 itself.
    EXPECT_GE(after, 3000);
    EXPECT_LE(after, 3100);
    // More than one question shows that the timer goes on asking while it waits.
    EXPECT_GT(check.asked, 1);
}

// Plays as a load-test session does: before each tick it sleeps until the playing item says it is
// due, else one 50 ms beat. Returns the ticks.
int playSleepingUntilDue(CheckHarness& h)
{
    static_cast<void>(h.engine.getCurrentState().play());
    int ticks = 0;
    // The cap ends the loop if play never finishes, so a stuck timer fails the test and does not
    // hang it.
    while (h.engine.isPlaying() && ticks < 1000) {
        // Looked up afresh before each tick, as a tick may move play to another item or leave none
        // playing.
        const Playable* playing = h.engine.getCurrentPlayingItem();
        const std::optional<long> due = playing ? playing->msUntilDue() : std::nullopt;
        // For a plain 1000 ms pause this is a single jump of 1001 ms, and the tick that follows
        // ends the pause.
        h.clock->advance(due ? *due : 50);
        h.tick();
        ++ticks;
    }
    return ticks;
}

// A pause tells when it is over, so a player can sleep through it; checks and time-outs are found
// by ticks alone, so with them it tells nothing and the beat goes on.
TEST(Timer, TellsWhenItsPauseIsOverUnlessTicksMustWatch)
{
    enum class With { Nothing, Check, OwnTimeout, StepTimeout };
    struct Case {
        const char* name;
        With with;
        bool due;
    };
    const Case cases[] = {
        { "plain pause", With::Nothing, true },
        { "a check to pass", With::Check, false },
        { "its own time-out", With::OwnTimeout, false },
        { "its step's time-out", With::StepTimeout, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CheckHarness h;
        auto& step = h.add<Step>(h.script(), L"paced");
        auto& timer = h.add<Timer>(step);
        timer.setWaitMs(L"1000");
        // This check passes at once, yet no due time is expected: having a check is enough,
        // whatever it answers.
        if (c.with == With::Check)
            h.add<ScriptedCheck>(timer, [] { return true; });
        // The time-out goes on the timer or on the step around it, as one on an enclosing item
        // must keep the ticks going too. The cast gives both branches a common type.
        Playable& timed = c.with == With::StepTimeout ? static_cast<Playable&>(step) : timer;
        if (c.with == With::OwnTimeout || c.with == With::StepTimeout) {
            timed.setTimeoutEnabled(true);
            // Far longer than the pause, so it does not run out here; only its being enabled
            // matters.
            timed.setTimeoutSeconds(60);
        }
        EXPECT_EQ(timer.msUntilDue(), std::nullopt) << "not playing";
        h.engine.setPlayPosition(timer);
        // False means the item is not finished and play stays with it.
        EXPECT_FALSE(timer.execute());
        if (c.due) {
            EXPECT_EQ(timer.msUntilDue(), std::optional<long>(1001)); // tick ends it once 1000 ms are past
            h.clock->advance(400);
            // The remainder follows the clock: 1001 - 400 = 601.
            EXPECT_EQ(timer.msUntilDue(), std::optional<long>(601));
        } else {
            EXPECT_EQ(timer.msUntilDue(), std::nullopt);
        }
        // Drops the pause started by hand, so that the second half plays the script from the
        // beginning. The start time is read afterwards because the clock has already moved in the
        // plain case.
        h.engine.resetPlayState();
        const long start = h.clock->nowMs();
        // Measured as in playedAfterMs, but that helper steps the clock evenly, and here the
        // sleeping player must drive it.
        const long played = [&] {
            long at = -1;
            auto connection = h.document.itemPlayedSignal.connect([&](Playable* item) {
                if (item == &timer && at < 0)
                    at = h.clock->nowMs() - start;
            });
            const int ticks = playSleepingUntilDue(h);
            // Slept through: one tick ends the pause. Kept to the beat: twenty or more.
            if (c.due)
                EXPECT_LE(ticks, 3);
            else
                EXPECT_GE(ticks, 20);
            return at;
        }();
        // The same window holds for both ways of playing: sleeping through the pause must not
        // change when it ends.
        EXPECT_GT(played, 1000);
        EXPECT_LE(played, 1100);
        EXPECT_EQ(timer.msUntilDue(), std::nullopt) << "the pause is over";
    }
}

TEST(Timer, CascadeWaitsAfterEachItemOfItsScope)
{
    CheckHarness h;
    auto& step = h.add<Step>(h.script(), L"paced");
    auto& timer = h.add<Timer>(step);
    timer.setWaitMs(L"500");
    timer.setCascade(true);
    auto& a = h.add<TestPlayable>(step);
    auto& b = h.add<TestPlayable>(step);
    auto& after = h.add<Step>(h.script(), L"after");
    auto& c = h.add<TestPlayable>(after);
    const long start = h.clock->nowMs();
    std::map<Playable*, long> startedAt;
    // The actions finish at once, so the gaps between the recorded starts are the timer's waits
    // plus a few beats.
    for (TestPlayable* item : { &a, &b, &c })
        item->action = [&, item](TestPlayable&) {
            startedAt[item] = h.clock->nowMs() - start;
            return true;
        };
    h.playToEnd(50);
    // T waits 500, A plays, T waits 500 after A, B plays, T waits after B; C plays outside.
    EXPECT_GT(startedAt[&a], 500);
    EXPECT_GT(startedAt[&b] - startedAt[&a], 500);
    // 500 ms of waiting plus three 50 ms beats of slack.
    EXPECT_LE(startedAt[&b] - startedAt[&a], 650);
    // The wait after the last item of the scope still holds play back, although the next item lies
    // outside it.
    EXPECT_GT(startedAt[&c] - startedAt[&b], 500);
    EXPECT_LE(startedAt[&c] - startedAt[&b], 650);
    EXPECT_TRUE(h.document.pendingTimers.empty());
    EXPECT_EQ(h.document.completed.size(), 2U);
    EXPECT_FALSE(timer.isCascadePending());
}

TEST(Timer, AbandonedCascadeStopsHoldingPlay)
{
    CheckHarness h;
    auto& step = h.add<Step>(h.script(), L"paced");
    auto& timer = h.add<Timer>(step);
    timer.setCascade(true);
    timer.setWaitMs(L"0");
    auto& inside = h.add<TestPlayable>(step);
    auto& outside = h.add<TestPlayable>(h.script());
    h.engine.setPlayPosition(inside);
    EXPECT_FALSE(timer.execute());
    // Called by hand in place of the engine finishing the item. It puts the timer on the
    // document's pending list and switches the engine to its waiting mode, even for a wait of 0.
    timer.afterItemPlay(&inside);
    EXPECT_EQ(h.document.pendingTimers.size(), 1U);
    EXPECT_EQ(h.engine.getPlayMode(), ScriptEngine::PLAY_TIMER_WAIT);
    h.engine.setPlayPosition(outside); // play moved out of the scope meanwhile
    h.tick();
    EXPECT_TRUE(h.document.pendingTimers.empty());
    // All three traces must go: the pending entry, the timer's own flag and the engine's mode. A
    // leftover waiting mode would keep play held.
    EXPECT_FALSE(timer.isCascadePending());
    EXPECT_NE(h.engine.getPlayMode(), ScriptEngine::PLAY_TIMER_WAIT);
}

TEST(Timer, ArchiveFormsWithSchemaGates)
{
    TestDocument document;
    Timer timer(&document);
    timer.setWaitMs(L"3000");
    timer.setCascade(true);
    // Type and bounds differ from the defaults, so a field that was not stored shows up as its
    // default after loading.
    timer.setWaitType(Timer::WAIT_RANDOM);
    timer.setLowerMs(L"${lo}");
    timer.setUpperMs(L"700");
    struct Case {
        std::uint32_t schema;
        bool cascade, random;
    };
    for (const ArchiveForm form : BOTH_FORMS) {
        // Schema 4 carries everything, 3 and 2 lose the wait type and bounds, and 1 loses the
        // cascade flag as well. The fixed wait survives in all four.
        for (const Case c :
            { Case { 4, true, true }, Case { 3, true, false }, Case { 2, true, false }, Case { 1, false, false } }) {
            SCOPED_TRACE(std::string(formName(form)) + " schema " + std::to_string(c.schema));
            StoredForm stored;
            // The layout written and the schema number stored are set together, so the reader
            // meets data that matches its label.
            stored.written.schemas = { { "Timer", c.schema } };
            stored.storedSchemas = { { "Timer", c.schema } };
            TestDocument into;
            const auto read = storeAndLoad<Timer>(form, timer, into, stored);
            ASSERT_TRUE(read);
            EXPECT_EQ(read->getWaitMs(), L"3000");
            EXPECT_EQ(read->getCascade(), c.cascade);
            // Below schema 4 the timer loads as a fixed one with bounds 1000 and 2000, the
            // defaults of a new timer.
            EXPECT_EQ(read->getWaitType(), c.random ? Timer::WAIT_RANDOM : Timer::WAIT_FIXED);
            EXPECT_EQ(read->getLowerMs(), c.random ? L"${lo}" : L"1000");
            EXPECT_EQ(read->getUpperMs(), c.random ? L"700" : L"2000");
        }
    }
}

} // namespace
