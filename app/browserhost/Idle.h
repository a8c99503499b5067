#pragma once
// The engine state of a document that neither plays nor records: play starts Playing.

#include "core/engine/EngineStates.h"

namespace ostrel {

class Idle : public BaseState {
public:
    using BaseState::BaseState;

    // The engine's Playing state (see ScriptEngine::keptState).
    bool play() override;
    // A new Recording state for the same engine.
    void record() override;
    void stop() override { }
    [[nodiscard]] PlayingState* asPlayingState() override { return nullptr; }
    [[nodiscard]] bool isRecordingState() const override { return false; }
};

} // namespace ostrel
