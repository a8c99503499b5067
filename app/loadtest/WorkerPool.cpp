#include "app/loadtest/WorkerPool.h"

#include "app/loadtest/BrowserThread.h"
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

SessionLoop& WorkerPool::nextLoop()
{
    std::lock_guard guard(m_lock);
    if (m_loops.empty())
        m_loops.resize(usableProcessors());
    const std::size_t index = m_nextLoop++ % m_loops.size();
    if (!m_loops[index])
        m_loops[index] = std::make_unique<SessionLoop>();
    return *m_loops[index];
}

bool WorkerPool::start(const std::shared_ptr<BrowserThread>& worker)
{
    {
        std::lock_guard guard(m_lock);
        m_workers.push_back(worker);
    }
    return worker->start();
}

void WorkerPool::reap()
{
    std::vector<std::shared_ptr<BrowserThread>> ended;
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
    std::vector<std::shared_ptr<BrowserThread>> workers;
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
    std::vector<std::shared_ptr<BrowserThread>> workers;
    {
        std::lock_guard guard(m_lock);
        workers.swap(m_workers);
    }
    for (const auto& worker : workers)
        worker->terminate();
    for (const auto& worker : workers)
        worker->join();
}

std::size_t WorkerPool::size() const
{
    std::lock_guard guard(m_lock);
    return m_workers.size();
}

} // namespace ostrel
