/*
 * Takes load-test results over TCP: one thread accepts connections, and each accepted connection
 * is served on a thread of its own. A connection must first present the run's secret; then one
 * request is read, routed by the sender's address and process id to a registered signal or else to
 * the foreign sink, and the answer is written back. A wake-up pipe interrupts the accepting
 * thread, so stopping can end it first and then cut off and join the connections. Separate locks
 * guard the start condition, the signal map and the connection list.
 */
#include "app/loadtest/CResultsSocket.h"

#include "app/loadtest/ResultRouting.h"
#include "app/loadtest/ResultsProtocol.h"
#include "app/loadtest/SocketStream.h"
#include "app/loadtest/ThreadCommand.h"
#include "app/loadtest/ThreadResult.h"
#include "base/Logging.h"
#include "core/model/MiscNetwork.h"
#include "core/model/MiscUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ostrel {

log4cpp::Category& CResultsSocket::log = logCategory("CResultsSocket");

namespace {

constexpr const char* LOOPBACK = "127.0.0.1";
// Pause after a failed accept (out of descriptors, for example), so the loop does not spin.
constexpr int ACCEPT_RETRY_MS = 100;

std::wstring primaryAddress()
{
    try {
        return MiscUtils::getPrimaryIPAddress();
    } catch (const std::exception& e) {
        logWarn(CResultsSocket::log, L"No primary address for result descriptors: %s", e.what());
        return {};
    }
}

} // namespace

// The pipe exists from construction on, so stop can write to it whether or not the thread was ever
// started. Being non-blocking, a write to a full pipe returns instead of hanging the caller.
CResultsSocket::CResultsSocket(ResultsListenerSettings settings, ForeignResultSink foreignResults)
    : m_settings(std::move(settings))
    , m_foreignResults(std::move(foreignResults))
    , m_secret(makeResultsSecret())
    , m_primaryAddress(primaryAddress())
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        throw GenericException(L"Cannot create the results listener's wake-up pipe: %s", std::strerror(errno));
    m_wakeRead = fds[0];
    m_wakeWrite = fds[1];
}

// The accepting thread polls the read end of the pipe, so it must be joined before the two ends
// are closed.
CResultsSocket::~CResultsSocket()
{
    stop();
    ::close(m_wakeRead);
    ::close(m_wakeWrite);
}

std::optional<std::string> CResultsSocket::bindAddressFor(std::wstring_view configuredHost)
{
    if (configuredHost.empty() || configuredHost == L"localhost" || configuredHost == L"127.0.0.1")
        return LOOPBACK;
    // The address workers reach by that name; listening on every address would take results
    // from networks the host name was never meant for.
    addrinfo hints {};
    // Restricting the lookup to IPv4 is what makes the cast to sockaddr_in below valid. The first
    // address found is used.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(toUtf8(configuredHost).c_str(), nullptr, &hints, &found) != 0 || !found)
        return std::nullopt;
    // Frees the address list on both ways out below.
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, &::freeaddrinfo);
    char text[INET_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const sockaddr_in*>(addresses->ai_addr);
    if (!::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text))
        return std::nullopt;
    return std::string(text);
}

void CResultsSocket::start()
{
    // The thread stays joinable until stop joins it, even when it has already ended by itself. The
    // stop flag is never cleared, so a listener started again after stop would leave its accept
    // loop at once.
    if (m_thread.joinable())
        return;
    m_thread = std::thread([this] { run(); });
}

void CResultsSocket::stop()
{
    // The flag is set before the byte is written, so a thread woken by the pipe already sees it.
    // The byte is never read back, so every later poll of the pipe returns at once too.
    m_stopping = true;
    const char wake = 1;
    (void)!::write(m_wakeWrite, &wake, 1);
    // A thread that tries to join itself gets an exception, hence the id check; joinable covers a
    // listener never started or already stopped.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
    // No connection starts after the accepting thread has ended.
    reapConnections(true);
}

bool CResultsSocket::waitUntilStarted(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_startLock);
    // The predicate covers a start that finished before this call as well as spurious wake-ups. A
    // failed start also ends the wait, and m_running then tells the two outcomes apart.
    m_started.wait_for(lock, timeout, [this] { return m_startDone; });
    return m_running.load();
}

std::wstring CResultsSocket::getDescriptor(std::wstring_view address, unsigned long processId) const
{
    const bool local = address == L"127.0.0.1" || (!m_primaryAddress.empty() && address == m_primaryAddress);
    return format(L"%s:%d", local ? std::wstring_view() : address, processId);
}

std::shared_ptr<CResultsSocket::ResultSignal> CResultsSocket::getResultsSignal(const std::wstring& descriptor)
{
    std::lock_guard lock(m_signalsLock);
    // Indexing inserts a null pointer for a new descriptor, which is filled in below; later
    // callers share that same signal.
    auto& signal = m_resultSignals[descriptor];
    if (!signal)
        signal = std::make_shared<ResultSignal>();
    return signal;
}

// A dispatch already under way holds its own reference, so the signal outlives the erase. Later
// results of that process go to the foreign sink.
void CResultsSocket::unregister(const std::wstring& descriptor)
{
    std::lock_guard lock(m_signalsLock);
    m_resultSignals.erase(descriptor);
}

void CResultsSocket::run()
{
    try {
        if (openSocket()) {
            {
                // Both flags change under the lock the waiter checks them with, so it can neither
                // miss the notification nor see a finished start that is not yet marked as
                // running.
                std::lock_guard lock(m_startLock);
                m_running = true;
                m_startDone = true;
            }
            m_started.notify_all();
            acceptLoop();
        }
    } catch (const std::exception& e) {
        logError(log, L"Results listener on port %d ended: %s", m_port.load(), e.what());
    } catch (...) {
        logError(log, L"Results listener on port %d ended by an unknown error", m_port.load());
    }
    if (m_listenFd >= 0)
        ::close(m_listenFd);
    m_listenFd = -1;
    m_running = false;
}

// The error code is stored before the start is marked done, so a caller released from
// waitUntilStarted can read it.
void CResultsSocket::fail(std::uint32_t error)
{
    {
        std::lock_guard lock(m_startLock);
        m_errorCode = error;
        m_startDone = true;
    }
    m_started.notify_all();
}

// Each failure handled here goes through fail, which releases the waiters; the descriptor is left
// for run to close.
bool CResultsSocket::openSocket()
{
    const int port = m_settings.port;
    const std::optional<std::string> bindAddress = bindAddressFor(m_settings.host);
    if (!bindAddress) {
        logError(log, L"The results listener host %s resolves to no IPv4 address", m_settings.host);
        fail(static_cast<std::uint32_t>(EADDRNOTAVAIL));
        return false;
    }
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, bindAddress->c_str(), &address.sin_addr);
    // Allows binding the port again while connections of an earlier listener still linger in
    // TIME_WAIT.
    const int on = 1;
    if (m_listenFd < 0 || ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0
        || ::bind(m_listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // Saved at once, because logging may overwrite errno. The condition above stops at the
        // first failing call, so the value belongs to that call.
        const int error = errno;
        logError(log, L"Error creating socket on port %d for result listener: 0x%x", port, error);
        fail(static_cast<std::uint32_t>(error));
        return false;
    }
    // With port 0 the system picks one at bind; asking the socket is how the real number reaches
    // getPort.
    socklen_t length = sizeof address;
    if (::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        m_port = ntohs(address.sin_port);
    // A setting of 0 or less becomes 1, and one above SOMAXCONN is cut to it.
    const int backlog = std::clamp(m_settings.maxPendingConnections, 1, SOMAXCONN);
    if (::listen(m_listenFd, backlog) != 0) {
        // Recorded like a failed bind, so that workers waiting for the listener learn of it.
        const int error = errno;
        logError(log, L"Listen failed on port %d.  Error 0x%x returned.", port, error);
        fail(static_cast<std::uint32_t>(error));
        return false;
    }
    logInfo(log, L"Results listener listening on %s:%d", *bindAddress, m_port.load());
    return true;
}

void CResultsSocket::acceptLoop()
{
    while (!m_stopping) {
        // The wait has no time-out, so without the pipe as second descriptor an idle listener
        // would never notice a stop.
        pollfd fds[2] = { { m_listenFd, POLLIN, 0 }, { m_wakeRead, POLLIN, 0 } };
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            throw GenericException(L"Waiting for connections failed: %s", std::strerror(errno));
        }
        if (fds[1].revents != 0 || m_stopping)
            return;
        sockaddr_in peer {};
        socklen_t length = sizeof peer;
        const int fd = ::accept4(m_listenFd, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
        if (fd < 0) {
            // These errors concern a single attempt or a peer that has already gone, so the loop
            // retries without logging or pausing.
            if (errno != EINTR && errno != EAGAIN && errno != ECONNABORTED) {
                logError(
                    log, L"Accepting a result connection on port %d failed: %s", m_port.load(), std::strerror(errno));
                // Waiting on the pipe instead of sleeping lets a stop end the pause early.
                pollfd wake { m_wakeRead, POLLIN, 0 };
                ::poll(&wake, 1, ACCEPT_RETRY_MS);
            }
            continue;
        }
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
        serve(fd, text);
    }
}

void CResultsSocket::serve(int fd, const std::string& peer)
{
    // Finished connections are cleared first so they don't count against the limit. This must come
    // before the lock below, since reapConnections takes the same non-recursive mutex.
    reapConnections(false);
    std::lock_guard lock(m_connectionsLock);
    if (m_connections.size() >= m_settings.maxConnections) {
        logWarn(
            log, L"Refused a result connection from %s: %d connections are being served", peer, m_connections.size());
        ::close(fd);
        return;
    }
    // Allocated on the heap because the serving thread keeps a reference to it: the address stays
    // the same while the pointer moves into the list and later out of it.
    auto connection = std::make_unique<Connection>();
    connection->fd = fd;
    Connection& served = *connection;
    try {
        // The connections lock is still held here, so the new thread cannot clear its descriptor
        // before the entry is in the list. Setting finished is its last step, so joining it
        // afterwards is brief.
        served.thread = std::thread([this, &served, fd, peer] {
            handleConnection(served, fd, peer);
            served.finished = true;
        });
    } catch (const std::system_error& e) {
        logError(log, L"No thread to serve the result connection from %s: %s", peer, e.what());
        ::close(fd);
        return;
    }
    m_connections.push_back(std::move(connection));
}

void CResultsSocket::reapConnections(bool all)
{
    // Entries are moved out under the lock and joined after it is released: a serving thread needs
    // that lock to clear its descriptor, so joining while holding it would deadlock.
    std::list<std::unique_ptr<Connection>> ended;
    {
        std::lock_guard lock(m_connectionsLock);
        for (auto it = m_connections.begin(); it != m_connections.end();) {
            if (all && (*it)->fd >= 0)
                ::shutdown((*it)->fd, SHUT_RDWR); // cut off: its reads and writes end at once
            if (all || (*it)->finished) {
                ended.push_back(std::move(*it));
                it = m_connections.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const auto& connection : ended)
        connection->thread.join();
}

void CResultsSocket::handleConnection(Connection& connection, int fd, const std::string& peer)
{
    // Until the secret is read, the shorter of the two time-outs applies: with 5 s and 30 s, a
    // silent peer is dropped after 5 s. The size cap covers the secret plus the largest message.
    SocketStream stream(fd, peer, RESULTS_SECRET_LENGTH + m_settings.maxMessageBytes,
        std::min(m_settings.secretTimeout, m_settings.ioTimeout));
    // stop() may cut the connection off while it is registered; let go of before the stream
    // closes the descriptor, so a reused number is never shut down.
    struct Release {
        CResultsSocket& listener;
        Connection& connection;
        ~Release()
        {
            // The same lock as in reapConnections, so a shutdown there happens either before the
            // descriptor is given up or not at all.
            std::lock_guard lock(listener.m_connectionsLock);
            connection.fd = -1;
        }
    } release { *this, connection };
    try {
        if (!readSecret(stream, m_secret)) {
            logWarn(log, L"Refused a result connection from %s: it did not prove that it belongs to this run", peer);
            return;
        }
        // The request and reply get the full input/output time-out, not what the secret left over.
        stream.restartDeadline(m_settings.ioTimeout);
        std::unique_ptr<Persistent> object = readRequest(stream);
        std::shared_ptr<ThreadCommand> reply;
        // A request of another type is not dispatched and gets the null reply. For a result,
        // release hands ownership to the shared pointer, as slots and the sink may keep it longer
        // than this connection.
        if (auto* result = dynamic_cast<ThreadResult*>(object.get())) {
            result->setWireBytes(stream.getReadBytes());
            reply = dispatch(std::shared_ptr<ThreadResult>(static_cast<ThreadResult*>(object.release())), peer);
        }
        writeReply(stream, reply.get());
    } catch (const std::exception& e) {
        // Malformed, oversize, refused, too slow or cut off: this connection ends without a reply.
        logError(log, L"Error while reading result from client: %s", MiscUtils::getErrorMessage(e));
    } catch (...) {
        logError(log, L"Error while reading result from client: %s", L"unknown error");
    }
}

std::shared_ptr<ThreadCommand> CResultsSocket::dispatch(
    const std::shared_ptr<ThreadResult>& result, const std::string& peer)
{
    logInfo(log, L"Received result for item %d from %s", result->getItemId(), peer);
    const std::wstring descriptor = getDescriptor(fromUtf8(peer), result->getProcessId());
    std::shared_ptr<ResultSignal> signal;
    {
        // Only the lookup is locked. The signal is called after the lock is gone, so a slot may
        // register or unregister descriptors without deadlocking.
        std::lock_guard lock(m_signalsLock);
        if (const auto it = m_resultSignals.find(descriptor); it != m_resultSignals.end())
            signal = it->second;
    }
    try {
        if (!signal) {
            if (m_foreignResults)
                m_foreignResults(result);
            return nullptr;
        }
        // The signal yields the last slot's answer, or an empty optional when no slot is
        // connected, which becomes the null reply.
        const auto answer = (*signal)(result);
        return answer ? *answer : nullptr;
    } catch (const std::exception& e) {
        // An exception from a slot or the sink ends here, so the sender still gets a null reply
        // instead of a dropped connection.
        logError(log, L"Error while routing result for item %d from %s: %s", result->getItemId(), peer,
            MiscUtils::getErrorMessage(e));
        return nullptr;
    }
}

} // namespace ostrel
