#pragma once
// The action that an item's time-out or error triggers: moves the play position or stops play.
// The base does nothing; the program's subclasses are stored in scripts by class name.

#include "core/model/Forward.h"
#include "core/archive/Persistent.h"

namespace ostrel {

class PlayDocument;

class JumpAction : public Persistent {
    OSTREL_DECLARE_SERIAL(JumpAction)
public:
    JumpAction() = default;
    ~JumpAction() override;
    // The base stores nothing.
    void Serialize(CXArchive& archive) override;
    virtual void jump(PlayDocument* document);
    // The string resource that names the action in the program's list; 0 here.
    [[nodiscard]] virtual unsigned getDescriptionResourceId() const { return 0; }
};

} // namespace ostrel
