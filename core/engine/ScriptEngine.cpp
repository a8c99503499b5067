#include "core/engine/ScriptEngine.h"

#include "core/engine/Playable.h"
#include "core/engine/ResponseError.h"
#include "base/Logging.h"
#include "core/model/MiscUtils.h"
#include "core/engine/Script.h"
#include "core/model/ExactCast.h"
#include "core/model/ScriptDocument.h"
#include "core/model/ScriptIterator.h"
#include "core/engine/Step.h"

#include <array>

namespace ostrel {

log4cpp::Category& ScriptEngine::log = logCategory("ScriptEngine");

namespace {
// The views' update hint for a moved play position.
constexpr long HINT_PLAY_POSITION = 5;
// Registration name of the crawler item: nothing it plays may raise a message box.
constexpr std::string_view CRAWLER_CLASS = "SpiderItem";

constexpr std::array<std::wstring_view, 7> MODE_NAMES { L"PLAY_CONTINUOUS", L"PLAY_STEP", L"PLAY_SINGLE_STEP",
    L"PLAY_NO_POSITION_INCREMENT", L"PLAY_SUSPENDED", L"PLAY_EXTERNAL_CONTROL", L"PLAY_TIMER_WAIT" };

// Whether the item is an error record, told by its registered class chain: a cast through the
// bases of the parent of every item the play position passes (a step, nearly always) costs more
// than the rest of the move.
bool isErrorRecord(const ScriptItem* item)
{
    for (const RuntimeClass* type = item ? &item->getRuntimeClass() : nullptr; type; type = type->base)
        if (type == &ResponseError::s_runtimeClass)
            return true;
    return false;
}

// The innermost step that strictly encloses the item.
Step* enclosingStep(ScriptItem* item)
{
    for (ScriptItem* parent = item ? item->getParent() : nullptr; parent; parent = parent->getParent())
        if (Step* step = stepOf(parent))
            return step;
    return nullptr;
}
} // namespace

ScriptEngine::ScriptEngine()
    : m_clock(PlayClock::system())
{
}

ScriptEngine::~ScriptEngine() = default;

void ScriptEngine::reset(PlayDocument* document)
{
    m_document = document;
    m_playPosition = std::make_shared<ScriptIterator>(document ? document->getScript() : nullptr);
    changeState(m_idleState);
}

void ScriptEngine::changeState(std::shared_ptr<ScriptEngineState> state)
{
    if (m_currentState)
        m_currentState->leave();
    // Keep the old state alive until the new one has been entered: its leave may have queued
    // work that still refers to it.
    const std::shared_ptr<ScriptEngineState> previous = std::exchange(m_currentState, std::move(state));
    m_playingState = m_currentState ? m_currentState->asPlayingState() : nullptr;
    m_recording = m_currentState && m_currentState->isRecordingState();
    if (m_currentState)
        static_cast<void>(m_currentState->enter());
    stateChangedSignal();
}

GUIState& ScriptEngine::getCurrentState() const { return *m_currentState; }

void ScriptEngine::tick()
{
    if (!m_currentState)
        return;
    // Hold the state: its tick may replace it.
    const std::shared_ptr<ScriptEngineState> state = m_currentState;
    if (m_inTick) {
        logDebug(log, L"Recursive tick (inTick = true)");
        static_cast<void>(state->tick());
        return;
    }
    m_inTick = true;
    struct ClearInTick {
        bool& flag;
        ~ClearInTick() { flag = false; }
    } clear { m_inTick };
    static_cast<void>(state->tick());
}

Playable* ScriptEngine::getCurrentPlayingItem() const
{
    ScriptItem* current = m_playPosition ? m_playPosition->current() : nullptr;
    return current ? current->asPlayable() : nullptr;
}

Playable* ScriptEngine::getCurrentExecutionContext() const
{
    return m_playingState ? m_playingState->getExecutingItem() : nullptr;
}

ScriptIterator& ScriptEngine::getPlayPosition() const { return *m_playPosition; }

void ScriptEngine::setPlayPosition(ScriptItem& item)
{
    m_playPosition->seek(&item);
    if (m_document)
        m_document->updateViews(HINT_PLAY_POSITION, nullptr);
}

void ScriptEngine::resetPlayState()
{
    if (m_playPosition)
        m_playPosition->reset();
    if (m_document)
        m_document->stop();
}

std::wstring ScriptEngine::playModeAsString(PlayMode mode)
{
    const auto index = static_cast<std::int64_t>(mode);
    if (index < 0 || index >= static_cast<std::int64_t>(MODE_NAMES.size()))
        return L"UNKNOWN";
    return std::wstring(MODE_NAMES[static_cast<std::size_t>(index)]);
}

void ScriptEngine::pushMode(PlayMode mode)
{
    const PlayMode old = m_playMode;
    m_modeStack.push_back(old);
    m_playMode = mode;
    // Every request pushes and pops a mode: the names are made only when they are logged.
    if (logEnabled(log, log4cpp::Priority::DEBUG))
        logDebug(log, L"Push Play Mode %s ==> %s", playModeAsString(old), playModeAsString(mode));
}

void ScriptEngine::popMode()
{
    if (m_modeStack.empty())
        return;
    const PlayMode old = m_playMode;
    m_playMode = m_modeStack.back();
    m_modeStack.pop_back();
    if (logEnabled(log, log4cpp::Priority::DEBUG))
        logDebug(log, L"Pop Play Mode %s ==> %s", playModeAsString(old), playModeAsString(m_playMode));
}

bool ScriptEngine::isPlayOnAllowed() const
{
    PlayMode mode = m_playMode;
    // The mode a pushed PLAY_NO_POSITION_INCREMENT lies over decides; with none under it (only
    // reachable through setPlayMode) play may go on.
    if (mode == PLAY_NO_POSITION_INCREMENT && !m_modeStack.empty())
        mode = m_modeStack.back();
    return mode != PLAY_EXTERNAL_CONTROL && mode != PLAY_TIMER_WAIT;
}

void ScriptEngine::setSilent(bool silent)
{
    m_silent = silent;
    MiscUtils::isSilent = silent;
}

bool ScriptEngine::getSilent() const
{
    if (isPlaying()) {
        // Compared by registration name: a subclass registered under its own name does not count.
        if (Playable* item = getCurrentPlayingItem()) {
            for (ScriptItem* at = item; at; at = at->getParent())
                if (at->getRuntimeClass().name == CRAWLER_CLASS)
                    return true;
        }
    }
    return m_silent;
}

Playable* ScriptEngine::nextPlayItem(bool closeSteps, ScriptIterator& iterator)
{
    // Before the first step (and after the end) the iterator stands on the root, which no step
    // encloses.
    ScriptItem* prev = iterator.getFinished() ? nullptr : iterator.current();
    logInfo(log, L"nextPlayItem %d", prev ? prev->getId() : -1L);

    ScriptItem* next = nullptr;
    for (;;) {
        iterator.forward();
        if (iterator.getFinished())
            break;
        ScriptItem* at = iterator.current();
        Playable* playable = at ? at->asPlayable() : nullptr;
        if (playable && playable->isActive() && !isErrorRecord(playable->getParent())) {
            next = playable;
            break;
        }
    }

    if (prev)
        leaveSteps(prev, next, closeSteps, iterator);
    ScriptItem* at = iterator.getFinished() ? nullptr : iterator.current();
    return at ? at->asPlayable() : nullptr;
}

void ScriptEngine::leaveSteps(ScriptItem* prev, ScriptItem* next, bool closeSteps, ScriptIterator& iterator)
{
    ScriptItem* container = prev->getParent();
    while (container && !stepOf(container) && !exactCast<Script>(container))
        container = container->getParent();
    if (!container)
        return;
    if (next && (container->find(next->getId()) || !closeSteps))
        return;

    for (Step* step = enclosingStep(prev); step; step = enclosingStep(step)) {
        if (next && step->find(next->getId()))
            return;
        step->incrementRepetitionCount();
        if (!step->isFinished()) {
            step->newIteration();
            iterator.seek(step);
            static_cast<void>(nextPlayItem(closeSteps, iterator));
            return;
        }
        step->finalizeExecutionStatus();
    }
}

void ScriptEngine::nextPlayItem(bool closeSteps) { static_cast<void>(nextPlayItem(closeSteps, *m_playPosition)); }

} // namespace ostrel
