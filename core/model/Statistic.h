#pragma once
// A bounded window of the most recent values of one measurement (for example a response time),
// filled by load-test workers and the engine from any thread and read by the views.
//
// Beside the window it counts every value added since it was made or last cleared: the window
// gives the recent mean, the total how many values came (a load test's responses and errors).
//
// The count, the total and the mean are also published after every change, for readers that must
// never wait for a writer (the interface thread reading hundreds of windows that workers fill):
// getSummary takes no lock. A worker can be preempted while it holds the window's lock, and under
// load a reader queued behind it waited tens of milliseconds; the published figures are read
// instead.
//
// The window is a ring that stops growing once full, so adding allocates nothing then. The mean
// comes from a running sum while that sum is exact (every value held is a whole number small
// enough that no sum of a full window rounds, as response times in milliseconds are): it is then
// the very figure a sum over the window gives. While any other value is held, it is summed anew.

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <numeric>
#include <string>
#include <type_traits>
#include <vector>

namespace ostrel {

template <typename T> class Statistic {
public:
    explicit Statistic(std::uint32_t maxCount = 100)
        : m_maxCount(maxCount)
        , m_exactLimit(exactLimitFor(maxCount))
    {
    }
    Statistic(const Statistic&) = delete;
    Statistic& operator=(const Statistic&) = delete;
    virtual ~Statistic() = default;

    // Appends a value; the oldest one goes once the window is full. Any thread.
    void add(const T& value)
    {
        std::lock_guard lock(m_lock);
        append(value);
        publish();
    }
    // Appends the values in order, as many adds would, under one hold of the lock with one
    // publication: a writer that gathers its values takes the lock that others share once per
    // batch instead of once per value. Any thread.
    void addAll(const T* values, std::size_t count)
    {
        if (count == 0)
            return;
        std::lock_guard lock(m_lock);
        for (std::size_t i = 0; i < count; ++i)
            append(values[i]);
        publish();
    }
    void clear()
    {
        std::lock_guard lock(m_lock);
        m_values.clear();
        m_oldest = 0;
        m_sum = T {};
        m_inexact = 0;
        m_total = 0;
        publish();
    }
    // A copy of the window, oldest first.
    [[nodiscard]] std::vector<T> getValues() const
    {
        std::lock_guard lock(m_lock);
        return inOrder();
    }
    [[nodiscard]] std::size_t getCount() const
    {
        std::lock_guard lock(m_lock);
        return m_values.size();
    }
    // Values added since the statistic was made or last cleared, those the window let go included.
    [[nodiscard]] std::uint64_t getTotal() const
    {
        std::lock_guard lock(m_lock);
        return m_total;
    }
    // The mean of the window, summed oldest first; T{} when it is empty.
    [[nodiscard]] T getAverage() const
    {
        std::lock_guard lock(m_lock);
        return summedMean();
    }
    // The count, the mean (T{} when empty) and the total of one state of the statistic, the same
    // figures getCount, getAverage and getTotal give for it, without taking the lock: a writer
    // stopped halfway never holds this reader up.
    struct Summary {
        std::size_t count = 0;
        T average {};
        std::uint64_t total = 0;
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
                slot.average.load(std::memory_order_acquire), slot.total.load(std::memory_order_acquire) };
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
        std::atomic<std::uint64_t> total { 0 };
    };

    // With the lock held: the window's count and mean and the total go into the slot not current,
    // which then becomes current. A reader of the current slot is never disturbed by the next
    // writer; only the one after it rewrites that slot, and the reader then reads again.
    void publish()
    {
        const unsigned next = 1 - m_current.load(std::memory_order_relaxed);
        Published& slot = m_published[next];
        const std::uint64_t version = slot.version.load(std::memory_order_relaxed);
        slot.version.store(version + 1, std::memory_order_relaxed);
        // Release: a reader that sees either new value sees the odd version too.
        slot.count.store(m_values.size(), std::memory_order_release);
        slot.average.store(mean(), std::memory_order_release);
        slot.total.store(m_total, std::memory_order_release);
        slot.version.store(version + 2, std::memory_order_release);
        m_current.store(next, std::memory_order_release);
    }

    // With the lock held.
    void append(const T& value)
    {
        ++m_total;
        if (m_maxCount == 0)
            return;
        if (m_values.size() < m_maxCount) {
            m_values.push_back(value);
        } else {
            forget(m_values[m_oldest]);
            m_values[m_oldest] = value;
            m_oldest = (m_oldest + 1) % m_values.size();
        }
        remember(value);
    }

    // The largest whole value whose sums over a full window stay exact (2^53 for a double).
    static T exactLimitFor(std::uint32_t maxCount)
    {
        if constexpr (std::is_floating_point_v<T>) {
            const T whole = std::ldexp(T { 1 }, std::numeric_limits<T>::digits);
            return whole / static_cast<T>(std::max<std::uint32_t>(maxCount, 1));
        } else {
            return T {};
        }
    }
    // Whether adding and taking away the value keeps the running sum exact.
    [[nodiscard]] bool isExact(const T& value) const
    {
        if constexpr (std::is_integral_v<T>)
            return true;
        else if constexpr (std::is_floating_point_v<T>)
            return std::trunc(value) == value && std::fabs(value) <= m_exactLimit;
        else
            return false;
    }
    void remember(const T& value)
    {
        if (isExact(value))
            m_sum += value;
        else
            ++m_inexact;
    }
    void forget(const T& value)
    {
        if (isExact(value))
            m_sum -= value;
        else
            --m_inexact;
    }
    [[nodiscard]] std::vector<T> inOrder() const
    {
        std::vector<T> values;
        values.reserve(m_values.size());
        const auto oldest = m_values.begin() + static_cast<std::ptrdiff_t>(m_oldest);
        values.insert(values.end(), oldest, m_values.end());
        values.insert(values.end(), m_values.begin(), oldest);
        return values;
    }
    // The mean as a sum over the window from its oldest value gives it.
    [[nodiscard]] T summedMean() const
    {
        if (m_values.empty())
            return T {};
        const auto oldest = m_values.begin() + static_cast<std::ptrdiff_t>(m_oldest);
        const T sum = std::accumulate(m_values.begin(), oldest, std::accumulate(oldest, m_values.end(), T {}));
        return sum / static_cast<T>(m_values.size());
    }
    // The same figure, from the running sum while that is exact.
    [[nodiscard]] T mean() const
    {
        if (m_values.empty())
            return T {};
        if (m_inexact != 0)
            return summedMean();
        return m_sum / static_cast<T>(m_values.size());
    }

    const std::uint32_t m_maxCount;
    const T m_exactLimit;
    mutable std::mutex m_lock;
    // The window: filled in order up to m_maxCount, then each new value replaces the oldest.
    std::vector<T> m_values;
    std::size_t m_oldest = 0;
    // The sum of the values held that keep it exact, and the count of the others.
    T m_sum {};
    std::size_t m_inexact = 0;
    std::uint64_t m_total = 0;
    std::array<Published, 2> m_published;
    std::atomic<unsigned> m_current { 0 };
};

} // namespace ostrel
