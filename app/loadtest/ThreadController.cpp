/*
 * Builds workers through a replaceable factory, lists them in a locked registry and starts them on
 * a pool. A worker that stops calls back into forget, which records how it ended and takes it off
 * the list. The stopping methods work on a copied or swapped-out list, so stop is called with the
 * registry's mutex released. stopAll also moves its workers to a settling list, which has no lock
 * and therefore belongs to the owner's thread alone.
 */
#include "app/loadtest/ThreadController.h"

#include "app/loadtest/BackgroundSessionThread.h"
#include "app/loadtest/ExternalThread.h"
#include "app/loadtest/LoadTestContext.h"

#include "base/Logging.h"
#include "app/loadtest/WorkerPool.h"
#include "core/model/Statistics.h"

#include <algorithm>

namespace ostrel {

namespace {

log4cpp::Category& controllerLog()
{
    // Looked up on the first call, so logging does not depend on the order in which static objects
    // are initialised.
    static log4cpp::Category& category = logCategory("ThreadController");
    return category;
}

} // namespace

ThreadController::ThreadController(ScriptDocument* document)
    : m_document(document)
    , m_statistics(std::make_shared<Statistics>())
{
}

// The workers are not touched: they hold the statistics themselves, and their stopped slots
// find the registry gone.
ThreadController::~ThreadController() = default;

WorkerPool& ThreadController::pool()
{
    // Found once and then kept, so every worker of this controller is started on the same pool.
    if (!m_pool) {
        LoadTestContext* context = LoadTestContext::find(m_document);
        m_pool = context ? context->getPool() : std::make_shared<WorkerPool>();
    }
    return *m_pool;
}

std::vector<std::shared_ptr<LoadTestWorker>> ThreadController::snapshot() const
{
    // Copies the shared pointers, so the workers outlive the lock and the caller can call into
    // them without holding it.
    std::lock_guard guard(m_registry->lock);
    return m_registry->threads;
}

int ThreadController::getThreadCount() const
{
    std::lock_guard guard(m_registry->lock);
    return static_cast<int>(m_registry->threads.size());
}

// These two read each worker's state under the registry's lock instead of copying the list: the
// copy's reference counts share their cache lines with what the workers' own threads write, and
// with hundreds of workers a copy took tens of milliseconds. (The reads take no lock.)
int ThreadController::countThreadsInState(unsigned state) const
{
    std::lock_guard guard(m_registry->lock);
    const auto& threads = m_registry->threads;
    return static_cast<int>(
        std::count_if(threads.begin(), threads.end(), [state](const auto& t) { return t->getState() == state; }));
}

bool ThreadController::allStopped() const
{
    std::lock_guard guard(m_registry->lock);
    const auto& threads = m_registry->threads;
    // An empty list counts as all stopped, which is also the case right after stopAll, while
    // workers may still be ending.
    return std::all_of(threads.begin(), threads.end(), [](const auto& t) { return t->isStopped(); });
}

std::wstring ThreadController::takeErrorText()
{
    std::lock_guard guard(m_registry->lock);
    // Reading and clearing happen under one lock, so an error reported in between is not lost.
    return std::exchange(m_registry->errorText, std::wstring());
}

void ThreadController::createThreads(const std::wstring& engine, int count, int batchSize, int batchIntervalSeconds,
    int iterations, bool verbose, long itemId, const std::optional<std::wstring>& resultsHostPort, bool numberThreads)
{
    // A batch of 0 (the thread item's page allows it) would never end the loop.
    batchSize = std::max(batchSize, 1);
    std::vector<std::shared_ptr<LoadTestWorker>> created;
    LoadTestContext* context = LoadTestContext::find(m_document);
    // Secret and socket stay empty unless results go to a listener and the document has a context.
    const std::string secret = resultsHostPort && context ? context->getResultsSecret() : std::string();
    const std::string resultsSocket = resultsHostPort && context ? context->getResultsSocket() : std::string();
    unsigned delay = 0;
    // A negative count is raised to zero first, as the cast would turn it into a huge number.
    pool().expectSessions(static_cast<std::size_t>(std::max(count, 0)));
    // Sessions in this process copy the script; those of other processes load it themselves.
    const std::shared_ptr<const SessionScript> script
        = count > 0 && engine != EXTERNAL_ENGINE ? SessionScript::capture(m_document) : nullptr;
    // The delay grows once per batch. Five workers in batches of two, three seconds apart, get 0,
    // 0, 3000, 3000 and 6000 ms.
    for (int index = 0; index < count;) {
        for (int inBatch = 0; inBatch < batchSize && index < count; ++inBatch, ++index) {
            logInfo(controllerLog(), L"Creating thread %d of %d with wait of %d ms", index, count, delay);
            const WorkerSetup spec { m_document, engine, itemId, m_statistics, delay, iterations, index, verbose,
                m_clearCookies, numberThreads, script };
            std::shared_ptr<LoadTestWorker> worker = m_factory(spec);
            // The index has still been used up, so a factory that returns null leaves fewer than
            // count workers and a gap in their numbers.
            if (!worker)
                continue;
            // Only in-process sessions run on a loop of the pool; other kinds of worker are left
            // as they are.
            if (auto* session = dynamic_cast<BackgroundSessionThread*>(worker.get()))
                session->setSessionLoop(&pool().nextLoop());
            if (resultsHostPort) {
                worker->setRemoteResultsPort(*resultsHostPort);
                worker->setResultsSecret(secret);
                worker->setResultsSocket(resultsSocket);
            }
            // The callback holds the registry weakly, so it neither keeps it alive nor touches it
            // once the controller is gone. It is set and the worker listed before any start, so
            // even a worker that ends at once is found by forget.
            worker->onStopped([registry = std::weak_ptr<Registry>(m_registry)](LoadTestWorker* stopped) {
                if (const auto alive = registry.lock())
                    forget(*alive, stopped);
            });
            created.push_back(worker);
            std::lock_guard guard(m_registry->lock);
            m_registry->threads.push_back(std::move(worker));
        }
        delay += static_cast<unsigned>(std::max(batchIntervalSeconds, 0)) * 1000U;
    }
    // Goes through `created`, not the registry, because workers already started may be leaving
    // that list on their own threads. It also keeps each of them alive until this call returns.
    for (const auto& worker : created)
        if (!pool().start(worker))
            logWarn(controllerLog(), L"Unable to create background thread:  resources may be exhausted.");
}

std::shared_ptr<LoadTestWorker> ThreadController::makeWorker(const WorkerSetup& spec)
{
    // Any other engine name, including an unknown one, gives an in-process session.
    if (spec.engine == EXTERNAL_ENGINE)
        return std::make_shared<ExternalThread>(
            spec.document, spec.itemId, spec.iterations, spec.startDelayMs, spec.index, spec.clearCookies);
    return std::make_shared<BackgroundSessionThread>(spec);
}

int ThreadController::countStartFailures() const
{
    std::lock_guard guard(m_registry->lock);
    return m_registry->startFailures;
}

int ThreadController::countResultsLost() const
{
    std::lock_guard guard(m_registry->lock);
    return m_registry->resultsLost;
}

std::wstring ThreadController::firstStartFailure() const
{
    std::lock_guard guard(m_registry->lock);
    return m_registry->firstStartFailure;
}

// Runs on the thread that reports the stop, and takes the lock itself, so it must not be called
// with the lock held.
void ThreadController::forget(Registry& registry, LoadTestWorker* worker)
{
    std::lock_guard guard(registry.lock);
    const std::wstring error = worker->getErrorMessage();
    // A worker that ended without an error leaves the text of an earlier one in place.
    if (!error.empty())
        registry.errorText = error;
    // The counter goes up only for failed starts, and the old value of 0 marks the first, whose
    // reason is kept.
    if (worker->startFailed() && registry.startFailures++ == 0)
        registry.firstStartFailure = error;
    if (worker->resultsLost())
        ++registry.resultsLost;
    logInfo(controllerLog(), L"Thread 0x%x has stopped.", logAddress(worker));
    auto& threads = registry.threads;
    const auto it = std::find_if(threads.begin(), threads.end(), [worker](const auto& t) { return t.get() == worker; });
    // After stopAll the worker is no longer listed, but its errors have still been counted above.
    if (it != threads.end())
        threads.erase(it);
}

void ThreadController::stopAll()
{
    std::vector<std::shared_ptr<LoadTestWorker>> threads;
    {
        std::lock_guard guard(m_registry->lock);
        // Swapping empties the list in one step under the lock. The stop calls follow outside it,
        // because a stopped callback needs the same mutex, which is not recursive.
        threads.swap(m_registry->threads);
    }
    for (const auto& worker : threads)
        worker->stop();
    // Those of an earlier stop that have ended are not kept (nobody may ask isSettled).
    std::erase_if(m_settling, [](const auto& worker) { return worker->isStopped(); });
    m_settling.insert(m_settling.end(), threads.begin(), threads.end());
    // One deadline covers the whole settling list, so a second stopAll also gives workers left
    // from the first a fresh grace.
    m_settleDeadline = std::chrono::steady_clock::now() + m_stopGrace;
}

bool ThreadController::isSettled()
{
    std::erase_if(m_settling, [](const auto& worker) { return worker->isStopped(); });
    // Past the deadline the remaining workers are dropped from the list, not ended; from then on
    // the answer is true until another stopAll.
    if (!m_settling.empty() && std::chrono::steady_clock::now() >= m_settleDeadline)
        m_settling.clear();
    return m_settling.empty();
}

void ThreadController::stopThreads(int n)
{
    logInfo(controllerLog(), L"Controller 0x%x stopping %d threads", logAddress(this), n);
    if (n <= 0)
        return;
    int stopped = 0;
    // Goes in creation order and skips workers already on their way out. With n = 2 and the first
    // of five already stopping, the second and third are asked. If fewer than n qualify, all of
    // those are.
    for (const auto& worker : snapshot()) {
        if (stopped >= n)
            break;
        logInfo(controllerLog(), L"Checking thread 0x%x for stopped status", logAddress(worker.get()));
        if (!worker->stopFlagSet() && !worker->isStopped()) {
            worker->stop();
            ++stopped;
        }
    }
}

} // namespace ostrel
