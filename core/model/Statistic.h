#pragma once
// A bounded window of the most recent values of one measurement (for example a response time),
// filled by load-test workers and the engine from any thread and read by the views.
//
// The count and the mean are also published after every change, for readers that must never wait
// for a writer (the interface thread reading hundreds of windows that workers fill): getSummary
// takes no lock. A worker can be preempted while it holds the window's lock, and under load a
// reader queued behind it waited tens of milliseconds; the published pair is read instead.

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <numeric>
#include <string>
#include <vector>

namespace ostrel {

template <typename T> class Statistic {
public:
    explicit Statistic(std::uint32_t maxCount = 100)
        : m_maxCount(maxCount)
    {
    }
    Statistic(const Statistic&) = delete;
    Statistic& operator=(const Statistic&) = delete;
    virtual ~Statistic() = default;

    // Appends a value; the oldest one goes once the window is full. Any thread.
    void add(const T& value)
    {
        std::lock_guard lock(m_lock);
        m_values.push_back(value);
        if (m_values.size() > m_maxCount)
            m_values.pop_front();
        publish();
    }
    void clear()
    {
        std::lock_guard lock(m_lock);
        m_values.clear();
        publish();
    }
    // A copy of the window, oldest first.
    [[nodiscard]] std::vector<T> getValues() const
    {
        std::lock_guard lock(m_lock);
        return { m_values.begin(), m_values.end() };
    }
    [[nodiscard]] std::size_t getCount() const
    {
        std::lock_guard lock(m_lock);
        return m_values.size();
    }
    // The mean of the window; T{} when it is empty.
    [[nodiscard]] T getAverage() const
    {
        std::lock_guard lock(m_lock);
        if (m_values.empty())
            return T {};
        return std::accumulate(m_values.begin(), m_values.end(), T {}) / static_cast<T>(m_values.size());
    }
    // The count and the mean (T{} when empty) of one state of the window, the same figures
    // getCount and getAverage give for it, without taking the lock: a writer stopped halfway
    // never holds this reader up.
    struct Summary {
        std::size_t count = 0;
        T average {};
    };
    [[nodiscard]] Summary getSummary() const
    {
        for (;;) {
            const Published& slot = m_published[m_current.load(std::memory_order_acquire)];
            const std::uint64_t version = slot.version.load(std::memory_order_acquire);
            // Odd: a writer is filling this slot, so the other one became current meanwhile.
            if (version % 2 != 0)
                continue;
            // Acquire: had a writer stored either, its odd version shows below.
            const Summary read { slot.count.load(std::memory_order_acquire),
                slot.average.load(std::memory_order_acquire) };
            // Unchanged: no writer refilled the slot while it was read.
            if (slot.version.load(std::memory_order_relaxed) == version)
                return read;
        }
    }
    [[nodiscard]] std::uint32_t getMaxCount() const { return m_maxCount; }

private:
    // One published state: its version is odd while a writer fills it.
    struct Published {
        std::atomic<std::uint64_t> version { 0 };
        std::atomic<std::size_t> count { 0 };
        std::atomic<T> average {};
    };

    // With the lock held: the window's count and mean go into the slot not current, which then
    // becomes current. A reader of the current slot is never disturbed by the next writer; only
    // the one after it rewrites that slot, and the reader then reads again.
    void publish()
    {
        const unsigned next = 1 - m_current.load(std::memory_order_relaxed);
        Published& slot = m_published[next];
        const std::uint64_t version = slot.version.load(std::memory_order_relaxed);
        slot.version.store(version + 1, std::memory_order_relaxed);
        // Release: a reader that sees either new value sees the odd version too.
        slot.count.store(m_values.size(), std::memory_order_release);
        slot.average.store(m_values.empty()
                ? T {}
                : std::accumulate(m_values.begin(), m_values.end(), T {}) / static_cast<T>(m_values.size()),
            std::memory_order_release);
        slot.version.store(version + 2, std::memory_order_release);
        m_current.store(next, std::memory_order_release);
    }

    const std::uint32_t m_maxCount;
    mutable std::mutex m_lock;
    std::deque<T> m_values;
    std::array<Published, 2> m_published;
    std::atomic<unsigned> m_current { 0 };
};

} // namespace ostrel
