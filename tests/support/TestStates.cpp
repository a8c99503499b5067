/*
 * Plays a script through the engine with two small states. Playing from idle switches to the
 * playing state, which starts the first item on entry; each tick then waits for the running item,
 * moves on when it is done, or stops when nothing is left. Completion arrives by signal and is
 * only noted there, so the next item starts from a tick.
 */
#include "tests/support/TestStates.h"

#include "core/engine/Playable.h"
#include "core/model/ScriptDocument.h"
#include "core/model/ScriptIterator.h"
#include "core/engine/PlayDocument.h"

namespace ostrel::test {

bool TestIdleState::play()
{
    m_engine.changeState(std::make_shared<TestPlayingState>(m_engine));
    return true;
}

void TestPlayingState::stop()
{
    m_engine.resetPlayState();
    m_engine.reset(m_engine.getDocument());
}

ScriptEngineState* TestPlayingState::enter()
{
    // The handler captures this state, so leave must disconnect it. Signals of other items, such
    // as parents, are ignored.
    m_played = playDocumentOf(*m_engine.getDocument()).itemPlayedSignal.connect([this](Playable* item) {
        if (item == m_executing)
            m_done = true;
    });
    m_engine.getPlayPosition().reset();
    start(m_engine.nextPlayItem(true, m_engine.getPlayPosition()));
    return nullptr;
}

void TestPlayingState::leave() { m_played.disconnect(); }

void TestPlayingState::start(Playable* item)
{
    if (!item) {
        m_executing = nullptr;
        return;
    }
    // The first pass parks the item and suspends. When tick offers the same item again, m_pending
    // equals it and the breakpoint no longer holds it.
    if (m_engine.isBreakPointSet(item->getId()) && m_pending != item) {
        m_pending = item;
        m_engine.pushMode(ScriptEngine::PLAY_SUSPENDED);
        return;
    }
    m_pending = nullptr;
    m_executing = item;
    // Must be cleared before play, or an item finishing inside play would lose its completion and
    // be waited for without end.
    m_done = false;
    started.push_back(item);
    // The item may finish inside play (itemPlayedSignal sets m_done).
    static_cast<void>(item->play());
}

void TestPlayingState::advance()
{
    ScriptIterator& position = m_engine.getPlayPosition();
    if (m_engine.getPlayMode() == ScriptEngine::PLAY_NO_POSITION_INCREMENT) {
        // The position was moved for us (skip, jump): play what it stands on.
        if (m_engine.getAutoPopMode())
            m_engine.popMode();
        start(position.getFinished() ? nullptr : dynamic_cast<Playable*>(position.current()));
        return;
    }
    start(m_engine.nextPlayItem(true, position));
}

ScriptEngineState* TestPlayingState::tick()
{
    if (m_engine.getPlayMode() == ScriptEngine::PLAY_SUSPENDED)
        return nullptr;
    if (m_pending) {
        start(m_pending);
        return nullptr;
    }
    if (m_executing && !m_done) {
        // Ticks the running item first and then its playable ancestors, up to the root.
        for (ScriptItem* at = m_executing; at; at = at->getParent())
            if (auto* playable = dynamic_cast<Playable*>(at))
                playable->tick();
        return nullptr;
    }
    if (!m_engine.isPlayOnAllowed())
        return nullptr;
    if (m_executing)
        advance();
    // An item parked at a breakpoint still counts as work, so the run does not stop there.
    if (!m_executing && !m_pending)
        stop();
    return nullptr;
}

} // namespace ostrel::test
