#pragma once
// The fixed bounds tests wait within (a program to end, a condition to hold, a server to answer),
// scaled to where they run: the instrumented trees run the programs several times slower than the
// optimised one, and a machine whose cores are all busy slower again. A bound is written for the
// optimised build on a quiet machine; every wait takes it through `scaled`, so a run on two busy
// cores or under a sanitizer waits longer instead of failing, while a program that never ends still
// fails its test. OSTREL_TEST_BOUND_SCALE sets the factor outright.

#include <chrono>

namespace ostrel::test {

// The factor of this process's bounds: the build's (TIME_SCALE of tests/support/TestTiming.h: 1
// optimised, 3 under a sanitizer) times the machine's load per core when that is above one (at
// most 4), read once.
[[nodiscard]] double boundScale();

[[nodiscard]] std::chrono::milliseconds scaled(std::chrono::milliseconds bound);
[[nodiscard]] inline int scaledMs(int boundMs)
{
    return static_cast<int>(scaled(std::chrono::milliseconds(boundMs)).count());
}

} // namespace ostrel::test
