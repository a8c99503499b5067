/*
 * Reads a monotonic counter and turns readings or their differences into milliseconds.
 * counterNow() and counterFrequency() both follow m_bUseTickCount, so the ticks and their rate
 * change together. A timer keeps the rate found at its construction but asks the flag again at
 * each reading, so the flag must not change while timers live. PerfTimer holds such a timer and
 * logs its reading on destruction.
 */
#include "base/MsTimer.h"

#include "base/Logging.h"

#include <cstdlib>
#include <ctime>

namespace ostrel {

bool MsTimer::m_bUseTickCount = std::getenv("OSTREL_USE_TICKCOUNT_TIMER") != nullptr;
log4cpp::Category& MsTimer::log = logCategory("MsTimer");

namespace {
constexpr std::int64_t NANOS_PER_SECOND = 1'000'000'000;
}

std::int64_t MsTimer::counterNow()
{
    timespec ts {};
    if (m_bUseTickCount) {
        // The tick count: whole milliseconds with the coarse clock's resolution, 32 bits.
        clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
        const auto ms = static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
        return static_cast<std::int64_t>(static_cast<std::uint32_t>(ms));
    }
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * NANOS_PER_SECOND + ts.tv_nsec;
}

std::int64_t MsTimer::counterFrequency() { return m_bUseTickCount ? 1000 : NANOS_PER_SECOND; }

MsTimer::MsTimer()
    : m_frequency(counterFrequency())
{
    start();
}

MsTimer::~MsTimer() = default;

void MsTimer::start() { m_start = counterNow(); }

long MsTimer::elapsedMs() const
{
    // Doubles keep the product from overflowing: nanoseconds times 1000 would leave 64 bits after
    // some 106 days. 2500000 ns gives 2.5, which the cast cuts to 2.
    const double ms = static_cast<double>(counterNow() - m_start) * 1000.0 / static_cast<double>(m_frequency);
    return ms < 0 ? 0 : static_cast<long>(ms);
}

long MsTimer::absoluteMs() const
{
    return static_cast<long>(static_cast<double>(counterNow()) * 1000.0 / static_cast<double>(m_frequency));
}

long MsTimer::startTimeMs() const
{
    return static_cast<long>(static_cast<double>(m_start) * 1000.0 / static_cast<double>(m_frequency));
}

PerfTimer::PerfTimer(std::wstring name)
    : m_name(std::move(name))
{
}

PerfTimer::~PerfTimer()
{
    try {
        logInfo(logCategory(m_name), L"%d", m_timer.elapsedMs());
    } catch (...) {
        // Logging must never throw out of a destructor.
    }
}

} // namespace ostrel
