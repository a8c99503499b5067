#pragma once
// The state protocol of the playback engine. The engine plays nothing itself: its current state
// receives the user's commands (play, record, stop) and the timer ticks. The concrete Idle,
// Playing and Recording states belong to the programs; the engine recognises the playing and the
// recording state only through the two marker interfaces below.

#include "core/model/Forward.h"

#include <boost/signals2/trackable.hpp>

namespace log4cpp {
class Category;
}

namespace ostrel {

class PlayingState;
class ScriptEngine;

// Trackable: a signal connection whose slot is bound to a state ends with the state.
class GUIState : public boost::signals2::trackable {
public:
    virtual ~GUIState() = default;
    // The user asked to play; true when play started.
    virtual bool play() = 0;
    virtual void record() = 0;
    virtual void stop() = 0;
};

class ScriptEngineState : public GUIState {
public:
    // The results are states that the engine ignores; they are kept for the programs' states.
    virtual ScriptEngineState* enter() = 0;
    virtual ScriptEngineState* tick() = 0;
    virtual void leave() = 0;
    // The state's marker interfaces below, asked by the engine on every change of state: a state
    // that plays or idles at every iteration of a load test answers directly, without the cross
    // casts these defaults make.
    [[nodiscard]] virtual PlayingState* asPlayingState();
    [[nodiscard]] virtual bool isRecordingState() const;
};

class BaseState : public ScriptEngineState {
public:
    explicit BaseState(ScriptEngine& engine)
        : m_engine(engine)
    {
    }
    BaseState(const BaseState&) = default;
    BaseState& operator=(const BaseState&) = delete;
    ~BaseState() override;

    ScriptEngineState* enter() override { return nullptr; }
    ScriptEngineState* tick() override { return nullptr; }
    void leave() override { }

    [[nodiscard]] ScriptEngine& getEngine() const { return m_engine; }

    static log4cpp::Category& log;

protected:
    ScriptEngine& m_engine;
};

// Marks the program's Playing state.
class PlayingState {
public:
    virtual ~PlayingState() = default;
    // The item the state started last (null before the first).
    [[nodiscard]] virtual Playable* getExecutingItem() = 0;
};

// Marks the program's Recording state.
class RecordingState {
public:
    virtual ~RecordingState() = default;
    // The id of the item the current browse is being recorded into (0: none).
    [[nodiscard]] virtual long getRecordingItemId() const { return 0; }
};

inline PlayingState* ScriptEngineState::asPlayingState() { return dynamic_cast<PlayingState*>(this); }

inline bool ScriptEngineState::isRecordingState() const { return dynamic_cast<const RecordingState*>(this) != nullptr; }

} // namespace ostrel
