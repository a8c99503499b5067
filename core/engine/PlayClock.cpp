/*
 * Supplies the default clock: a single MsTimer-backed object, made on the first call and shared by
 * later callers.
 */
#include "core/engine/PlayClock.h"

#include "base/MsTimer.h"

namespace ostrel {

namespace {
class SystemClock : public PlayClock {
public:
    [[nodiscard]] long nowMs() const override { return m_timer.absoluteMs(); }

private:
    MsTimer m_timer;
};
} // namespace

std::shared_ptr<PlayClock> PlayClock::system()
{
    static const auto clock = std::make_shared<SystemClock>();
    return clock;
}

} // namespace ostrel
