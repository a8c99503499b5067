#include "app/loadtest/BrowserThread.h"

#include "core/engine/Playable.h"
#include "app/loadtest/ResultsExchange.h"
#include "app/loadtest/SocketStream.h"
#include "app/loadtest/ThreadCommand.h"
#include "app/loadtest/ThreadResult.h"
#include "app/loadtest/ThreadResultItem.h"
#include "core/engine/ResponsesItem.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "core/model/MiscUtils.h"

#include <condition_variable>
#include <system_error>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

namespace ostrel {

namespace {

// Ids of items waiting to travel with the next result of this process, in posting order. Never
// held across socket operations.
std::mutex s_pendingResultsLock;
std::vector<long> s_pendingResults;
// Workers of this process that report to a listener: without one, posted ids would pile up
// for the life of the process (an assertion posts each failure record it makes).
std::atomic<int> s_reportingWorkers { 0 };

void discardPendingResults()
{
    std::lock_guard guard(s_pendingResultsLock);
    s_pendingResults.clear();
}

} // namespace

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
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, self);
    if (errno == 0)
        static_cast<void>(::setpriority(PRIO_PROCESS, self, current + BrowserThread::BELOW_NORMAL_NICE));
}

} // namespace

bool BrowserThread::start()
{
    std::shared_ptr<BrowserThread> self = shared_from_this();
    {
        std::lock_guard guard(s_liveLock);
        ++s_liveThreads;
    }
    try {
        std::thread([self = std::move(self)]() mutable {
            lowerPriority();
            try {
                static_cast<void>(self->run());
            } catch (...) {
                logError(threadLog(), L"Worker thread ended by an unexpected exception");
            }
            self.reset(); // the worker may end here, on its own thread
            std::lock_guard guard(s_liveLock);
            --s_liveThreads;
            s_liveChanged.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        std::lock_guard guard(s_liveLock);
        --s_liveThreads;
        s_liveChanged.notify_all();
        return false;
    }
    return true;
}

BrowserThread::~BrowserThread() { setRemoteResultsPort({}); }

void BrowserThread::setRemoteResultsPort(const std::wstring& hostPort)
{
    std::lock_guard guard(m_textLock);
    if (m_remoteResults.empty() != hostPort.empty())
        s_reportingWorkers.fetch_add(hostPort.empty() ? -1 : 1);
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
    for (unsigned elapsed = 0; elapsed < m_startDelayMs; elapsed += 100) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (stopFlagSet())
            return;
    }
    logDebug(threadLog(), L"XXX thread 0x%x waitStartDone", static_cast<unsigned>(::gettid()));
}


void BrowserThread::postResult(long id)
{
    if (s_reportingWorkers.load() == 0)
        return;
    std::lock_guard guard(s_pendingResultsLock);
    s_pendingResults.push_back(id);
}

std::size_t BrowserThread::pendingResultCount()
{
    std::lock_guard guard(s_pendingResultsLock);
    return s_pendingResults.size();
}

void BrowserThread::signalResult(Playable& played)
{
    const Summary& summary = played.getSummary();
    logDebug(threadLog(), L"Sending result [%d %d %d %d %d %f ] for item %d", summary.getPlayed(),
        summary.getSucceeded(), summary.getFailed(), summary.getAssertions(), summary.getWarnings(),
        summary.getAverageResponseTime(), played.getId());
    // Without a results listener nothing goes out: the result (a copy of the summary, the process
    // id) is not built for every played item of an in-process session, and what items posted
    // is let go (nothing would ever take it).
    if (getRemoteResults().empty()) {
        discardPendingResults();
        return;
    }
    ThreadResult result(getState(), played);
    if (const ResponsesItem* responses = ResponsesItem::find(played))
        for (const auto& response : responses->getSubItems())
            postResult(response->getId());
    static_cast<void>(sendSignal(played.getDocument(), result));
}

void BrowserThread::signalState(ScriptDocument* document, std::uint32_t state)
{
    if (getRemoteResults().empty()) {
        discardPendingResults();
        return;
    }
    ThreadResult result(state);
    static_cast<void>(sendSignal(document, result));
}

bool BrowserThread::sendSignal(ScriptDocument* document, ThreadResult& result)
{
    const std::string remote = toUtf8(getRemoteResults());
    if (remote.empty())
        return false;
    std::string host = "localhost";
    int port = 0;
    const auto colon = remote.find(':');
    const auto parse = [&port](const std::string& text) {
        try {
            std::size_t used = 0;
            port = std::stoi(text, &used);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    };
    if (colon != std::string::npos && colon > 0) {
        host = remote.substr(0, colon);
        if (!parse(remote.substr(colon + 1))) {
            logError(threadLog(), L"Unable to parse host:port from configured value: %s",
                fromUtf8(remote.substr(colon + 1)));
            return false;
        }
    } else if (!parse(remote)) {
        logError(threadLog(), L"Unable to parse port from configured host: %s", fromUtf8(remote));
        return false;
    }
    bool taken = sendSignal(document, result, host, port);
    // A worker reporting elsewhere reports here too: the worker that started it listens here.
    if (host != "localhost")
        taken = sendSignal(document, result, "localhost", port) || taken;
    // Posted items that no listener took are not reported.
    if (!taken)
        discardPendingResults();
    return taken;
}

bool BrowserThread::sendSignal(ScriptDocument* document, ThreadResult& result, const std::string& host, int port)
{
    logInfo(threadLog(), L"Sending result to %s:%d", fromUtf8(host), port);
    // The listener on this machine takes connections on the IPv4 loop-back address: "localhost"
    // means that address whether the name resolves to IPv4 or IPv6 here.
    const std::string connectHost = host == "localhost" ? std::string("127.0.0.1") : host;
    try {
        bool took = false;
        // Connected: the posted items join the result now, under the lock, never across the
        // network input or output.
        const auto takePending = [document, &took](ThreadResult& outgoing) {
            std::lock_guard guard(s_pendingResultsLock);
            for (const long id : s_pendingResults) {
                auto entry = document ? std::make_shared<ThreadResultItem>(*document, id) : nullptr;
                if (entry && entry->getItem())
                    outgoing.addEntry(std::move(entry));
            }
            s_pendingResults.clear();
            took = true;
        };
        const std::unique_ptr<ThreadCommand> reply = exchangeResult(connectHost, port, result, takePending);
        m_communicationFailures = 0;
        if (reply)
            reply->execute(*this);
        return took;
    } catch (const SocketConnectException& e) {
        logError(threadLog(),
            L"Unable to report result - connect failed to %s:%d . Check host ostrel instance is running.  Error 0x%x",
            fromUtf8(host), port, 0);
        logDebug(threadLog(), L"%s", e.getMessage());
        if (++m_communicationFailures > MAX_COMMUNICATION_FAILURES)
            throw ResultListenerUnavailableException();
        return false;
    } catch (const GenericException& e) {
        logError(threadLog(), L"Error while reporting results data: %s", e.getMessage());
        return false;
    }
}

bool BrowserThread::waitForWorkerThreads(std::chrono::milliseconds timeout)
{
    std::unique_lock guard(s_liveLock);
    return s_liveChanged.wait_for(guard, timeout, [] { return s_liveThreads == 0; });
}

int BrowserThread::runningWorkerThreads()
{
    std::lock_guard guard(s_liveLock);
    return s_liveThreads;
}

} // namespace ostrel
