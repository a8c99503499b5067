#include "app/loadtest/WorkerPool.h"

#include "app/loadtest/BrowserThread.h"

#include <algorithm>

namespace ostrel {

WorkerPool::~WorkerPool() { shutdown(); }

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
