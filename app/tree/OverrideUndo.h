#pragma once
// The undo records of overriding a step that a test inherits from its template. Both hold a
// snapshot of the step with its subtree, as RestoreUndo does. UnOveride undoes an override: it
// restores the inherited state and marks the step inherited again. Overide redoes it.

#include "app/tree/RestoreUndo.h"

namespace ostrel {

class UnOveride : public RestoreUndo {
public:
    // Takes the snapshot of the step before it is overridden.
    explicit UnOveride(ScriptItem* step);

protected:
    // Gives an Overide of the step in its restored, inherited state.
    std::shared_ptr<Undo> apply(CXArchive& archive, ScriptDocument& document) override;
};

class Overide : public RestoreUndo {
public:
    explicit Overide(ScriptItem* step);

protected:
    // Restores the inherited state, overrides it again and gives an UnOveride of the result.
    std::shared_ptr<Undo> apply(CXArchive& archive, ScriptDocument& document) override;
};

} // namespace ostrel
