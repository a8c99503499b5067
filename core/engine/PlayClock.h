#pragma once
// The millisecond clock that play measures time-outs with. The engine holds one; tests replace it
// by a clock they move by hand, so that time-outs need no waiting.

#include <memory>

namespace ostrel {

class PlayClock {
public:
    virtual ~PlayClock() = default;
    // Milliseconds since some fixed origin; never goes backwards.
    [[nodiscard]] virtual long nowMs() const = 0;
    // The process's monotonic clock (MsTimer's).
    [[nodiscard]] static std::shared_ptr<PlayClock> system();
};

} // namespace ostrel
