// The transfer loop's own waiting: a wait lasts as asked, and a wake from any thread ends it at
// once, also one that came before the wait began. (Exchanges through a loop: tests/app.)
#include "platform/http/TransferLoop.h"

#include "tests/support/TestTiming.h"

#include <gtest/gtest.h>

#include <thread>

namespace ostrel::http {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(TransferLoop, AWaitLastsAsAskedUnlessAWakeEndsIt)
{
    TransferLoop loop;
    // Nothing to wait for: the wait itself, without spinning back early.
    Clock::time_point start = Clock::now();
    EXPECT_TRUE(loop.poll(150ms).empty());
    EXPECT_GE(Clock::now() - start, 150ms);
    EXPECT_EQ(loop.activeExchanges(), 0U);

    // A wake before the wait is not lost, and is used up by it: the next wait lasts again.
    loop.wake();
    loop.wake();
    start = Clock::now();
    EXPECT_TRUE(loop.poll(60s).empty());
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1000 * test::TIME_SCALE));
    start = Clock::now();
    EXPECT_TRUE(loop.poll(100ms).empty());
    EXPECT_GE(Clock::now() - start, 100ms);

    // A wake from another thread, before or during the wait: either way it ends it.
    start = Clock::now();
    std::thread waker([&loop] { loop.wake(); });
    EXPECT_TRUE(loop.poll(60s).empty());
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1000 * test::TIME_SCALE));
    waker.join();
}

} // namespace
} // namespace ostrel::http
