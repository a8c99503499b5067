#include "app/loadtest/WorkerPool.h"

#include "app/loadtest/LoadTestWorker.h"
#include "app/loadtest/SessionLoop.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace ostrel {

namespace {

// The processors this process may run on (a load test pinned to some runs a loop on each).
std::size_t usableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof(set), &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return std::max(1U, std::thread::hardware_concurrency());
}

// Sessions a loop takes before the next loop is used. A loop with one or two busy sessions
// sleeps and wakes on nearly every response, and those wake-ups, not the exchanges, then cost most
// (on an idle machine 10 busy sessions took half again as much CPU per request on seven loops as
// on three, and sent fewer); with four or more a wake usually finds several responses.
constexpr std::size_t SESSIONS_PER_LOOP = 4;

} // namespace

WorkerPool::WorkerPool() = default;

// The loops go after the workers (members are destroyed after this body): they hold no session
// by then. All are told to end before the first is joined, so that they end side by side.
WorkerPool::~WorkerPool()
{
    shutdown();
    for (const auto& loop : m_loops)
        if (loop)
            loop->quit();
}

std::vector<std::unique_ptr<SessionLoop>>& WorkerPool::loops()
{
    if (m_loops.empty())
        m_loops.resize(usableProcessors());
    return m_loops;
}

void WorkerPool::expectSessions(std::size_t count)
{
    std::lock_guard guard(m_lock);
    std::size_t playing = 0;
    for (const auto& loop : loops())
        if (loop)
            playing += loop->sessionCount();
    const std::size_t wanted = (playing + count + SESSIONS_PER_LOOP - 1) / SESSIONS_PER_LOOP;
    m_spread = std::clamp<std::size_t>(wanted, 1, m_loops.size());
}

SessionLoop& WorkerPool::nextLoop()
{
    std::lock_guard guard(m_lock);
    const std::size_t spread = m_spread == 0 ? loops().size() : m_spread;
    const std::size_t index = m_nextLoop++ % spread;
    if (!m_loops[index])
        m_loops[index] = std::make_unique<SessionLoop>();
    return *m_loops[index];
}

bool WorkerPool::start(const std::shared_ptr<LoadTestWorker>& worker)
{
    {
        std::lock_guard guard(m_lock);
        m_workers.push_back(worker);
    }
    return worker->start();
}

void WorkerPool::reap()
{
    std::vector<std::shared_ptr<LoadTestWorker>> ended;
    {
        std::lock_guard guard(m_lock);
        const auto split = std::stable_partition(
            m_workers.begin(), m_workers.end(), [](const auto& worker) { return !worker->hasEnded(); });
        ended.assign(std::make_move_iterator(split), std::make_move_iterator(m_workers.end()));
        m_workers.erase(split, m_workers.end());
    }
    for (const auto& worker : ended)
        worker->join();
}

std::size_t WorkerPool::waitForAll(std::chrono::steady_clock::time_point deadline)
{
    std::vector<std::shared_ptr<LoadTestWorker>> workers;
    {
        std::lock_guard guard(m_lock);
        workers = m_workers;
    }
    std::size_t running = 0;
    for (const auto& worker : workers)
        if (!worker->waitForEnd(deadline))
            ++running;
    reap();
    return running;
}

void WorkerPool::shutdown()
{
    std::vector<std::shared_ptr<LoadTestWorker>> workers;
    {
        std::lock_guard guard(m_lock);
        workers.swap(m_workers);
    }
    for (const auto& worker : workers)
        worker->terminate();
    for (const auto& worker : workers)
        worker->join();
}

void WorkerPool::terminateAll()
{
    std::vector<std::shared_ptr<LoadTestWorker>> workers;
    {
        std::lock_guard guard(m_lock);
        workers = m_workers;
    }
    for (const auto& worker : workers)
        if (!worker->hasEnded())
            worker->terminate();
}

std::size_t WorkerPool::size() const
{
    std::lock_guard guard(m_lock);
    return m_workers.size();
}

} // namespace ostrel
