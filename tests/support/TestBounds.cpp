#include "tests/support/TestBounds.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace ostrel::test {

namespace {

double buildFactor()
{
#if defined(__SANITIZE_THREAD__)
    return 5.0;
#elif defined(__SANITIZE_ADDRESS__)
    return 3.0;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
    return 5.0;
#elif __has_feature(address_sanitizer)
    return 3.0;
#else
    return 1.0;
#endif
#else
    return 1.0;
#endif
}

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
    if (const char* set = std::getenv("OSTREL_TEST_BOUND_SCALE")) {
        char* end = nullptr;
        const double value = std::strtod(set, &end);
        if (end != set && value > 0)
            return value;
    }
    return buildFactor() * std::clamp(loadPerCore(), 1.0, 4.0);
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
