#pragma once
// Lets a stream of like events (log lines a page or a peer can cause at will) through at most
// a burst per interval; the rest are counted, and the first let through after them says how many
// were held back. Not locked: one thread per object.

#include <chrono>
#include <cstddef>

namespace ostrel {

class RateLimit {
public:
    using Clock = std::chrono::steady_clock;

    RateLimit(std::size_t burst, Clock::duration interval);

    // Whether the event may go through now; `heldBack` gets the number held back since the last
    // one that went through (0 when none was).
    [[nodiscard]] bool allow(std::size_t& heldBack, Clock::time_point now = Clock::now());

private:
    std::size_t m_burst;
    Clock::duration m_interval;
    Clock::time_point m_windowStart {};
    std::size_t m_inWindow = 0;
    std::size_t m_heldBack = 0;
};

} // namespace ostrel
