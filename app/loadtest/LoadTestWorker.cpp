#include "app/loadtest/LoadTestWorker.h"

#include "core/engine/Playable.h"
#include "app/loadtest/ResultsExchange.h"
#include "app/loadtest/SocketStream.h"
#include "app/loadtest/ThreadCommand.h"
#include "app/loadtest/ThreadResult.h"
#include "app/loadtest/ThreadResultItem.h"
#include "core/archive/ArchiveException.h"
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

// A listener that let go of the connection without an answer is tried again after these pauses.
constexpr std::chrono::milliseconds RECONNECT_PAUSES[]
    = { std::chrono::milliseconds(50), std::chrono::milliseconds(100), std::chrono::milliseconds(200),
          std::chrono::milliseconds(400), std::chrono::milliseconds(800), std::chrono::milliseconds(1600) };

log4cpp::Category& threadLog()
{
    static log4cpp::Category& category = logCategory("BrowserThread");
    return category;
}

void lowerPriority()
{
    // On Linux the nice value of a thread id applies to that thread alone.
    const auto self = static_cast<id_t>(::gettid());
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, self);
    if (errno == 0)
        static_cast<void>(::setpriority(PRIO_PROCESS, self, current + LoadTestWorker::BELOW_NORMAL_NICE));
}

} // namespace

bool LoadTestWorker::start()
{
    markStarted();
    try {
        m_thread = std::thread([this] {
            lowerPriority();
            runBody();
        });
    } catch (const std::system_error&) {
        markEnded();
        return false;
    }
    return true;
}

void LoadTestWorker::markStarted()
{
    std::lock_guard guard(m_waitLock);
    m_ended = false;
}

void LoadTestWorker::runBody() noexcept
{
    try {
        static_cast<void>(run());
    } catch (...) {
        logError(threadLog(), L"Worker thread ended by an unexpected exception");
    }
    markEnded();
}

void LoadTestWorker::markEnded()
{
    {
        std::lock_guard guard(m_waitLock);
        m_ended = true;
    }
    m_waitChanged.notify_all();
}

bool LoadTestWorker::hasEnded() const
{
    std::lock_guard guard(m_waitLock);
    return m_ended;
}

bool LoadTestWorker::waitForEnd(std::chrono::steady_clock::time_point deadline) const
{
    std::unique_lock guard(m_waitLock);
    return m_waitChanged.wait_until(guard, deadline, [this] { return m_ended; });
}

void LoadTestWorker::join()
{
    if (m_thread.joinable()) {
        if (m_thread.get_id() != std::this_thread::get_id())
            m_thread.join();
        return;
    }
    // Played elsewhere (or never started): its end is all there is to wait for.
    std::unique_lock guard(m_waitLock);
    m_waitChanged.wait(guard, [this] { return m_ended; });
}

// The owner has joined the thread by now; a thread still running here would use a worker whose
// derived part is gone. A worker dropped on its own thread cannot join itself: it lets go.
LoadTestWorker::~LoadTestWorker()
{
    if (m_thread.joinable()) {
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach();
        else
            m_thread.join();
    }
}

void LoadTestWorker::setRemoteResultsPort(const std::wstring& hostPort)
{
    std::lock_guard guard(m_textLock);
    m_remoteResults = hostPort;
    m_reportsRemotely.store(!hostPort.empty(), std::memory_order_release);
}

void LoadTestWorker::setResultsSecret(std::string secret)
{
    std::lock_guard guard(m_textLock);
    m_resultsSecret = std::move(secret);
}

void LoadTestWorker::setResultsSocket(std::string path)
{
    std::lock_guard guard(m_textLock);
    m_resultsSocket = std::move(path);
}

std::wstring LoadTestWorker::getRemoteResults() const
{
    std::lock_guard guard(m_textLock);
    return m_remoteResults;
}

std::wstring LoadTestWorker::getErrorMessage() const
{
    std::lock_guard guard(m_textLock);
    return m_errorMessage;
}

void LoadTestWorker::setErrorMessage(const std::wstring& message)
{
    std::lock_guard guard(m_textLock);
    m_errorMessage = message;
}

void LoadTestWorker::waitStartTime()
{
    logDebug(threadLog(), L"XXX thread 0x%x waitStart", static_cast<unsigned>(::gettid()));
    if (waitForStop(std::chrono::milliseconds(m_startDelayMs)))
        return;
    logDebug(threadLog(), L"XXX thread 0x%x waitStartDone", static_cast<unsigned>(::gettid()));
}

bool LoadTestWorker::waitForStop(std::chrono::milliseconds timeout)
{
    // stopFlagSet may take the worker's own lock: never the other way round (stop sets its flag,
    // lets that lock go, then wakes).
    std::unique_lock guard(m_waitLock);
    return m_waitChanged.wait_for(guard, timeout, [this] { return stopFlagSet(); });
}

void LoadTestWorker::wakeWaits()
{
    {
        std::lock_guard guard(m_waitLock);
    }
    m_waitChanged.notify_all();
}

void LoadTestWorker::postResult(long id)
{
    if (!reportsRemotely())
        return;
    std::lock_guard guard(m_pendingLock);
    m_pendingResults.push_back(id);
}

std::size_t LoadTestWorker::pendingResultCount() const
{
    std::lock_guard guard(m_pendingLock);
    return m_pendingResults.size();
}

void LoadTestWorker::discardPendingResults()
{
    std::lock_guard guard(m_pendingLock);
    m_pendingResults.clear();
}

void LoadTestWorker::signalResult(Playable& played)
{
    // Each count read takes the summary's lock: not for a line nobody logs, once per response.
    if (threadLog().isDebugEnabled()) {
        const Summary& summary = played.getSummary();
        logDebug(threadLog(), L"Sending result [%d %d %d %d %d %f ] for item %d", summary.getPlayed(),
            summary.getSucceeded(), summary.getFailed(), summary.getAssertions(), summary.getWarnings(),
            summary.getAverageResponseTime(), played.getId());
    }
    // Without a results listener nothing goes out: the result (a copy of the summary, the process
    // id) is not built for every played item of an in-process session, and what items posted
    // is let go (nothing would ever take it).
    if (!reportsRemotely()) {
        discardPendingResults();
        return;
    }
    ThreadResult result(getState(), played);
    if (const ResponsesItem* responses = ResponsesItem::find(played))
        for (const auto& response : responses->getSubItems())
            postResult(response->getId());
    static_cast<void>(sendSignal(played.getDocument(), result));
}

void LoadTestWorker::signalState(ScriptDocument* document, std::uint32_t state)
{
    if (!reportsRemotely()) {
        discardPendingResults();
        return;
    }
    ThreadResult result(state);
    static_cast<void>(sendSignal(document, result));
}

bool LoadTestWorker::sendSignal(ScriptDocument* document, ThreadResult& result)
{
    const std::string remote = toUtf8(getRemoteResults());
    if (remote.empty())
        return false;
    // Given up on: every further result would wait out the same failures.
    if (m_resultsLost.load()) {
        discardPendingResults();
        return false;
    }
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

bool LoadTestWorker::sendSignal(ScriptDocument* document, ThreadResult& result, const std::string& host, int port)
{
    logInfo(threadLog(), L"Sending result to %s:%d", fromUtf8(host), port);
    // The listener on this machine takes connections on the IPv4 loop-back address: "localhost"
    // means that address whether the name resolves to IPv4 or IPv6 here.
    const std::string connectHost = host == "localhost" ? std::string("127.0.0.1") : host;
    std::string secret;
    std::string localSocket;
    {
        std::lock_guard guard(m_textLock);
        secret = m_resultsSecret;
        if (host == "localhost")
            localSocket = m_resultsSocket;
    }
    bool took = false;
    for (std::size_t attempt = 0;; ++attempt) {
        try {
            // Connected: the posted items join the result now, under the lock, never across the
            // network input or output.
            const auto takePending = [this, document, &took](ThreadResult& outgoing) {
                std::vector<long> pending;
                {
                    std::lock_guard guard(m_pendingLock);
                    pending.swap(m_pendingResults);
                }
                for (const long id : pending) {
                    auto entry = document ? std::make_shared<ThreadResultItem>(*document, id) : nullptr;
                    if (entry && entry->getItem())
                        outgoing.addEntry(std::move(entry));
                }
                took = true;
            };
            ExchangeLimits limits;
            limits.timeout = m_resultsTimeout;
            limits.replyTimeout = std::min(limits.replyTimeout, m_resultsTimeout);
            const std::unique_ptr<ThreadCommand> reply = localSocket.empty()
                ? exchangeResult(connectHost, port, secret, result, takePending, limits)
                : exchangeResultLocal(localSocket, secret, result, takePending, limits);
            m_communicationFailures = 0;
            if (reply)
                reply->execute(*this);
            return took;
        } catch (const SocketConnectException& e) {
            logError(threadLog(),
                L"Unable to report result - connect failed to %s:%d . Check host ostrel instance is running.  Error "
                L"0x%x",
                fromUtf8(host), port, e.getError());
            logDebug(threadLog(), L"%s", e.getMessage());
            countCommunicationFailure();
            return false;
        } catch (const SocketTimeoutException& e) {
            // A listener that takes the connection and never answers within the time-out is as
            // gone as one that refuses it: otherwise every result would wait it out for ever.
            logError(threadLog(), L"Error while reporting results data: %s", e.getMessage());
            countCommunicationFailure();
            return took;
        } catch (const GenericException& e) {
            // An answer in a form no listener sends came from something else: sending again would
            // not mend it. Anything else let go of the connection without an answer: the
            // listener is there (it took the connection) but turned this one away or lost it, and
            // the result, with what it took, goes again.
            const auto* archive = dynamic_cast<const ArchiveException*>(&e);
            const bool answered = archive && archive->getCause() != ArchiveException::endOfFile;
            if (!answered && attempt < std::size(RECONNECT_PAUSES)) {
                logDebug(threadLog(), L"Reporting again after: %s", e.getMessage());
                std::this_thread::sleep_for(RECONNECT_PAUSES[attempt]);
                continue;
            }
            logError(threadLog(), L"Error while reporting results data: %s", e.getMessage());
            countCommunicationFailure();
            return took;
        }
    }
}

void LoadTestWorker::countCommunicationFailure()
{
    if (++m_communicationFailures > MAX_COMMUNICATION_FAILURES) {
        m_resultsLost.store(true);
        throw ResultListenerUnavailableException();
    }
}

} // namespace ostrel
