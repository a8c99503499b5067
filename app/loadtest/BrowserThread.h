#pragma once
// The face of a load-test worker that the results protocol and the thread controller see: its
// life-cycle state, the stop request, the start delay, the stopped notification and the address
// of a results listener. The workers themselves (in-process sessions and external runner
// processes) derive from it.
//
// Threads: a worker runs on a std::thread of its own that holds the worker alive (a shared
// pointer) until it returns; start launches it. Every live worker thread is counted process-wide
// so a program can wait for them before it frees what they use (waitForWorkerThreads).
// Reporting: with a results address set, every played item's result goes to that listener (and
// to the one on this machine when the address names another host); the reply may stop the
// worker. FIXME: items posted for later sending (assertion failures, screenshots) travel with the
// next result once those items exist.

#include <boost/signals2/signal.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace ostrel {

class Playable;
class ScriptDocument;
class ThreadResult;

// An object's address as the "0x%x" of the load-test log lines shows it.
[[nodiscard]] inline unsigned logAddress(const void* object)
{
    return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(object));
}

class BrowserThread : public std::enable_shared_from_this<BrowserThread> {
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

    explicit BrowserThread(unsigned startDelayMs = 0)
        : m_startDelayMs(startDelayMs)
    {
    }
    BrowserThread(const BrowserThread&) = delete;
    BrowserThread& operator=(const BrowserThread&) = delete;
    virtual ~BrowserThread();

    // Fired once on the worker's own thread when it has stopped. Slots must not destroy the
    // worker (the thread holds it alive meanwhile).
    boost::signals2::signal<void(BrowserThread*)> stoppedSignal;

    // Asks the worker to stop; it stops at its next step. Any thread.
    virtual void stop() = 0;
    // True once the worker has stopped.
    [[nodiscard]] virtual bool isStopped() const = 0;
    // True while a stop has been asked for and not completed.
    [[nodiscard]] virtual bool stopFlagSet() const = 0;
    // Read and written whole by the worker, the listener and the controller's threads.
    [[nodiscard]] virtual std::uint32_t getState() const { return m_state.load(); }

    // Launches the worker's thread below normal priority; false (logged) when the system refuses.
    // The worker must be held by a shared pointer.
    virtual bool start();

    [[nodiscard]] unsigned getStartDelayMs() const { return m_startDelayMs; }
    // The address of the results listener: "host:port" or "port"; empty reports nothing.
    void setRemoteResultsPort(const std::wstring& hostPort);
    [[nodiscard]] std::wstring getRemoteResults() const;
    // Why the worker stopped, for the user; empty unless set.
    [[nodiscard]] std::wstring getErrorMessage() const;

    // Marks an item of the reporting worker's document to travel with the next result sent from
    // this process (a response, a failure record, a capture). Any thread.
    static void postResult(long id);
    [[nodiscard]] static std::size_t pendingResultCount();

    // Waits until no worker thread of the process runs any more, at most the time-out; true
    // when none runs.
    static bool waitForWorkerThreads(std::chrono::milliseconds timeout);
    [[nodiscard]] static int runningWorkerThreads();

protected:
    void setState(std::uint32_t state) { m_state.store(state); }
    void setErrorMessage(const std::wstring& message);
    // The body of the worker's thread (start calls it there). Returns the exit code.
    virtual int run() { return 0; }
    // Waits for the start delay in steps of 100 ms, returning early once a stop is asked for.
    void waitStartTime();
    // Reports the played item (its summary as it stands, its recorded responses and whatever
    // else was posted) to the results listener, if any.
    // Throws ResultListenerUnavailableException after too many failed connections in a row.
    void signalResult(Playable& played);
    // Reports a state without an item; posted items of the document travel with it.
    void signalState(ScriptDocument* document, std::uint32_t state);
    // Sends the result to the configured listener(s); false when none took the posted items.
    bool sendSignal(ScriptDocument* document, ThreadResult& result);
    // One exchange with one listener; false when it failed (logged).
    bool sendSignal(ScriptDocument* document, ThreadResult& result, const std::string& host, int port);

private:
    std::atomic<std::uint32_t> m_state { PENDING };
    const unsigned m_startDelayMs;
    mutable std::mutex m_textLock; // guards the two texts
    std::wstring m_remoteResults;
    std::wstring m_errorMessage;
    std::uint32_t m_communicationFailures = 0; // the worker's own thread only
};

} // namespace ostrel
