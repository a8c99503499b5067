/*
 * Drives a ScriptEngine directly and checks the order in which it enters, ticks and leaves its
 * states, how play modes stack, when it falls silent and which item it plays next. State order is
 * observed through recording states and a signal handler that write into one shared list of
 * strings. The tests that need a script build a small tree in a PlayHarness, start it, and then
 * either tick the engine or ask nextPlayItem for one item at a time. Trees are built before the
 * start, and positions and counters are read afterwards from the same live objects.
 */
#include "core/engine/ScriptEngine.h"
#include "core/engine/ResponseError.h"
#include "core/engine/ResponsesItem.h"
#include "core/model/MiscUtils.h"
#include "core/engine/Step.h"
#include "tests/support/PlayHarness.h"
#include "tests/support/TestPlayable.h"

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// Records the protocol calls it receives; its tick may re-enter the engine once.
class RecordingTestState : public BaseState {
public:
    // The list is held by reference, so it must outlive the state. Two states given the same list
    // leave one interleaved record, which is what makes their relative order testable.
    RecordingTestState(ScriptEngine& engine, std::vector<std::string>& calls, std::string name)
        : BaseState(engine)
        , m_calls(calls)
        , m_name(std::move(name))
    {
    }
    bool play() override { return true; }
    void record() override { }
    void stop() override { }
    ScriptEngineState* enter() override
    {
        m_calls.push_back(m_name + ".enter");
        return nullptr;
    }
    void leave() override { m_calls.push_back(m_name + ".leave"); }
    ScriptEngineState* tick() override
    {
        m_calls.push_back(m_name + ".tick");
        if (reenter) {
            // Cleared before the nested call, since that call comes back into this same method.
            // With the flag still set it would recurse without end.
            reenter = false;
            getEngine().tick();
        }
        return nullptr;
    }
    bool reenter = false;

private:
    std::vector<std::string>& m_calls;
    std::string m_name;
};

// Registered under the crawler's name: the engine recognises it by that name alone.
class CrawlerItem : public TestPlayable {
    OSTREL_DECLARE_SERIAL(CrawlerItem)
public:
    using TestPlayable::TestPlayable;
};
OSTREL_IMPLEMENT_SERIAL(CrawlerItem, "SpiderItem", 1, &TestPlayable::s_runtimeClass)

} // namespace

// The engine keeps one state of each type for its life and lends it only while nothing else
// holds it: not current, no call of it under way.
TEST(ScriptEngine, KeptStatesAreLentOnlyWhileNothingElseHoldsThem)
{
    ScriptEngine engine;
    // The raw pointer serves for comparing identity. The temporary shared_ptr dies at the end of
    // this statement, so the state counts as free again when the loop starts.
    const ScriptEngineState* const kept = engine.keptState<TestIdleState>().get(); // given back at once
    struct Case {
        const char* name;
        bool held; // a caller still holds the state
        bool current;
        bool lent; // the kept state is lent
    };
    // The rows share one engine and run in order. The last repeats the first, to show that the
    // kept state can be lent again after having been held and after having been current.
    for (const Case c : { Case { "given back", false, false, true }, Case { "held by a caller", true, false, false },
             Case { "current", false, true, false }, Case { "given back again", false, false, true } }) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<TestIdleState> holder;
        if (c.held)
            holder = engine.keptState<TestIdleState>();
        if (c.current)
            engine.changeState(engine.keptState<TestIdleState>());
        const std::shared_ptr<TestIdleState> lent = engine.keptState<TestIdleState>();
        // A kept state that is in use does not make the request fail: the caller gets a different
        // instance, so the result is non-null in all four rows.
        ASSERT_NE(lent, nullptr);
        EXPECT_EQ(lent.get() == kept, c.lent);
        // Takes the current state away before the next row. Otherwise the state made current in
        // the third row would still be in use in the fourth, which expects to be lent the kept
        // one.
        engine.changeState(nullptr);
    }
    // Each type keeps its own.
    const ScriptEngineState* const playing = engine.keptState<TestPlayingState>().get();
    EXPECT_NE(playing, kept);
    EXPECT_EQ(engine.keptState<TestPlayingState>().get(), playing);
    EXPECT_EQ(engine.keptState<TestIdleState>().get(), kept);
}

TEST(ScriptEngine, StatesAreLeftAndEnteredInOrderAndEachChangeIsSignalled)
{
    ScriptEngine engine;
    std::vector<std::string> calls;
    int changes = 0;
    // The signal writes into the same list as the states, so its place after leave and enter is
    // checked along with its count.
    engine.stateChangedSignal.connect([&] { calls.push_back("signal"), ++changes; });
    auto first = std::make_shared<RecordingTestState>(engine, calls, "a");
    auto second = std::make_shared<RecordingTestState>(engine, calls, "b");
    engine.setIdleState(first);
    EXPECT_TRUE(calls.empty()) << "setting the idle state enters nothing";

    TestDocument document;
    // Reset is what enters the idle state and accounts for the first two entries, "a.enter" and
    // "signal". The change to the second state adds the next three and the tick adds the last.
    engine.reset(&document);
    engine.changeState(second);
    engine.tick();
    EXPECT_EQ(calls, (std::vector<std::string> { "a.enter", "signal", "a.leave", "b.enter", "signal", "b.tick" }));
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(&engine.getCurrentState(), second.get());
    EXPECT_FALSE(engine.isPlaying());
    EXPECT_FALSE(engine.isRecording());
}

TEST(ScriptEngine, ReenteredTickStillReachesTheStateAndClearsAtTheEnd)
{
    ScriptEngine engine;
    engine.tick(); // no state: nothing happens
    std::vector<std::string> calls;
    auto state = std::make_shared<RecordingTestState>(engine, calls, "s");
    engine.changeState(state);
    state->reenter = true;
    // This tick leaves two entries, its own and the nested one's. The plain tick after it leaves
    // one more, which shows that the engine still delivers ticks normally once a nested one has
    // returned.
    engine.tick();
    engine.tick();
    EXPECT_EQ(calls, (std::vector<std::string> { "s.enter", "s.tick", "s.tick", "s.tick" }));
}

TEST(ScriptEngine, ModesPushPopAndNames)
{
    ScriptEngine engine;
    EXPECT_EQ(engine.getPlayMode(), ScriptEngine::PLAY_STEP);
    engine.popMode();
    EXPECT_EQ(engine.getPlayMode(), ScriptEngine::PLAY_STEP) << "an empty stack keeps the mode";
    // A push saves the mode in force and then replaces it. After both pushes the mode is
    // PLAY_TIMER_WAIT, with PLAY_STEP and PLAY_SUSPENDED saved beneath it.
    engine.pushMode(ScriptEngine::PLAY_SUSPENDED);
    engine.pushMode(ScriptEngine::PLAY_TIMER_WAIT);
    EXPECT_EQ(engine.getModeStackSize(), 2u);
    // This overwrites PLAY_TIMER_WAIT, which is on no stack, so the next pop brings back
    // PLAY_SUSPENDED and PLAY_CONTINUOUS is lost.
    engine.setPlayMode(ScriptEngine::PLAY_CONTINUOUS);
    EXPECT_EQ(engine.getModeStackSize(), 2u) << "setPlayMode leaves the stack alone";
    engine.popMode();
    EXPECT_EQ(engine.getPlayMode(), ScriptEngine::PLAY_SUSPENDED);
    engine.popMode();
    EXPECT_EQ(engine.getPlayMode(), ScriptEngine::PLAY_STEP);

    // The numbers are written out instead of the enumerators, so reordering the enum fails here
    // too. 7 and -1 lie just outside the named range on either side.
    const std::vector<std::pair<int, std::wstring>> names { { 0, L"PLAY_CONTINUOUS" }, { 1, L"PLAY_STEP" },
        { 2, L"PLAY_SINGLE_STEP" }, { 3, L"PLAY_NO_POSITION_INCREMENT" }, { 4, L"PLAY_SUSPENDED" },
        { 5, L"PLAY_EXTERNAL_CONTROL" }, { 6, L"PLAY_TIMER_WAIT" }, { 7, L"UNKNOWN" }, { -1, L"UNKNOWN" } };
    for (const auto& [mode, name] : names)
        EXPECT_EQ(ScriptEngine::playModeAsString(static_cast<ScriptEngine::PlayMode>(mode)), name) << mode;
}

TEST(ScriptEngine, PlayOnIsAllowedUnlessExternalControlOrTimersLieUnderneath)
{
    struct Case {
        ScriptEngine::PlayMode base;
        bool pushNoIncrement;
        bool allowed;
    };
    const std::vector<Case> cases { { ScriptEngine::PLAY_STEP, false, true },
        { ScriptEngine::PLAY_EXTERNAL_CONTROL, false, false }, { ScriptEngine::PLAY_TIMER_WAIT, false, false },
        { ScriptEngine::PLAY_SUSPENDED, false, true }, { ScriptEngine::PLAY_STEP, true, true },
        { ScriptEngine::PLAY_EXTERNAL_CONTROL, true, false }, { ScriptEngine::PLAY_TIMER_WAIT, true, false } };
    // PLAY_NO_POSITION_INCREMENT does not decide by itself: the mode saved under it does. With
    // PLAY_EXTERNAL_CONTROL set and then the push, the current mode is harmless but the saved one
    // still forbids playing on.
    for (const Case& c : cases) {
        SCOPED_TRACE(ScriptEngine::playModeAsString(c.base) + (c.pushNoIncrement ? L" + push" : L""));
        ScriptEngine engine;
        engine.setPlayMode(c.base);
        if (c.pushNoIncrement)
            engine.pushMode(ScriptEngine::PLAY_NO_POSITION_INCREMENT);
        EXPECT_EQ(engine.isPlayOnAllowed(), c.allowed);
    }
    ScriptEngine bare;
    // Set rather than pushed, so the stack stays empty and there is no mode underneath to consult.
    bare.setPlayMode(ScriptEngine::PLAY_NO_POSITION_INCREMENT);
    EXPECT_TRUE(bare.isPlayOnAllowed()) << "nothing under it: play may go on";
}

TEST(ScriptEngine, BreakpointsAndSilence)
{
    PlayHarness h;
    auto& first = h.add<TestPlayable>(h.script());
    auto& crawler = h.add<CrawlerItem>(h.script());
    auto& inside = h.add<TestPlayable>(crawler);
    h.start();

    h.engine.setBreakPoint(first.getId());
    // Setting the same breakpoint twice does not count up: the single clear below removes it.
    h.engine.setBreakPoint(first.getId());
    EXPECT_TRUE(h.engine.isBreakPointSet(first.getId()));
    h.engine.clearBreakPoint(inside.getId()); // not set: nothing happens
    h.engine.clearBreakPoint(first.getId());
    EXPECT_FALSE(h.engine.isBreakPointSet(first.getId()));

    h.engine.setSilent(false);
    // The position is already inside the crawler, so it is the idle state that keeps the crawler
    // from silencing the engine here.
    h.engine.setPlayPosition(inside);
    EXPECT_FALSE(h.engine.getSilent()) << "idle: the flag alone";
    // The setter also writes the static flag in MiscUtils, which outlives this engine. It is put
    // back to false below, so that the later silence comes from the crawler alone.
    h.engine.setSilent(true);
    EXPECT_TRUE(MiscUtils::isSilent);
    h.engine.setSilent(false);
    EXPECT_FALSE(MiscUtils::isSilent);

    // Playing, suspended at a breakpoint on the item inside the crawler.
    h.engine.setBreakPoint(inside.getId());
    static_cast<void>(h.engine.getCurrentState().play());
    for (int i = 0; i < 3; ++i)
        h.engine.tick();
    ASSERT_TRUE(h.engine.isPlaying());
    EXPECT_EQ(h.engine.getPlayMode(), ScriptEngine::PLAY_SUSPENDED);
    EXPECT_EQ(h.engine.getCurrentPlayingItem(), &inside) << "held at the breakpoint";
    EXPECT_TRUE(h.engine.getSilent()) << "an item inside the crawler";
    EXPECT_EQ(inside.executions, 0);
    // Seeking moves the position without executing anything, so the silence rule can be asked
    // about several places during one suspended run.
    h.engine.getPlayPosition().seek(&crawler);
    EXPECT_TRUE(h.engine.getSilent()) << "the crawler itself";
    h.engine.getPlayPosition().seek(&first);
    EXPECT_FALSE(h.engine.getSilent());
    // The position has to return to the held item before play resumes, or the tick would go on
    // from the first item. The breakpoint is still set, yet after the pop the item executes
    // instead of being held again.
    h.engine.getPlayPosition().seek(&inside);
    h.engine.popMode();
    h.engine.tick();
    EXPECT_EQ(inside.executions, 1);
    EXPECT_EQ(h.engine.getCurrentExecutionContext(), &inside);
    while (h.engine.isPlaying())
        h.engine.tick();
    EXPECT_EQ(h.engine.getCurrentExecutionContext(), nullptr);
    EXPECT_EQ(h.document.stopCount, 1);
}

TEST(ScriptEngine, NextPlayItemPassesOverWhatMustNotPlay)
{
    PlayHarness h;
    auto& a = h.add<TestPlayable>(h.script());
    h.add<TestPlayable>(h.script(), false); // inactive
    // A plain ScriptItem is not played itself, but the walk goes through it and finds the item
    // inside.
    auto* container = h.script().addItem(std::make_unique<ScriptItem>(&h.document));
    auto& b = h.add<TestPlayable>(*container);
    auto& error = h.add<ResponseError>(b, L"Playback Warning", ResponseError::RESPONSE_WARNING, L"x");
    h.add<TestPlayable>(error); // below a recorded error
    auto& c = h.add<TestPlayable>(h.script());
    h.start();

    std::vector<Playable*> order;
    // The iterator passed in is moved by the call, so repeating it walks the script. Null ends the
    // walk, and asking again at the finished position gives null once more.
    while (Playable* next = h.engine.nextPlayItem(true, h.engine.getPlayPosition()))
        order.push_back(next);
    EXPECT_EQ(order, (std::vector<Playable*> { &a, &b, &c }));
    EXPECT_TRUE(h.engine.getPlayPosition().getFinished());
    EXPECT_EQ(h.engine.nextPlayItem(true, h.engine.getPlayPosition()), nullptr);
}

TEST(ScriptEngine, LeavingStepsCountsClosesAndRestarts)
{
    // script: outer(2) { x, inner(3) { y } }, z
    PlayHarness h;
    auto& outer = h.add<Step>(h.script(), L"outer");
    outer.setRepetitions(2);
    auto& x = h.add<TestPlayable>(outer);
    auto& inner = h.add<Step>(outer, L"inner");
    inner.setRepetitions(3);
    auto& y = h.add<TestPlayable>(inner);
    auto& z = h.add<TestPlayable>(h.script());
    h.start();

    std::vector<ScriptItem*> order;
    ScriptIterator& position = h.engine.getPlayPosition();
    while (Playable* next = h.engine.nextPlayItem(true, position)) {
        order.push_back(next);
        // Stands in for execution, which the bare walk does not do. The inner step ends the first
        // outer pass with its counter at 3, and must restart from 0 to give three passes in the
        // second.
        if (auto* step = dynamic_cast<Step*>(next))
            static_cast<void>(step->play()); // execute: counter to 0, first pass
    }
    // A step is returned when it is entered, not for its further passes: the inner step appears
    // once and is followed by three visits to its child, and this happens twice.
    const std::vector<ScriptItem*> expected { &outer, &x, &inner, &y, &y, &y, &x, &inner, &y, &y, &y, &z };
    EXPECT_EQ(order, expected);
    EXPECT_EQ(outer.getCurrentRepetitionCount(), 2u);
    EXPECT_EQ(inner.getCurrentRepetitionCount(), 3u);
}

TEST(ScriptEngine, LookAheadClosesStepsOnlyAtTheEndOfTheScript)
{
    PlayHarness h;
    auto& step = h.add<Step>(h.script(), L"s");
    step.setRepetitions(1);
    auto& a = h.add<TestPlayable>(step);
    auto& b = h.add<TestPlayable>(h.script());
    h.start();
    ScriptIterator& position = h.engine.getPlayPosition();
    ASSERT_EQ(h.engine.nextPlayItem(true, position), &step);
    static_cast<void>(step.play());
    ASSERT_EQ(h.engine.nextPlayItem(true, position), &a);

    // Next lies outside the step: a look-ahead does not count it.
    auto ahead = position.clone();
    EXPECT_EQ(h.engine.nextPlayItem(false, *ahead), &b);
    EXPECT_EQ(step.getCurrentRepetitionCount(), 0u);

    // At the end of the script steps are closed whatever the flag says.
    ahead->seek(&a);
    auto& c = h.add<TestPlayable>(step);
    ahead->seek(&c);
    h.script().removeItem(b.getId());
    // With the item after the step gone, nothing follows the last child. Reaching the end closes
    // the step, so its counter goes from 0 to 1 even though the flag is false.
    EXPECT_EQ(h.engine.nextPlayItem(false, *ahead), nullptr);
    EXPECT_TRUE(ahead->getFinished());
    EXPECT_EQ(step.getCurrentRepetitionCount(), 1u);
}

TEST(ScriptEngine, SetPlayPositionUpdatesViewsAndResetStops)
{
    PlayHarness h;
    auto& a = h.add<TestPlayable>(h.script());
    h.start();
    h.engine.setPlayPosition(a);
    EXPECT_EQ(h.engine.getCurrentPlayingItem(), &a);
    ASSERT_FALSE(h.document.viewUpdates.empty());
    EXPECT_EQ(h.document.viewUpdates.back().first, 5);
    h.engine.resetPlayState();
    EXPECT_EQ(h.engine.getCurrentPlayingItem(), nullptr);
    // The reset stops the document even though this test never calls play.
    EXPECT_EQ(h.document.stopCount, 1);
}
