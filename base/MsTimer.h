#pragma once
// Millisecond stopwatches. MsTimer measures response times, play durations, quiescence and
// time-outs over the monotonic clock; with OSTREL_USE_TICKCOUNT_TIMER set in the environment
// (any value) every timer of the process uses the coarse millisecond tick count instead.
// Timers are plain values without locks; a shared one is guarded by its owner.

#include <cstdint>
#include <string>

namespace log4cpp {
class Category;
}

namespace ostrel {

class MsTimer {
public:
    MsTimer();
    MsTimer(const MsTimer&) = default;
    MsTimer& operator=(const MsTimer&) = default;
    virtual ~MsTimer();

    void start();
    // Milliseconds since start; 0, never negative, when read at once.
    [[nodiscard]] long elapsedMs() const;
    // Milliseconds since the clock's origin (machine start): a time stamp comparable across timers.
    [[nodiscard]] long absoluteMs() const;
    [[nodiscard]] long startTimeMs() const;

    // Set once at library start-up from the environment; tests may switch it before making timers.
    static bool m_bUseTickCount;
    static log4cpp::Category& log;

private:
    [[nodiscard]] static std::int64_t counterNow();
    [[nodiscard]] static std::int64_t counterFrequency();

    std::int64_t m_start = 0;
    std::int64_t m_frequency = 0;
};

// Times a block: logs its elapsed milliseconds ("%d", info) in the category of its name when it
// goes out of scope.
class PerfTimer {
public:
    explicit PerfTimer(std::wstring name);
    PerfTimer(const PerfTimer&) = delete;
    PerfTimer& operator=(const PerfTimer&) = delete;
    virtual ~PerfTimer();

private:
    MsTimer m_timer;
    std::wstring m_name;
};

} // namespace ostrel
