#pragma once
// The owner of load-test workers and their threads: a worker started here is held until its
// thread has been joined, so no worker thread outlives the object whose work it does. Finished
// workers are joined on the owner's thread as it looks in (reap); the end stops what still runs
// and joins it.
//
// It also owns the session loops that raw sessions play on: at most one per processor this process
// may run on, as many as the sessions playing need (a few sessions each), each started when a
// session first goes to it, all ended after the workers.
//
// Threads: every operation on the owner's thread. Joining a worker whose run has returned takes
// no time; only shutdown and waitForAll wait for running workers, with a deadline.

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

namespace ostrel {

class LoadTestWorker;
class SessionLoop;

class WorkerPool {
public:
    WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    // Terminates and joins every worker still held.
    ~WorkerPool();

    // Holds the worker and starts its thread; false when the system refused the thread.
    bool start(const std::shared_ptr<LoadTestWorker>& worker);
    // Joins and lets go of the workers whose thread has returned.
    void reap();
    // Waits until every worker's thread has returned, at most until the deadline, joining those
    // that did; the number that did not (they are still held).
    [[nodiscard]] std::size_t waitForAll(std::chrono::steady_clock::time_point deadline);
    // Asks every worker to end now and joins them all (no deadline: the caller's objects must
    // not go while a worker uses them).
    void shutdown();
    // Asks every worker still running to end now (terminate), without waiting for any.
    void terminateAll();
    // Workers held (started and not yet joined).
    [[nodiscard]] std::size_t size() const;
    // Sizes the spread of the sessions about to be made: `count` more join those still playing,
    // and the loops that take them in turn are enough for a few sessions each, one per usable
    // processor at most.
    void expectSessions(std::size_t count);
    // The loop for the next session: the loops of the spread take sessions in turn.
    [[nodiscard]] SessionLoop& nextLoop();

private:
    // The loops, one slot per usable processor, the slots made on first use. Under m_lock.
    std::vector<std::unique_ptr<SessionLoop>>& loops();

    mutable std::mutex m_lock; // guards the list only; never held across a join or a stop
    std::vector<std::shared_ptr<LoadTestWorker>> m_workers;
    std::vector<std::unique_ptr<SessionLoop>> m_loops; // made on first use
    std::size_t m_nextLoop = 0;
    std::size_t m_spread = 0; // loops in use (at most all of them); none set: every one
};

} // namespace ostrel
