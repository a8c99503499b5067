#pragma once
// The engine's state while the document neither plays nor records. Documents make one at
// construction and the engine returns to it after every reset; stop does nothing.
//
// Play and record move to the Playing and Recording states. Those states are made by the host
// that has them (the program, the console runner): until one is installed, play and record log
// that nothing can start and leave the engine idle.

#include "core/engine/EngineStates.h"

#include <functional>
#include <memory>

namespace ostrel {

class Idle : public BaseState {
public:
    // Makes the state to change to, for the engine given; an empty factory means "not available".
    using StateFactory = std::function<std::shared_ptr<ScriptEngineState>(ScriptEngine&)>;

    explicit Idle(ScriptEngine& engine) : BaseState(engine) {}

    bool play() override;
    void record() override;
    void stop() override {}

    // Installed once by the host before documents are made; applies to every Idle state.
    static void setPlayingFactory(StateFactory factory);
    static void setRecordingFactory(StateFactory factory);
};

} // namespace ostrel
