#include "base/RateLimit.h"

#include <gtest/gtest.h>

using namespace ostrel;
using namespace std::chrono_literals;

// A page that calls the program's binding in a loop gets a few log lines per interval, not one
// per call; the first line after a pause tells how many were held back.
TEST(RateLimit, LetsABurstThroughPerIntervalAndCountsTheRest)
{
    RateLimit limit(3, 10s);
    const auto start = RateLimit::Clock::now();
    std::size_t heldBack = 99;
    std::size_t through = 0;
    for (int call = 0; call < 20000; ++call) {
        if (limit.allow(heldBack, start + std::chrono::microseconds(call)))
            ++through;
    }
    EXPECT_EQ(through, 3U);
    EXPECT_TRUE(limit.allow(heldBack, start + 11s));
    EXPECT_EQ(heldBack, 20000U - 3U);
    EXPECT_TRUE(limit.allow(heldBack, start + 11s));
    EXPECT_EQ(heldBack, 0U);
}
