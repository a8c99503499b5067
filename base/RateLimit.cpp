/*
 * Counts events in windows that open with an event, not on a fixed grid; the held-back count
 * outlives a window until an event passes.
 */
#include "base/RateLimit.h"

namespace ostrel {

RateLimit::RateLimit(std::size_t burst, Clock::duration interval)
    : m_burst(burst)
    , m_interval(interval)
{
}

bool RateLimit::allow(std::size_t& heldBack, Clock::time_point now)
{
    if (m_inWindow == 0 || now - m_windowStart >= m_interval) {
        m_windowStart = now;
        m_inWindow = 0;
    }
    if (m_inWindow >= m_burst) {
        ++m_heldBack;
        heldBack = 0;
        return false;
    }
    ++m_inWindow;
    heldBack = m_heldBack;
    m_heldBack = 0;
    return true;
}

} // namespace ostrel
