#pragma once
// Minimal Idle and Playing states for engine tests; the program's own states come later. The
// Playing state plays the items that the engine's nextPlayItem picks, one per tick once the item
// before has announced itself played, ticks the running item and its playable ancestors, stops
// at breakpoints (PLAY_SUSPENDED until the test pops the mode) and goes back to Idle at the end.

#include "core/engine/EngineStates.h"
#include "core/engine/ScriptEngine.h"

#include <boost/signals2/connection.hpp>

#include <memory>
#include <vector>

namespace ostrel::test {

class TestIdleState : public BaseState, public std::enable_shared_from_this<TestIdleState> {
public:
    using BaseState::BaseState;
    bool play() override;
    void record() override { }
    void stop() override { }
    int entered = 0;
    ScriptEngineState* enter() override
    {
        ++entered;
        return nullptr;
    }
};

class TestPlayingState : public BaseState, public PlayingState {
public:
    explicit TestPlayingState(ScriptEngine& engine)
        : BaseState(engine)
    {
    }
    bool play() override { return false; }
    void record() override { }
    // Back to the idle state.
    void stop() override;
    ScriptEngineState* enter() override;
    ScriptEngineState* tick() override;
    void leave() override;
    Playable* getExecutingItem() override { return m_executing; }

    // The items in the order they were started.
    std::vector<Playable*> started;

private:
    // Plays the item, unless a breakpoint suspends play before it.
    void start(Playable* item);
    void advance();

    boost::signals2::scoped_connection m_played;
    Playable* m_executing = nullptr;
    Playable* m_pending = nullptr; // held at a breakpoint
    bool m_done = true;
};

} // namespace ostrel::test
