#pragma once
// The playback engine of one script document: the current state, the play position (a cursor
// over the document's root item), the play mode with a stack of saved modes, the silent flag, the
// breakpoints, and the choice of the next item to play. The document owns it. Not thread-safe:
// an engine belongs to the thread that owns its document.

#include "core/engine/EngineStates.h"
#include "core/engine/PlayClock.h"
#include "core/engine/PlayDocument.h"
#include "core/model/Forward.h"
#include "core/model/LazySignal.h"

#include <boost/signals2/signal.hpp>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

namespace log4cpp {
class Category;
}

namespace ostrel {

class ScriptEngine {
public:
    enum PlayMode : std::int32_t {
        PLAY_CONTINUOUS = 0,
        PLAY_STEP = 1,
        PLAY_SINGLE_STEP = 2,
        // The position was moved by other means; the next completion does not advance it.
        PLAY_NO_POSITION_INCREMENT = 3,
        PLAY_SUSPENDED = 4,
        PLAY_EXTERNAL_CONTROL = 5,
        PLAY_TIMER_WAIT = 6,
    };
    // Which finished items leave a response record. A record copies the page and takes an id; a
    // player that knows nothing will read the records of good browses (a load-test session
    // without a reader of them) keeps only those of browses that failed, whose errors it
    // reports, and counts the others as their records would have been counted.
    enum class ResponseRecords { Every, FailedOnly };

    ScriptEngine();
    ScriptEngine(const ScriptEngine&) = delete;
    ScriptEngine& operator=(const ScriptEngine&) = delete;
    virtual ~ScriptEngine();

    // Fires after every change of state, on the engine's thread.
    LazySignal<void()> stateChangedSignal;

    void setDocument(PlayDocument* document) { m_document = document; }
    // The document the engine plays, with what its states play with (signals, browsers).
    [[nodiscard]] PlayDocument* getDocument() const { return m_document; }
    void setIdleState(std::shared_ptr<ScriptEngineState> state) { m_idleState = std::move(state); }
    // Takes the document, puts a new play position over its root and enters the idle state.
    void reset(PlayDocument* document);
    // Leaves the current state, makes the new one current, enters it, fires stateChangedSignal.
    void changeState(std::shared_ptr<ScriptEngineState> state);
    // A state of that type for the next change of state: the one the engine keeps, when nothing
    // but the engine holds it (not current, no call of it under way), else a new one, kept when
    // none of its type is. Play changes state twice per iteration of a load test; the states are
    // made once for the engine's life instead. State's enter must start it afresh.
    template <typename State> [[nodiscard]] std::shared_ptr<State> keptState()
    {
        for (const std::shared_ptr<ScriptEngineState>& kept : m_keptStates)
            if (const ScriptEngineState& state = *kept; typeid(state) == typeid(State)) {
                if (kept.use_count() == 1)
                    return std::static_pointer_cast<State>(kept);
                return std::make_shared<State>(*this);
            }
        auto made = std::make_shared<State>(*this);
        m_keptStates.push_back(made);
        return made;
    }
    // The current state; there must be one.
    [[nodiscard]] GUIState& getCurrentState() const;
    [[nodiscard]] const std::shared_ptr<ScriptEngineState>& getCurrentStatePtr() const { return m_currentState; }
    // Passes the timer tick to the current state (also when re-entered from inside a tick).
    void tick();
    // Asked many times per request: answered from the kind of state noted when it was entered.
    [[nodiscard]] bool isPlaying() const { return m_playingState != nullptr; }
    [[nodiscard]] bool isRecording() const { return m_recording; }

    // The Playable at the play position, or null.
    [[nodiscard]] Playable* getCurrentPlayingItem() const;
    // While playing, the item the Playing state started last; else null. An item, not a record.
    [[nodiscard]] Playable* getCurrentExecutionContext() const;
    [[nodiscard]] ScriptIterator& getPlayPosition() const;
    [[nodiscard]] ScriptIterator* getPlayPositionPtr() const { return m_playPosition.get(); }
    // Seeks the position to the item and updates the document's views (hint 5).
    void setPlayPosition(ScriptItem& item);
    // Back to the start (nothing current), then the document's stop.
    void resetPlayState();

    [[nodiscard]] PlayMode getPlayMode() const { return m_playMode; }
    void setPlayMode(PlayMode mode) { m_playMode = mode; }
    [[nodiscard]] static std::wstring playModeAsString(PlayMode mode);
    void pushMode(PlayMode mode);
    void popMode();
    [[nodiscard]] std::size_t getModeStackSize() const { return m_modeStack.size(); }
    // False while play must not go on by itself (external control, waiting for timers), looking
    // under a pushed PLAY_NO_POSITION_INCREMENT.
    [[nodiscard]] bool isPlayOnAllowed() const;

    // Also switches the process-wide silent flag of the messages.
    void setSilent(bool silent);
    // True while the crawler item (or an item inside it) is at the play position, else the flag.
    [[nodiscard]] bool getSilent() const;
    [[nodiscard]] ResponseRecords getResponseRecords() const { return m_responseRecords; }
    void setResponseRecords(ResponseRecords records) { m_responseRecords = records; }
    [[nodiscard]] bool getAutoPopMode() const { return m_autoPopMode; }
    void setAutoPopMode(bool autoPop) { m_autoPopMode = autoPop; }

    void setBreakPoint(long id) { m_breakpoints.insert(id); }
    void clearBreakPoint(long id) { m_breakpoints.erase(id); }
    [[nodiscard]] bool isBreakPointSet(long id) const { return m_breakpoints.count(id) != 0; }

    // Moves the iterator to the next item that plays and returns it (null at the end of the
    // script), counting, repeating and closing the steps that play leaves. closeSteps false looks
    // ahead: steps are then closed only at the end of the script.
    Playable* nextPlayItem(bool closeSteps, ScriptIterator& iterator);
    void nextPlayItem(bool closeSteps);

    // The clock that play measures time with; the system clock unless replaced (tests).
    [[nodiscard]] const std::shared_ptr<PlayClock>& getClock() const { return m_clock; }
    void setClock(std::shared_ptr<PlayClock> clock) { m_clock = std::move(clock); }

    static log4cpp::Category& log;

private:
    // Leaves the steps around prev that play leaves for next (null at the end of the script).
    void leaveSteps(ScriptItem* prev, ScriptItem* next, bool closeSteps, ScriptIterator& iterator);

    std::shared_ptr<ScriptEngineState> m_currentState;
    // The current state as a playing state (null when it is not one), and whether it records.
    PlayingState* m_playingState = nullptr;
    bool m_recording = false;
    PlayDocument* m_document = nullptr;
    std::shared_ptr<ScriptIterator> m_playPosition;
    PlayMode m_playMode = PLAY_STEP;
    bool m_silent = false;
    bool m_inTick = false;
    bool m_autoPopMode = true;
    ResponseRecords m_responseRecords = ResponseRecords::Every;
    // The modes pushed under the current one; a vector makes nothing until the first push (a
    // deque took 576 bytes at once, in every session of a load test).
    std::vector<PlayMode> m_modeStack;
    std::shared_ptr<ScriptEngineState> m_idleState;
    // One state of each type that keptState made, for the engine's life.
    std::vector<std::shared_ptr<ScriptEngineState>> m_keptStates;
    std::set<long> m_breakpoints;
    std::shared_ptr<PlayClock> m_clock;
};

} // namespace ostrel
