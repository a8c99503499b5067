#pragma once
// A playable item whose action the test scripts: finish at once, stay running, or throw.

#include "core/engine/DefaultResponseRecordingPolicy.h"
#include "core/engine/Playable.h"

#include <functional>

namespace ostrel::test {

class TestPlayable : public Playable {
    OSTREL_DECLARE_SERIAL(TestPlayable)
public:
    TestPlayable() = default;
    explicit TestPlayable(ScriptDocument* document, bool active = true)
        : Playable(document)
        , m_active(active)
    {
    }

    // The action; without one the item finishes at once.
    std::function<bool(TestPlayable&)> action;
    int executions = 0;

    bool isActive() override { return m_active; }
    PlayStatus getStatus() override { return PLAY_STATUS_NONE; }
    bool execute() override
    {
        ++executions;
        return action ? action(*this) : true;
    }
    // The item finishing later by itself.
    void finishNow() { finished(); }

    using Playable::isInScope;
    using Playable::serializePayload;

private:
    bool m_active = true;
};

} // namespace ostrel::test
