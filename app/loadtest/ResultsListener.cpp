/*
 * Takes results from workers over a TCP port and a Unix socket and answers each with a command or
 * null. One accepting thread opens both sockets, announces the outcome and polls them; an accepted
 * descriptor is either refused or given a handler thread. The handler checks the secret, reads the
 * object and passes a result to the signal registered for the sending process, or else to the
 * foreign sink. Start state, connections, refusals and signals have a mutex each. Stopping wakes
 * the poll through a pipe, joins the accepting thread and only then the handlers.
 */
#include "app/loadtest/ResultsListener.h"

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
#include <cstdlib>
#include <cstring>
#include <system_error>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace ostrel {

log4cpp::Category& ResultsListener::log = logCategory("CResultsSocket");

namespace {

constexpr const char* LOOPBACK = "127.0.0.1";
// Pause after a failed accept (out of descriptors, for example), so the loop does not spin.
constexpr int ACCEPT_RETRY_MS = 100;
// Refusals logged: a few lines, then one line per interval at most saying how many were not.
constexpr std::size_t REFUSALS_LOGGED = 10;
constexpr auto REFUSAL_LOG_INTERVAL = std::chrono::seconds(10);
constexpr const char* LOCAL_SOCKET_NAME = "/results";
constexpr std::string_view LOCAL_FOLDER_PREFIX = "ostrel-results-";

// Where the local socket's folder is made: the user's runtime folder, else /tmp.
std::string localSocketParent()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A variable that is set but empty counts as unset.
    return runtime && *runtime ? runtime : "/tmp";
}

std::wstring primaryAddress()
{
    try {
        return MiscUtils::getPrimaryIPAddress();
    } catch (const std::exception& e) {
        logWarn(ResultsListener::log, L"No primary address for result descriptors: %s", e.what());
        return {};
    }
}

} // namespace

ResultsListener::ResultsListener(ResultsListenerSettings settings, ForeignResultSink foreignResults)
    : m_settings(std::move(settings))
    , m_foreignResults(std::move(foreignResults))
    , m_secret(makeResultsSecret())
    , m_primaryAddress(primaryAddress())
    , m_refusals(REFUSALS_LOGGED, REFUSAL_LOG_INTERVAL)
{
    int fds[2];
    // Made in the constructor, so that stop() has a pipe to write to even if the listener was
    // never started. Non-blocking, so that repeated calls of stop() cannot hang on a full pipe;
    // close-on-exec, so that programs started by this one do not inherit it.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        throw GenericException(L"Cannot create the results listener's wake-up pipe: %s", std::strerror(errno));
    m_wakeRead = fds[0];
    m_wakeWrite = fds[1];
}

ResultsListener::~ResultsListener()
{
    // Comes before the closes because the accepting thread polls the read end until it has been
    // joined.
    stop();
    ::close(m_wakeRead);
    ::close(m_wakeWrite);
}

std::optional<std::string> ResultsListener::bindAddressFor(std::wstring_view configuredHost)
{
    if (configuredHost.empty() || configuredHost == L"localhost" || configuredHost == L"127.0.0.1")
        return LOOPBACK;
    // The address workers reach by that name; listening on every address would take results
    // from networks the host name was never meant for.
    addrinfo hints {};
    // Restricting the lookup to IPv4 is what makes the cast to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(toUtf8(configuredHost).c_str(), nullptr, &hints, &found) != 0 || !found)
        return std::nullopt;
    // Frees the whole list on both returns below; only its first entry is used.
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, &::freeaddrinfo);
    char text[INET_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const sockaddr_in*>(addresses->ai_addr);
    if (!::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text))
        return std::nullopt;
    return std::string(text);
}

void ResultsListener::start()
{
    if (m_thread.joinable())
        return;
    m_thread = std::thread([this] { run(); });
}

void ResultsListener::stop()
{
    // The flag stops a loop that is not waiting at the moment, the byte ends a poll that is.
    // Nobody reads the byte, so the pipe stays readable and later polls return at once too. The
    // flag is not cleared either: a listener that has been stopped cannot be put back to work by
    // start().
    m_stopping = true;
    const char wake = 1;
    (void)!::write(m_wakeWrite, &wake, 1);
    // A thread that joins itself would get an exception from std::thread, hence the comparison of
    // ids.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
    // No connection starts after the accepting thread has ended.
    reapConnections(true);
}

bool ResultsListener::waitUntilStarted(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_startLock);
    // Both outcomes set m_startDone, so a failed start ends the wait early. m_running then tells
    // success from failure, and it is also false after a time-out.
    m_started.wait_for(lock, timeout, [this] { return m_startDone; });
    return m_running.load();
}

std::string ResultsListener::getLocalPath() const
{
    std::lock_guard lock(m_startLock);
    return m_localPath;
}

std::wstring ResultsListener::getDescriptor(std::wstring_view address, unsigned long processId) const
{
    const bool local = address == L"127.0.0.1" || (!m_primaryAddress.empty() && address == m_primaryAddress);
    return format(L"%s:%d", local ? std::wstring_view() : address, processId);
}

std::shared_ptr<ResultsListener::ResultSignal> ResultsListener::getResultsSignal(const std::wstring& descriptor)
{
    std::lock_guard lock(m_signalsLock);
    // A new descriptor first gets a null pointer, which is filled before the lock is released, so
    // dispatch finds no empty entry.
    auto& signal = m_resultSignals[descriptor];
    if (!signal)
        signal = std::make_shared<ResultSignal>();
    return signal;
}

void ResultsListener::unregister(const std::wstring& descriptor)
{
    std::lock_guard lock(m_signalsLock);
    // Drops only the map's share of the signal. A dispatch that has already copied the pointer
    // still finishes its call on a live object.
    m_resultSignals.erase(descriptor);
}

void ResultsListener::run()
{
    // An exception that left the thread's function would end the whole program, so everything is
    // caught and the clean-up below runs on each path.
    try {
        const bool onPort = openSocket();
        // Without it the workers of this machine report through the port, as remote ones do.
        // With it they need nothing of the port: a port that another program (another user)
        // took first costs only the workers of other machines.
        const bool local = openLocalSocket();
        if (!onPort && !local) {
            // openSocket has stored the error already; this call adds the announcement that wakes
            // the waiting threads.
            fail(m_errorCode.load());
        } else {
            if (!onPort)
                logWarn(log,
                    L"Results port %d unavailable (error 0x%x): only workers of this machine can report, through %s",
                    m_settings.port, m_errorCode.load(), getLocalPath());
            {
                // Changed under the lock, so that a waiter which has just found the condition
                // false cannot miss the notification.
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
    closeLocalSocket();
    m_running = false;
}

// Parent and prefix have to match those in openLocalSocket, or the folders left behind are not
// found.
void ResultsListener::removeStaleFolders() { LockedFolder::removeStale(localSocketParent(), LOCAL_FOLDER_PREFIX); }

bool ResultsListener::openLocalSocket()
{
    const std::string parent = localSocketParent();
    // A folder of mode 0700: nobody but this user can reach the socket in it. Locked while this
    // process lives, so a later start removes it should this process be killed.
    try {
        m_localFolder.emplace(parent, LOCAL_FOLDER_PREFIX);
    } catch (const std::exception& e) {
        logWarn(log, L"No private folder for the local results socket in %s: %s", parent, e.what());
        return false;
    }
    const std::string path = m_localFolder->path().string() + LOCAL_SOCKET_NAME;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The comparison keeps one byte for the terminating null: with the 108 bytes Linux gives
    // sun_path, the longest usable path has 107 characters. The copy below takes size() + 1 bytes
    // for the same reason.
    if (path.size() >= sizeof address.sun_path) {
        logWarn(log, L"The local results socket's path %s is too long", path);
        closeLocalSocket();
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    m_localFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A setting of 0 or less becomes 1, and one above the system's limit is cut to it.
    const int backlog = std::clamp(m_settings.maxPendingConnections, 1, SOMAXCONN);
    if (m_localFd < 0 || ::bind(m_localFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || ::listen(m_localFd, backlog) != 0) {
        logWarn(log, L"No local results socket at %s: %s", path, std::strerror(errno));
        closeLocalSocket();
        return false;
    }
    // Published only now that the socket listens, so a worker that sees a path can connect to it.
    std::lock_guard lock(m_startLock);
    m_localPath = path;
    return true;
}

// Also undoes a half-finished openLocalSocket: a descriptor of -1 is skipped, and resetting an
// absent folder does nothing.
void ResultsListener::closeLocalSocket()
{
    if (m_localFd >= 0)
        ::close(m_localFd);
    m_localFd = -1;
    m_localFolder.reset();
    std::lock_guard lock(m_startLock);
    m_localPath.clear();
}

void ResultsListener::fail(std::uint32_t error)
{
    {
        std::lock_guard lock(m_startLock);
        m_errorCode = error;
        m_startDone = true;
    }
    m_started.notify_all();
}

// Callers copy errno before they log and call this, since both may overwrite it. The port goes
// back to 0 because a failed listen comes after getsockname has filled it in; the descriptor of -1
// makes poll pass the port over.
void ResultsListener::closePort(std::uint32_t error)
{
    if (m_listenFd >= 0)
        ::close(m_listenFd);
    m_listenFd = -1;
    m_port = 0;
    m_errorCode = error;
}

bool ResultsListener::openSocket()
{
    const int port = m_settings.port;
    const std::optional<std::string> bindAddress = bindAddressFor(m_settings.host);
    if (!bindAddress) {
        logError(log, L"The results listener host %s resolves to no IPv4 address", m_settings.host);
        // getaddrinfo reports failures by its own codes and not reliably through errno, so a
        // fitting errno value is chosen for getErrorCode.
        m_errorCode = static_cast<std::uint32_t>(EADDRNOTAVAIL);
        return false;
    }
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, bindAddress->c_str(), &address.sin_addr);
    const int on = 1;
    // SO_REUSEADDR lets a restarted program bind while old connections on the port are still in
    // TIME_WAIT. The chain ends at the first call that fails, so errno belongs to that call.
    if (m_listenFd < 0 || ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0
        || ::bind(m_listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        logError(log, L"Error creating socket on port %d for result listener: 0x%x", port, error);
        closePort(static_cast<std::uint32_t>(error));
        return false;
    }
    socklen_t length = sizeof address;
    // With a configured port of 0 the system has picked one during bind; this reads back the real
    // number.
    if (::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        m_port = ntohs(address.sin_port);
    const int backlog = std::clamp(m_settings.maxPendingConnections, 1, SOMAXCONN);
    if (::listen(m_listenFd, backlog) != 0) {
        // Recorded like a failed bind, so that workers waiting for the listener learn of it.
        const int error = errno;
        logError(log, L"Listen failed on port %d.  Error 0x%x returned.", port, error);
        closePort(static_cast<std::uint32_t>(error));
        return false;
    }
    logInfo(log, L"Results listener listening on %s:%d", *bindAddress, m_port.load());
    return true;
}

void ResultsListener::acceptLoop()
{
    while (!m_stopping) {
        // A negative descriptor (no local socket) is passed over by poll.
        pollfd fds[3] = { { m_listenFd, POLLIN, 0 }, { m_localFd, POLLIN, 0 }, { m_wakeRead, POLLIN, 0 } };
        // Waits without a time limit, so the wake-up pipe is what makes stop() take effect on an
        // idle listener.
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            throw GenericException(L"Waiting for connections failed: %s", std::strerror(errno));
        }
        // Tested before the sockets, so a stop wins over connections that arrived at the same
        // moment.
        if (fds[2].revents != 0 || m_stopping)
            return;
        // Takes one connection per socket and round. Others stay in the backlog, and the next poll
        // reports them again.
        if (fds[1].revents != 0)
            acceptOn(m_localFd, true);
        if (fds[0].revents != 0)
            acceptOn(m_listenFd, false);
    }
}

void ResultsListener::acceptOn(int listenFd, bool local)
{
    sockaddr_in peer {};
    socklen_t length = sizeof peer;
    // The peer's address is asked for on TCP only, as a Unix address is not a sockaddr_in.
    const int fd = ::accept4(
        listenFd, local ? nullptr : reinterpret_cast<sockaddr*>(&peer), local ? nullptr : &length, SOCK_CLOEXEC);
    if (fd < 0) {
        // A signal, nothing left to accept and a client that has already gone are ordinary: the
        // loop just polls again.
        if (errno != EINTR && errno != EAGAIN && errno != ECONNABORTED) {
            logError(log, L"Accepting a result connection on port %d failed: %s", m_port.load(), std::strerror(errno));
            // Pauses on the wake-up pipe instead of sleeping, so that stop() cuts the pause short.
            pollfd wake { m_wakeRead, POLLIN, 0 };
            ::poll(&wake, 1, ACCEPT_RETRY_MS);
        }
        return;
    }
    // A local worker is this machine's, like one on the loop-back address (its descriptor too).
    char text[INET_ADDRSTRLEN] = {};
    if (local)
        std::strcpy(text, LOOPBACK);
    else
        ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
    serve(fd, text, local);
}

// Takes over the descriptor: it goes to a handler thread, whose stream closes it, or is closed
// here on refusal.
void ResultsListener::serve(int fd, const std::string& peer, bool local)
{
    // Frees the slots of finished handlers before they are counted. It takes m_connectionsLock
    // itself, so it has to run before the lock below.
    reapConnections(false);
    std::wstring refusal;
    {
        std::lock_guard lock(m_connectionsLock);
        // The local socket's connections and the port's have slots of their own, and on the port
        // those that have not yet given the secret have a bound of their own.
        std::size_t served = 0;
        std::size_t unproven = 0;
        for (const auto& connection : m_connections) {
            if (connection->local != local)
                continue;
            ++served;
            if (!connection->proven)
                ++unproven;
        }
        // With the defaults, a TCP peer is refused when 64 TCP connections are served, or already
        // when 16 of them have not given the secret, even if only 20 slots are in use. Local
        // connections are held to the first bound alone, by their own count.
        if (served >= m_settings.maxConnections) {
            refusal = format(L"%d connections are being served", served);
        } else if (!local && unproven >= m_settings.maxUnprovenConnections) {
            refusal = format(L"%d connections have not yet given the secret", unproven);
        } else {
            auto connection = std::make_unique<Connection>();
            connection->fd = fd;
            connection->local = local;
            // Stays valid when the pointer moves into the list, because the Connection itself does
            // not move.
            Connection& handled = *connection;
            try {
                handled.thread = std::thread([this, &handled, fd, peer] {
                    handleConnection(handled, fd, peer);
                    handled.finished = true;
                });
                m_connections.push_back(std::move(connection));
                return;
            } catch (const std::system_error& e) {
                // Nothing has been added to the list at this point, so the refusal below still
                // owns the descriptor.
                refusal = format(L"no thread to serve it: %s", e.what());
            }
        }
    }
    ::close(fd);
    logRefusal(refusal, peer);
}

void ResultsListener::logRefusal(const std::wstring& why, const std::string& peer)
{
    std::size_t heldBack = 0;
    {
        std::lock_guard lock(m_refusalsLock);
        // The lock covers only the limiter; the log is written after it is released.
        if (!m_refusals.allow(heldBack))
            return;
    }
    if (heldBack > 0)
        logWarn(log, L"Refused a result connection from %s: %s (%d more refused and not logged)", peer, why, heldBack);
    else
        logWarn(log, L"Refused a result connection from %s: %s", peer, why);
}

void ResultsListener::reapConnections(bool all)
{
    // Ended connections are moved out so that they can be joined without the lock. A handler needs
    // that lock to let go of its descriptor, so joining with it held would deadlock.
    std::list<std::unique_ptr<Connection>> ended;
    {
        std::lock_guard lock(m_connectionsLock);
        for (auto it = m_connections.begin(); it != m_connections.end();) {
            // Shuts down without closing: the descriptor remains the handler's to close. A value
            // of -1 means the handler has already let go of it.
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

void ResultsListener::handleConnection(Connection& connection, int fd, const std::string& peer)
{
    // The size limit covers the secret and the message together. The first deadline is the shorter
    // of the two time-outs, 1 second by default; the longer one starts after the secret has been
    // accepted.
    SocketStream stream(fd, peer, RESULTS_SECRET_LENGTH + m_settings.maxMessageBytes,
        std::min(m_settings.secretTimeout, m_settings.ioTimeout));
    // stop() may cut the connection off while it is registered; let go of before the stream
    // closes the descriptor, so a reused number is never shut down.
    struct Release {
        ResultsListener& listener;
        Connection& connection;
        ~Release()
        {
            std::lock_guard lock(listener.m_connectionsLock);
            connection.fd = -1;
        }
    } release { *this, connection };
    try {
        if (!readSecret(stream, m_secret)) {
            logRefusal(L"it did not prove that it belongs to this run", peer);
            return;
        }
        // From here on serve no longer counts this connection against the bound for unproven
        // peers, and its errors are logged without the rate limit.
        connection.proven = true;
        stream.restartDeadline(m_settings.ioTimeout);
        std::unique_ptr<Persistent> object = readRequest(stream);
        std::shared_ptr<ThreadCommand> reply;
        // An object of another type is not dispatched; its sender gets the null reply.
        if (auto* result = dynamic_cast<ThreadResult*>(object.get())) {
            result->setWireBytes(stream.getReadBytes());
            // Ownership passes from the unique pointer to a shared one, since slots and the sink
            // may keep the result after this connection ends.
            reply = dispatch(std::shared_ptr<ThreadResult>(static_cast<ThreadResult*>(object.release())), peer);
        }
        writeReply(stream, reply.get());
    } catch (const std::exception& e) {
        // Malformed, oversize, refused, too slow or cut off: this connection ends without a reply.
        // Before the secret, anyone may cause this as often as they like.
        if (!connection.proven)
            logRefusal(format(L"no secret: %s", MiscUtils::getErrorMessage(e)), peer);
        else
            logError(log, L"Error while reading result from client: %s", MiscUtils::getErrorMessage(e));
    } catch (...) {
        logError(log, L"Error while reading result from client: %s", L"unknown error");
    }
}

std::shared_ptr<ThreadCommand> ResultsListener::dispatch(
    const std::shared_ptr<ThreadResult>& result, const std::string& peer)
{
    logInfo(log, L"Received result for item %d from %s", result->getItemId(), peer);
    const std::wstring descriptor = getDescriptor(fromUtf8(peer), result->getProcessId());
    std::shared_ptr<ResultSignal> signal;
    {
        // The pointer is copied under the lock and called without it, so a slot may itself
        // register or unregister descriptors.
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
        const auto answer = (*signal)(result);
        // The signal's answer is empty when no slot is connected, and a slot may also return null;
        // both become the null reply.
        return answer ? *answer : nullptr;
    } catch (const std::exception& e) {
        // Caught here and not in handleConnection, so that a failing slot or sink still leaves the
        // worker with a null reply instead of a closed connection.
        logError(log, L"Error while routing result for item %d from %s: %s", result->getItemId(), peer,
            MiscUtils::getErrorMessage(e));
        return nullptr;
    }
}

} // namespace ostrel
