#pragma once
// A lock for critical sections of a few instructions, where a mutex would cost more than the work
// it guards: an uncontended lock and unlock are one atomic exchange and one store, and the lock
// takes one byte. A waiter spins on reads for a while, then gives its processor away until the
// holder is done, so a holder that lost its processor is not waited for by burning another.
#include <atomic>
#include <thread>

namespace ostrel {

class SpinLock {
public:
    void lock() noexcept
    {
        int spins = 0;
        while (m_held.exchange(true, std::memory_order_acquire)) {
            // Waiting on reads keeps the line shared until the holder lets go.
            while (m_held.load(std::memory_order_relaxed)) {
                if (++spins < SPINS_BEFORE_YIELD)
                    relax();
                else
                    std::this_thread::yield();
            }
        }
    }
    [[nodiscard]] bool try_lock() noexcept
    {
        return !m_held.load(std::memory_order_relaxed) && !m_held.exchange(true, std::memory_order_acquire);
    }
    void unlock() noexcept { m_held.store(false, std::memory_order_release); }

private:
    static constexpr int SPINS_BEFORE_YIELD = 64;

    static void relax() noexcept
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }

    std::atomic<bool> m_held { false };
};

} // namespace ostrel
