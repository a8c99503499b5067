/*
 * Stretches the time bounds of tests by one factor, worked out on the first call and kept for the
 * life of the process, so that all waits of a run agree.
 */
#include "tests/support/TestBounds.h"

#include "tests/support/TestTiming.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace ostrel::test {

namespace {

// The load of the last minute per core; 0 when it cannot be read.
double loadPerCore()
{
    std::ifstream loadavg("/proc/loadavg");
    double load = 0;
    if (!(loadavg >> load))
        return 0;
    const unsigned cores = std::max(1U, std::thread::hardware_concurrency());
    return load / cores;
}

double computeScale()
{
    // Text that starts with a positive number wins over build and load and is not clamped; "abc"
    // or "0" falls through to the measurement.
    if (const char* set = std::getenv("OSTREL_TEST_BOUND_SCALE")) {
        char* end = nullptr;
        const double value = std::strtod(set, &end);
        if (end != set && value > 0)
            return value;
    }
    // A load of 16 on 8 cores gives 2 here; an idle or unreadable load gives 1, so a quiet machine
    // does not shorten a bound.
    return TIME_SCALE * std::clamp(loadPerCore(), 1.0, 4.0);
}

} // namespace

double boundScale()
{
    static const double scale = computeScale();
    return scale;
}

std::chrono::milliseconds scaled(std::chrono::milliseconds bound)
{
    return std::chrono::milliseconds(static_cast<long long>(static_cast<double>(bound.count()) * boundScale()));
}

} // namespace ostrel::test
