#pragma once
// A document's load-test state, owned by the document (as its LoadTestHost) so that two documents,
// or two tests in one process, share none of it: the queue through which every result reaches
// the tree, the pool that owns and joins the workers' threads, the results listener that runner
// processes report to, the controller of ad-hoc load tests (the thread control window, the
// console runner) and, for a worker's private copy, the worker that sends what its items post.
//
// Threads: made, ticked and destroyed on the document's thread, which alone changes the tree
// (fileResults). Workers reach the context only through the queue, the pool's start and the
// listener's registration, and are all joined (shutdown) before the listener and the queue go.

#include "app/loadtest/ThreadResultQueue.h"
#include "core/engine/LoadTestHost.h"

#include <boost/signals2/connection.hpp>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ostrel::devtools {
class SharedChromium;
}

namespace ostrel {

class COstrelDoc;
class ResultsListener;
class ThreadController;
class WorkerPool;
struct ResultsListenerSettings;

class LoadTestContext : public LoadTestHost {
public:
    explicit LoadTestContext(ScriptDocument& document);
    ~LoadTestContext() override;

    // The context of the document (the program's documents all have one), or null.
    [[nodiscard]] static LoadTestContext* find(ScriptDocument* document);

    [[nodiscard]] ScriptDocument& getDocument() { return m_document; }
    // The queue, the pool, the controller and the listener are what results come through: the
    // first of them asked for has the document's ticks file them from then on. Until then the
    // context keeps no pool and no connection (a session's private copy, which plays its thread
    // items in place, never asks: every session would hold them for nothing). The document's thread.
    [[nodiscard]] ThreadResultQueue& results();
    [[nodiscard]] const std::shared_ptr<WorkerPool>& getPool();
    // The one headless Chromium the document's browser sessions ("MSHTML") share, each in a
    // browser context of its own: made on first use, launched by the first session that binds its
    // engine, ended when the last one's engine goes. Any thread.
    [[nodiscard]] std::shared_ptr<devtools::SharedChromium> getSharedChromium() const;
    // The controller of load tests started outside thread items, made on first use.
    [[nodiscard]] ThreadController& getController();

    // Moves what the queue holds into the tree (the document's thread): items under the item of
    // their id (an id not in the tree leaves its entry queued), counts into their item, results
    // from runner processes routed by their entries. Also on every tick of the document.
    void fileResults();
    // Waits at most that long for every worker thread to end, joining those that did; the number
    // still running.
    [[nodiscard]] std::size_t waitForWorkers(std::chrono::milliseconds timeout);
    // Asks the workers still running to end now, giving up what they are doing; returns at once.
    void terminateWorkers();

    // The results listener, made and started on first use with the document's settings
    // (the document's thread). Valid until shutdown; workers using it are joined before.
    [[nodiscard]] ResultsListener& startListener();
    [[nodiscard]] ResultsListener* getListener() { return m_listener.get(); }
    // Takes changed listener settings (port or host) at once: a listener made with other ones
    // is stopped, which closes its port, and a new one listens with the settings as they are
    // now. Workers still holding the old listener find it stopped, never destroyed (it is kept
    // until shutdown). Nothing happens while no listener was made: the first start reads them.
    void restartListener();
    // What this document's workers prove they belong to the run with: the listener's secret
    // once it is made, else the one this process was given in its environment (a runner
    // process started as a worker), else none.
    [[nodiscard]] std::string getResultsSecret() const;
    // Where this document's workers reach the listener on this machine without the port (see
    // ResultsListener::getLocalPath): the listener's local socket once it is made, else the one
    // this process was given in its environment, else none.
    [[nodiscard]] std::string getResultsSocket() const;
    // A document that a load-test worker plays (a session's private copy) starts no load-test
    // threads of its own: its thread items play their children in place. Started there, each
    // worker would play the same thread item again and start workers of its own, without end
    // (with external workers: processes and browsers by the hundred within a second).
    void setWorkerDocument() { m_workerDocument = true; }
    [[nodiscard]] bool isWorkerDocument() const { return m_workerDocument; }
    // True for the first caller only: the port-in-use message is shown once per document.
    [[nodiscard]] bool claimPortInUseReport() { return !m_portInUseReported.exchange(true); }
    // The runner program of external workers; by default "ostrun" next to this program.
    void setRunnerProgram(std::filesystem::path program) { m_runnerProgram = std::move(program); }
    [[nodiscard]] std::filesystem::path getRunnerProgram() const;
    // Where items of this (private) document posted for the next result go: its worker.
    void setResultPoster(std::function<void(long)> poster);

    // --- LoadTestHost ---
    void shutdown() override;
    void stopWorkers(ScriptItem& item) override;
    [[nodiscard]] std::optional<int> countExecutingWorkers(ScriptItem& item) override;
    void clearHistory(ScriptItem& item) override;
    void postResult(long id) override;

private:
    void onTick();
    // Files what comes through the queue on every tick of the document from now on.
    void listenToTicks();
    void fileEntry(ThreadResultQueue::Entry& entry, bool& taken);

    ScriptDocument& m_document;
    // Declared before the pool and the listener: workers and the listener post here until
    // shutdown has joined them.
    ThreadResultQueue m_results;
    std::shared_ptr<WorkerPool> m_pool; // made by the first getPool
    mutable std::mutex m_chromiumLock;
    mutable std::shared_ptr<devtools::SharedChromium> m_chromium; // made by the first getSharedChromium
    std::unique_ptr<ThreadController> m_controller;
    std::unique_ptr<ResultsListener> m_listener;
    std::vector<std::unique_ptr<ResultsListener>> m_stoppedListeners; // replaced by restartListener
    std::atomic<bool> m_portInUseReported { false };
    std::filesystem::path m_runnerProgram;
    std::mutex m_posterLock;
    std::function<void(long)> m_poster;
    boost::signals2::scoped_connection m_tick;
    bool m_shutDown = false;
    bool m_workerDocument = false;
};

// The listener settings the document's preferences give.
[[nodiscard]] ResultsListenerSettings resultsListenerSettings(ScriptDocument* document);

} // namespace ostrel
