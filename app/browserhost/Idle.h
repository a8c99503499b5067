#pragma once
// The engine state of a document that neither plays nor records: play starts Playing.

#include "core/engine/EngineStates.h"

namespace ostrel {

class Idle : public BaseState {
public:
    using BaseState::BaseState;

    // A new Playing state for the same engine.
    bool play() override;
    // FIXME: changes to the Recording state once that state exists; until then nothing happens.
    void record() override;
    void stop() override { }
};

} // namespace ostrel
