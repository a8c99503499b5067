#pragma once
// Creates the workers of a load test in batches (each worker paced by its own start delay),
// keeps the list of those that have not reported stopped, counts them by state, stops them all
// or a few at a time, and owns the statistics that in-process workers fill.
//
// Every thread item embeds a controller; one more belongs to each document's load-test context
// for the thread control window and the console runner.
//
// Lifetimes: the workers' threads belong to the document's worker pool (a controller without a
// document has a pool of its own), which joins them; the controller's list holds them too while
// they run. They keep the statistics alive through a shared pointer, and their stopped signal
// reaches the controller only while it lives, so a controller destroyed during a run (its thread
// item was deleted) leaves its workers nothing freed to touch.
//
// Stopping never waits: stopAll asks every worker to stop and empties the list at once; the
// workers it asked count as settling until they report stopped or the stop grace (one second by
// default) has passed, which the owner checks on later ticks (isSettled).
//
// Threads: every operation runs on the owner's thread, except the workers' stopped callbacks, which
// take a stopped worker off the list on the worker's thread; the list is locked.

#include "app/loadtest/LoadTestWorker.h"
#include "app/loadtest/SessionScript.h"
#include "app/loadtest/WorkerSetup.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

class ScriptDocument;
class Statistics;
class WorkerPool;

class ThreadController {
public:
    // Engine name of workers that each run the script in an ostrun process.
    static constexpr std::wstring_view EXTERNAL_ENGINE = L"External MSHTML";

    // What createThreads hands to the factory for one worker.
    using WorkerSetup = ostrel::WorkerSetup;
    // Makes one (unstarted) worker; the default makes the program's workers by engine name.
    using WorkerFactory = std::function<std::shared_ptr<LoadTestWorker>(const WorkerSetup&)>;

    explicit ThreadController(ScriptDocument* document);
    ThreadController(const ThreadController&) = delete;
    ThreadController& operator=(const ThreadController&) = delete;
    virtual ~ThreadController();

    void setDocument(ScriptDocument* document) { m_document = document; }
    [[nodiscard]] ScriptDocument* getDocument() const { return m_document; }
    void setClearCookies(const bool& clearCookies) { m_clearCookies = clearCookies; }
    // An empty factory brings back the default.
    void setWorkerFactory(WorkerFactory factory)
    {
        m_factory = factory ? std::move(factory) : WorkerFactory(makeWorker);
    }
    // How long after stopAll the stopped workers count as settling (one second by default).
    void setStopGrace(std::chrono::milliseconds grace) { m_stopGrace = grace; }

    [[nodiscard]] Statistics* getStatistics() { return m_statistics.get(); }
    [[nodiscard]] int getThreadCount() const;
    [[nodiscard]] int countThreadsInState(unsigned state) const;
    [[nodiscard]] bool allStopped() const;
    // Takes the last error text of a stopped worker (empty when none) and clears it.
    [[nodiscard]] std::wstring takeErrorText();
    // Workers of this controller that ended without playing because they could not start, and
    // the first one's reason.
    [[nodiscard]] int countStartFailures() const;
    [[nodiscard]] std::wstring firstStartFailure() const;
    // Workers of this controller that gave up on their results listener.
    [[nodiscard]] int countResultsLost() const;

    // Creates count workers, batchSize at a time (below 1 counts as 1), worker k waiting
    // floor(k / batchSize) x batchIntervalSeconds; all are created, then all are started.
    void createThreads(const std::wstring& engine, int count, int batchSize, int batchIntervalSeconds, int iterations,
        bool verbose, long itemId, const std::optional<std::wstring>& resultsHostPort, bool numberThreads);
    // Asks every worker to stop and empties the list; returns at once.
    void stopAll();
    // True when every worker stopAll asked has reported stopped, or the stop grace has passed
    // since the last stopAll.
    [[nodiscard]] bool isSettled();
    // Asks the first n workers that are neither stopping nor stopped to stop.
    void stopThreads(int n);

private:
    // The list and error text, shared with the workers' stopped slots (which hold it weakly).
    struct Registry {
        mutable std::mutex lock;
        std::vector<std::shared_ptr<LoadTestWorker>> threads;
        std::wstring errorText;
        int startFailures = 0;
        std::wstring firstStartFailure;
        int resultsLost = 0;
    };
    static std::shared_ptr<LoadTestWorker> makeWorker(const WorkerSetup& spec);
    // A worker reported stopped: it leaves the list; its error text is kept.
    static void forget(Registry& registry, LoadTestWorker* worker);
    std::vector<std::shared_ptr<LoadTestWorker>> snapshot() const;
    [[nodiscard]] WorkerPool& pool();

    ScriptDocument* m_document;
    std::shared_ptr<WorkerPool> m_pool; // the document's, found on first use
    std::shared_ptr<Registry> m_registry = std::make_shared<Registry>();
    std::shared_ptr<Statistics> m_statistics;
    bool m_clearCookies = false;
    WorkerFactory m_factory = makeWorker;
    std::chrono::milliseconds m_stopGrace { 1000 };
    // Workers stopAll asked to stop, until they report stopped or the grace has passed.
    std::vector<std::shared_ptr<LoadTestWorker>> m_settling;
    std::chrono::steady_clock::time_point m_settleDeadline;
};

} // namespace ostrel
