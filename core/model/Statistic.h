#pragma once
// A bounded window of the most recent values of one measurement (for example a response time),
// filled by load-test workers and the engine from any thread and read by the views.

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
    }
    void clear()
    {
        std::lock_guard lock(m_lock);
        m_values.clear();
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
    // The count and the mean (T{} when empty) read together, under one hold of the lock.
    struct Summary {
        std::size_t count = 0;
        T average {};
    };
    [[nodiscard]] Summary getSummary() const
    {
        std::lock_guard lock(m_lock);
        if (m_values.empty())
            return {};
        return { m_values.size(),
            std::accumulate(m_values.begin(), m_values.end(), T {}) / static_cast<T>(m_values.size()) };
    }
    [[nodiscard]] std::uint32_t getMaxCount() const { return m_maxCount; }

private:
    const std::uint32_t m_maxCount;
    mutable std::mutex m_lock;
    std::deque<T> m_values;
};

} // namespace ostrel
