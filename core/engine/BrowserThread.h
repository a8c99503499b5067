#pragma once
// The face of a load-test worker that the results protocol and the thread controller see: its
// life-cycle state and the stop request. The workers themselves (in-process sessions and
// external runner processes) derive from it.
// FIXME: start delay, pending results and the reporting side come with the load-test workers.

#include <atomic>
#include <cstdint>

namespace ostrel {

class BrowserThread {
public:
    static constexpr std::uint32_t PENDING = 0;
    static constexpr std::uint32_t RUNNING = 1;
    static constexpr std::uint32_t STOPPING = 2;
    static constexpr std::uint32_t STOPPED = 3;
    static constexpr std::uint32_t UNKNOWN = 4;
    // Connection failures in a row after which reporting gives up.
    static constexpr std::uint32_t MAX_COMMUNICATION_FAILURES = 3;

    BrowserThread() = default;
    BrowserThread(const BrowserThread&) = delete;
    BrowserThread& operator=(const BrowserThread&) = delete;
    virtual ~BrowserThread() = default;

    // Asks the worker to stop; it stops at its next step. Any thread.
    virtual void stop() = 0;
    // True once the worker has stopped.
    [[nodiscard]] virtual bool isStopped() const = 0;
    // True while a stop has been asked for and not completed.
    [[nodiscard]] virtual bool stopFlagSet() const = 0;
    // Read and written whole by the worker, the listener and the controller's threads.
    [[nodiscard]] virtual std::uint32_t getState() const { return m_state.load(); }

protected:
    void setState(std::uint32_t state) { m_state.store(state); }

private:
    std::atomic<std::uint32_t> m_state { PENDING };
};

} // namespace ostrel
