#pragma once
// A Boost.Signals2 signal that exists only once something connects to it. Each item of every
// load-test session's private copy of a script carries signals nobody listens to there; an empty
// signals2 signal still costs several allocations and, on every emit, a mutex. Until the first
// connect this holds two null pointers and an emit is one load.
//
// Same interface as the signal for what callers use (connect, emit, num_slots, empty,
// disconnect_all_slots); connections are signals2 connections, so disconnecting (also from a slot
// during an emit) behaves as before. Once made, the signal stays until the owner goes.
//
// Threads: as the signal itself: connect and emit from any threads. An emit that races with the
// first connect may miss the new slot, as it may with a signals2 signal.

#include "base/SpinLock.h"

#include <boost/signals2/signal.hpp>
#include <boost/signals2/signal_type.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

namespace ostrel {

// Serializes the making of lazy signals: rare, so one lock serves them all.
inline std::mutex& lazySignalCreationLock()
{
    static std::mutex lock;
    return lock;
}

template <typename Signature> class LazySignal {
public:
    // Its lock is held only to take the list of slots or to check one: a spin lock, where the
    // default pthread mutex took a call to lock and one to unlock, nine times for the two items
    // a load-test session plays for each request.
    using Signal =
        typename boost::signals2::signal_type<Signature, boost::signals2::keywords::mutex_type<SpinLock>>::type;
    using slot_type = typename Signal::slot_type;
    using result_type = typename Signal::result_type;

    LazySignal() = default;
    LazySignal(const LazySignal&) = delete;
    LazySignal& operator=(const LazySignal&) = delete;
    ~LazySignal() = default;

    template <typename... Args> boost::signals2::connection connect(Args&&... args)
    {
        m_connects.fetch_add(1, std::memory_order_relaxed);
        return made().connect(std::forward<Args>(args)...);
    }
    // How many connects there were (signal() counts as one): a slot connected when this was N is
    // still the last one connected while it stays N.
    [[nodiscard]] std::uint64_t connectCount() const { return m_connects.load(std::memory_order_relaxed); }

    template <typename... Args> result_type operator()(Args&&... args)
    {
        if (Signal* signal = m_signal.load(std::memory_order_acquire))
            return (*signal)(std::forward<Args>(args)...);
        if constexpr (!std::is_void_v<result_type>)
            return result_type {};
    }

    [[nodiscard]] std::size_t num_slots() const
    {
        const Signal* signal = m_signal.load(std::memory_order_acquire);
        return signal ? signal->num_slots() : 0;
    }
    [[nodiscard]] bool empty() const
    {
        const Signal* signal = m_signal.load(std::memory_order_acquire);
        return !signal || signal->empty();
    }
    void disconnect_all_slots()
    {
        if (Signal* signal = m_signal.load(std::memory_order_acquire))
            signal->disconnect_all_slots();
    }
    // Whether the signal has been made (a connect happened).
    [[nodiscard]] bool isMade() const { return m_signal.load(std::memory_order_acquire) != nullptr; }
    // The signals2 signal, made now: to connect it as a slot of another signal, which then
    // keeps what it needs of it alive as before.
    [[nodiscard]] Signal& signal()
    {
        m_connects.fetch_add(1, std::memory_order_relaxed);
        return made();
    }

private:
    Signal& made()
    {
        if (Signal* signal = m_signal.load(std::memory_order_acquire))
            return *signal;
        std::lock_guard guard(lazySignalCreationLock());
        if (!m_owned) {
            m_owned = std::make_unique<Signal>();
            m_signal.store(m_owned.get(), std::memory_order_release);
        }
        return *m_owned;
    }

    std::unique_ptr<Signal> m_owned; // written once, under the creation lock
    std::atomic<Signal*> m_signal { nullptr }; // m_owned's signal for lock-free reads, once made
    std::atomic<std::uint64_t> m_connects { 0 };
};

} // namespace ostrel
