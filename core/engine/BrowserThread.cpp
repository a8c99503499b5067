/*
 * Runs a worker on a detached thread at lowered priority and counts the live ones, so that the
 * process can wait for them to end. The count goes up in start and down as the thread's last step,
 * which wakes the waiters. All workers share that count and its lock, while each worker guards its
 * own texts with a separate lock.
 */
#include "core/engine/BrowserThread.h"

#include "core/model/Logging.h"

#include <condition_variable>
#include <system_error>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

namespace ostrel {

namespace {

log4cpp::Category& threadLog()
{
    static log4cpp::Category& category = logCategory("BrowserThread");
    return category;
}

// Live worker threads of the process, for waitForWorkerThreads.
std::mutex s_liveLock;
std::condition_variable s_liveChanged;
int s_liveThreads = 0;

void lowerPriority()
{
    // On Linux the nice value of a thread id applies to that thread alone.
    const auto self = static_cast<id_t>(::gettid());
    // A nice value of -1 is valid, so only errno tells it from a failure.
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, self);
    if (errno == 0)
        static_cast<void>(::setpriority(PRIO_PROCESS, self, current + BrowserThread::BELOW_NORMAL_NICE));
}

} // namespace

bool BrowserThread::start()
{
    // The worker must already be owned by a shared_ptr, or this throws.
    std::shared_ptr<BrowserThread> self = shared_from_this();
    {
        // Counted before the thread exists, so a wait begun right after start cannot miss it.
        std::lock_guard guard(s_liveLock);
        ++s_liveThreads;
    }
    try {
        std::thread([self = std::move(self)]() mutable {
            lowerPriority();
            try {
                static_cast<void>(self->run());
            } catch (...) {
                // An exception leaving the thread function would end the whole process.
                logError(threadLog(), L"Worker thread ended by an unexpected exception");
            }
            // Released before the count drops, so at zero no worker thread still holds its worker.
            self.reset(); // the worker may end here, on its own thread
            std::lock_guard guard(s_liveLock);
            --s_liveThreads;
            s_liveChanged.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        // No thread was created, so the count is taken back here.
        std::lock_guard guard(s_liveLock);
        --s_liveThreads;
        s_liveChanged.notify_all();
        return false;
    }
    return true;
}

void BrowserThread::setRemoteResultsPort(const std::wstring& hostPort)
{
    std::lock_guard guard(m_textLock);
    m_remoteResults = hostPort;
}

std::wstring BrowserThread::getRemoteResults() const
{
    std::lock_guard guard(m_textLock);
    return m_remoteResults;
}

std::wstring BrowserThread::getErrorMessage() const
{
    std::lock_guard guard(m_textLock);
    return m_errorMessage;
}

void BrowserThread::setErrorMessage(const std::wstring& message)
{
    std::lock_guard guard(m_textLock);
    m_errorMessage = message;
}

void BrowserThread::waitStartTime()
{
    logDebug(threadLog(), L"XXX thread 0x%x waitStart", static_cast<unsigned>(::gettid()));
    // Sleeps in steps to notice a stop within about 100 ms. A delay of 250 takes three steps,
    // about 300 ms; zero does not sleep.
    for (unsigned elapsed = 0; elapsed < m_startDelayMs; elapsed += 100) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (stopFlagSet())
            return;
    }
    logDebug(threadLog(), L"XXX thread 0x%x waitStartDone", static_cast<unsigned>(::gettid()));
}

bool BrowserThread::waitForWorkerThreads(std::chrono::milliseconds timeout)
{
    std::unique_lock guard(s_liveLock);
    // Returns true at once when no worker is live, and false if some remain at the time-out.
    return s_liveChanged.wait_for(guard, timeout, [] { return s_liveThreads == 0; });
}

int BrowserThread::runningWorkerThreads()
{
    std::lock_guard guard(s_liveLock);
    return s_liveThreads;
}

} // namespace ostrel
