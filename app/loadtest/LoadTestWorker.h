#pragma once
// The face of a load-test worker that the results protocol and the thread controller see: its
// life-cycle state, the stop request, the start delay, the stopped notification and the address
// of a results listener. The workers themselves (in-process sessions and external runner
// processes) derive from it.
//
// Threads: a worker runs on a std::thread that the worker owns; start launches it. Whoever owns
// the worker (a WorkerPool) joins that thread before it lets the worker go: the thread uses the
// worker up to its last step, so a worker is never destroyed while its thread runs.
// Reporting: with a results address set, every played item's result goes to that listener (and
// to the one on this machine when the address names another host); the reply may stop the
// worker. Items of the worker's own document posted for later sending (assertion failures,
// screenshots) travel with its next result.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ostrel {

class Playable;
class ScriptDocument;
class ThreadResult;

class LoadTestWorker : public std::enable_shared_from_this<LoadTestWorker> {
public:
    static constexpr std::uint32_t PENDING = 0;
    static constexpr std::uint32_t RUNNING = 1;
    static constexpr std::uint32_t STOPPING = 2;
    static constexpr std::uint32_t STOPPED = 3;
    static constexpr std::uint32_t UNKNOWN = 4;
    // Connection failures in a row after which reporting gives up.
    static constexpr std::uint32_t MAX_COMMUNICATION_FAILURES = 3;
    // The nice value added to worker threads (they run below normal priority).
    static constexpr int BELOW_NORMAL_NICE = 5;

    explicit LoadTestWorker(unsigned startDelayMs = 0)
        : m_startDelayMs(startDelayMs)
    {
    }
    LoadTestWorker(const LoadTestWorker&) = delete;
    LoadTestWorker& operator=(const LoadTestWorker&) = delete;
    virtual ~LoadTestWorker();

    // Called once on the worker's own thread when it has stopped; set before the worker starts.
    // It must not destroy the worker (its owner holds it until the thread is joined). A plain
    // callback: a signal and its connection cost every load-test session a dozen allocations.
    void onStopped(std::function<void(LoadTestWorker*)> callback) { m_onStopped = std::move(callback); }

    // Asks the worker to stop; it stops at its next step. Any thread. Overrides call
    // wakeWaits so that a worker waiting for its start time or its next poll notices at once.
    virtual void stop() = 0;
    // Asks the worker to end now because its owner is going: by default a stop; a worker that
    // waits on something outside (a child process) cuts that wait short. Any thread.
    virtual void terminate() { stop(); }
    // True once the worker has stopped.
    [[nodiscard]] virtual bool isStopped() const = 0;
    // True while a stop has been asked for and not completed.
    [[nodiscard]] virtual bool stopFlagSet() const = 0;
    // Read and written whole by the worker, the listener and the controller's threads.
    [[nodiscard]] virtual std::uint32_t getState() const { return m_state.load(); }

    // Launches the worker's thread below normal priority; false (logged) when the system refuses.
    // Called once, by the worker's owner.
    virtual bool start();
    // True once the worker's thread has returned from run (or when it never started).
    [[nodiscard]] bool hasEnded() const;
    // Waits until the thread has returned from run, at most until the deadline; true when it has.
    [[nodiscard]] bool waitForEnd(std::chrono::steady_clock::time_point deadline) const;
    // Joins the worker's thread (a worker played by a session loop: waits until it has ended);
    // at once once hasEnded. Never on the worker's own thread.
    void join();

    [[nodiscard]] unsigned getStartDelayMs() const { return m_startDelayMs; }
    // The address of the results listener: "host:port" or "port"; empty reports nothing.
    void setRemoteResultsPort(const std::wstring& hostPort);
    [[nodiscard]] std::wstring getRemoteResults() const;
    // Whether there is such an address (asked at every played item: no lock, no copy).
    [[nodiscard]] bool reportsRemotely() const { return m_reportsRemotely.load(std::memory_order_acquire); }
    // The run's secret, which every result sent to the listener starts with.
    void setResultsSecret(std::string secret);
    // The local socket of the listener on this machine (ResultsListener::getLocalPath): results
    // for "localhost" go through it instead of the port, where other users cannot crowd them
    // out. Empty: the port.
    void setResultsSocket(std::string path);
    // How long one exchange with the listener may take in all (30 s by default). Before start.
    void setResultsTimeout(std::chrono::milliseconds timeout) { m_resultsTimeout = timeout; }
    // Why the worker stopped, for the user; empty unless set.
    [[nodiscard]] std::wstring getErrorMessage() const;
    // True when the worker ended without playing anything because it could not start (its copy
    // of the script would not load, the item to play was missing). Any thread.
    [[nodiscard]] bool startFailed() const { return m_startFailed.load(); }
    // True once reporting gave up on the listener (ResultListenerUnavailableException): what the
    // worker played after that reached nobody. Any thread.
    [[nodiscard]] bool resultsLost() const { return m_resultsLost.load(); }

    // Marks an item of this worker's document to travel with its next result (a response, a
    // failure record, a capture); nothing is kept while the worker reports to no listener. Any
    // thread.
    void postResult(long id);
    [[nodiscard]] std::size_t pendingResultCount() const;

protected:
    void setState(std::uint32_t state) { m_state.store(state); }
    // STOPPING unless the worker has stopped already (one atomic step: a worker stopping on its
    // own thread meanwhile stays stopped).
    void markStopping()
    {
        std::uint32_t state = m_state.load();
        while (state != STOPPED && !m_state.compare_exchange_weak(state, STOPPING)) { }
    }
    void setErrorMessage(const std::wstring& message);
    // Tells whoever set onStopped that the worker has stopped.
    void announceStopped()
    {
        if (m_onStopped)
            m_onStopped(this);
    }
    // The worker gives up before playing: why, for the user (see startFailed).
    void setStartFailed(const std::wstring& why)
    {
        setErrorMessage(why);
        m_startFailed.store(true);
    }
    // The body of the worker's thread (start calls it there). Returns the exit code.
    virtual int run() { return 0; }
    // For a worker that plays elsewhere than on a thread of its own: counts as running from
    // here on, until runBody has run where it plays.
    void markStarted();
    // run, with what it throws logged, then the end that hasEnded and join wait for.
    void runBody() noexcept;
    // Waits for the start delay, returning early once a stop is asked for.
    void waitStartTime();
    // Waits at most that long, returning early once a stop is asked for; true when a stop was.
    virtual bool waitForStop(std::chrono::milliseconds timeout);
    // Wakes the waits above; stop overrides call it after they have set their flag.
    void wakeWaits();
    // Reports the played item (its summary as it stands, its recorded responses and whatever
    // else was posted) to the results listener, if any.
    // Throws ResultListenerUnavailableException after too many failed exchanges in a row (no
    // connection, or no answer within the results time-out).
    void signalResult(Playable& played);
    // Reports a state without an item; posted items of the document travel with it.
    void signalState(ScriptDocument* document, std::uint32_t state);
    // Sends the result to the configured listener(s); false when none took the posted items.
    bool sendSignal(ScriptDocument* document, ThreadResult& result);
    // One exchange with one listener; false when it failed (logged). A listener that lets go of
    // the connection without an answer (busy, or the connection broke) gets the result again
    // after a pause, a few times, before that counts as a failure.
    bool sendSignal(ScriptDocument* document, ThreadResult& result, const std::string& host, int port);

private:
    void discardPendingResults();
    void markEnded();
    // Counts a failed exchange; throws ResultListenerUnavailableException past the limit.
    void countCommunicationFailure();

    std::atomic<std::uint32_t> m_state { PENDING };
    std::function<void(LoadTestWorker*)> m_onStopped;
    std::atomic<bool> m_startFailed { false };
    std::atomic<bool> m_resultsLost { false };
    const unsigned m_startDelayMs;
    mutable std::mutex m_textLock; // guards the texts
    std::wstring m_remoteResults;
    std::atomic<bool> m_reportsRemotely { false }; // m_remoteResults is not empty
    std::string m_resultsSecret;
    std::string m_resultsSocket;
    std::wstring m_errorMessage;
    std::uint32_t m_communicationFailures = 0; // the worker's own thread only
    std::chrono::milliseconds m_resultsTimeout { 30000 }; // one exchange with a listener, in all
    // Ids of items waiting to travel with the next result, in posting order. Never held across
    // socket operations.
    mutable std::mutex m_pendingLock;
    std::vector<long> m_pendingResults;
    // The stop wake-up and the end of the thread.
    mutable std::mutex m_waitLock;
    mutable std::condition_variable m_waitChanged;
    bool m_ended = true; // no thread runs until start
    std::thread m_thread;
};

} // namespace ostrel
