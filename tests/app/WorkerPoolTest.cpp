#include "app/loadtest/LoadTestWorker.h"
#include "app/loadtest/WorkerPool.h"
#include "tests/support/TestLabels.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>

namespace ostrel::test {
namespace {

using namespace std::chrono_literals;

// Runs until it is stopped (or for `runFor` at most), counting how many times its run ended.
class WaitingWorker : public LoadTestWorker {
public:
    explicit WaitingWorker(std::chrono::milliseconds runFor = 60s, unsigned startDelayMs = 0)
        : LoadTestWorker(startDelayMs)
        , m_runFor(runFor)
    {
    }
    ~WaitingWorker() override { join(); }
    void stop() override
    {
        m_stop.store(true);
        wakeWaits();
    }
    [[nodiscard]] bool isStopped() const override { return getState() == STOPPED; }
    [[nodiscard]] bool stopFlagSet() const override { return m_stop.load(); }
    std::atomic<int> runs { 0 };

protected:
    int run() override
    {
        setState(RUNNING);
        static_cast<void>(waitForStop(m_runFor));
        ++runs;
        setState(STOPPED);
        return 0;
    }

private:
    const std::chrono::milliseconds m_runFor;
    std::atomic<bool> m_stop { false };
};

std::chrono::steady_clock::time_point in(std::chrono::milliseconds time)
{
    return std::chrono::steady_clock::now() + time;
}

OSTREL_TEST_LABEL(WorkerPool, threads);

// The pool holds each worker until its thread is joined: finished ones go when the owner looks
// in, running ones are waited for with a deadline, and the end stops and joins the rest.
TEST(WorkerPool, HoldsWorkersUntilTheirThreadsAreJoined)
{
    auto quick = std::make_shared<WaitingWorker>(0ms);
    auto endless = std::make_shared<WaitingWorker>();
    std::weak_ptr<WaitingWorker> quickSeen = quick;
    auto pool = std::make_unique<WorkerPool>();
    ASSERT_TRUE(pool->start(quick));
    ASSERT_TRUE(pool->start(endless));
    quick.reset();

    ASSERT_TRUE(quickSeen.lock()->waitForEnd(in(10s)));
    EXPECT_EQ(pool->waitForAll(in(50ms)), 1U); // the endless one still runs
    EXPECT_EQ(pool->size(), 1U);
    EXPECT_TRUE(quickSeen.expired()); // joined and let go

    // A stop wakes the worker at once, not at the end of its wait.
    const auto before = std::chrono::steady_clock::now();
    endless->stop();
    EXPECT_EQ(pool->waitForAll(in(10s)), 0U);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
    EXPECT_EQ(pool->size(), 0U);
    EXPECT_EQ(endless->runs.load(), 1);

    auto last = std::make_shared<WaitingWorker>();
    ASSERT_TRUE(pool->start(last));
    pool.reset(); // terminates and joins
    EXPECT_TRUE(last->hasEnded());
    EXPECT_EQ(last->runs.load(), 1);
}

// A start delay is a wait that a stop cuts short.
TEST(WorkerPool, AStopEndsTheStartDelay)
{
    class DelayedWorker : public WaitingWorker {
    public:
        using WaitingWorker::WaitingWorker;
        bool reachedPlay = false;

    protected:
        int run() override
        {
            waitStartTime();
            reachedPlay = !stopFlagSet();
            return 0;
        }
    };
    WorkerPool pool;
    auto worker = std::make_shared<DelayedWorker>(60s, 60000U);
    ASSERT_TRUE(pool.start(worker));
    worker->stop();
    EXPECT_EQ(pool.waitForAll(in(10s)), 0U);
    EXPECT_FALSE(worker->reachedPlay);
}

// Sessions go to as many loops as they need at a few each, never more than one per processor the
// process may run on, and the loops in use take them in turn.
TEST(WorkerPool, SpreadsSessionsOverAsManyLoopsAsTheyNeed)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(::sched_getaffinity(0, sizeof(set), &set), 0);
    const auto processors = static_cast<std::size_t>(CPU_COUNT(&set));
    const struct {
        std::size_t sessions;
        std::size_t loops;
    } cases[] = { { 1, 1 }, { 4, 1 }, { 5, 2 }, { 10, 3 }, { 500, processors } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sessions);
        WorkerPool pool;
        pool.expectSessions(c.sessions);
        std::map<SessionLoop*, std::size_t> taken;
        for (std::size_t i = 0; i < c.sessions; ++i)
            ++taken[&pool.nextLoop()];
        const std::size_t loops = std::min(c.loops, processors);
        ASSERT_EQ(taken.size(), loops);
        for (const auto& [loop, count] : taken)
            EXPECT_LE(count, (c.sessions + loops - 1) / loops);
    }
}

} // namespace
} // namespace ostrel::test
