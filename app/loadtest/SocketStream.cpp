/*
 * Opens stream sockets, over IPv4 or to a local path, and exchanges bytes on them with blocking
 * calls held to one overall deadline. Both ways of connecting wrap the new descriptor in a stream
 * before they connect it, so the stream closes it on every exit. The deadline is fixed at
 * construction, and connecting, reading and writing all draw on the same allowance. Before each
 * transfer the time left becomes the socket's own time-out, so a peer that trickles bytes cannot
 * extend the total. Received bytes are also counted against a limit for the whole stream.
 */
#include "app/loadtest/SocketStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace ostrel {

namespace {

std::wstring systemError(int error) { return fromUtf8(std::strerror(error)); }

void setTimeouts(int fd, std::chrono::milliseconds timeout)
{
    // A zero time-out would mean "wait for ever" to the system.
    timeout = std::max(timeout, std::chrono::milliseconds(1));
    timeval tv {};
    // Split into whole seconds and the remainder in microseconds: 2500 ms becomes 2 s and 500000
    // us.
    tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    // Also bounds connect() on Linux.
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

} // namespace

// Takes ownership of the descriptor. The deadline starts here, before the socket is connected, so
// time spent connecting is no longer there for reads and writes.
SocketStream::SocketStream(int fd, std::string peer, std::size_t maxReadBytes, std::chrono::milliseconds timeout)
    : m_fd(fd)
    , m_peer(std::move(peer))
    , m_maxReadBytes(maxReadBytes)
    , m_deadline(std::chrono::steady_clock::now() + timeout)
{
    setTimeouts(m_fd, timeout);
}

// Gives the next system call only the time still left, and returns false once less than a whole
// millisecond remains. With a time-out of 5000 ms and 4200 ms gone, the next call may block for
// 800 ms. It must run again before every retry, or an interrupted call would start over with the
// old, longer allowance.
bool SocketStream::limitToDeadline()
{
    const auto left
        = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
        return false;
    setTimeouts(m_fd, left);
    return true;
}

SocketStream::~SocketStream() { ::close(m_fd); }

std::unique_ptr<SocketStream> SocketStream::connect(
    const std::string& host, int port, std::size_t maxReadBytes, std::chrono::milliseconds timeout)
{
    const std::string peer = host + ":" + std::to_string(port);
    addrinfo hints {};
    // Restricts the answers to IPv4, matching the AF_INET sockets made below.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int resolved = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (resolved != 0)
        throw SocketConnectException(SocketConnectException::Stage::Connect, 0,
            format(L"Cannot resolve %s: %s", host, ::gai_strerror(resolved)));
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, &::freeaddrinfo);
    int error = 0;
    // Tries the addresses in the resolver's order until one accepts. Each attempt has its own
    // stream and so its own full time-out; name resolution is not covered by it.
    for (const addrinfo* address = addresses.get(); address; address = address->ai_next) {
        // A socket whose connect failed is not reused: each address gets a fresh one.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            error = errno;
            throw SocketConnectException(SocketConnectException::Stage::Create, error,
                format(L"Cannot create a socket: %s", systemError(error)));
        }
        auto stream = std::make_unique<SocketStream>(fd, peer, maxReadBytes, timeout); // closes it on failure
        if (::connect(stream->m_fd, address->ai_addr, address->ai_addrlen) == 0)
            return stream;
        // Saved before the stream goes out of scope, since closing the socket may overwrite errno.
        // If every address fails, the last one's error is reported.
        error = errno;
    }
    throw SocketConnectException(
        SocketConnectException::Stage::Connect, error, format(L"Cannot connect to %s: %s", peer, systemError(error)));
}

std::unique_ptr<SocketStream> SocketStream::connectLocal(
    const std::string& path, std::size_t maxReadBytes, std::chrono::milliseconds timeout)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // An equal length is refused too, because the copy below includes the terminating null.
    if (path.size() >= sizeof address.sun_path)
        throw SocketConnectException(SocketConnectException::Stage::Connect, ENAMETOOLONG,
            format(L"Cannot connect to %s: the path is too long", path));
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        const int error = errno;
        throw SocketConnectException(
            SocketConnectException::Stage::Create, error, format(L"Cannot create a socket: %s", systemError(error)));
    }
    auto stream = std::make_unique<SocketStream>(fd, path, maxReadBytes, timeout); // closes it on failure
    if (::connect(stream->m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return stream;
    const int error = errno;
    throw SocketConnectException(
        SocketConnectException::Stage::Connect, error, format(L"Cannot connect to %s: %s", path, systemError(error)));
}

std::size_t SocketStream::read(void* buffer, std::size_t size)
{
    if (size == 0)
        return 0;
    if (m_readBytes >= m_maxReadBytes)
        throw GenericException(L"The message from %s is longer than %d bytes", m_peer, m_maxReadBytes);
    // With a limit of 10 and 8 bytes already read, a request for 4 asks for at most 2. The count
    // therefore never passes the limit, and this subtraction cannot wrap.
    const std::size_t wanted = std::min(size, m_maxReadBytes - m_readBytes);
    for (;;) {
        if (!limitToDeadline())
            throw SocketTimeoutException(L"Timed out receiving from %s", m_peer);
        const ssize_t count = ::recv(m_fd, buffer, wanted, 0);
        // Zero means the peer has closed its sending side, and is returned as the end of the
        // stream. A read may return fewer bytes than requested.
        if (count >= 0) {
            m_readBytes += static_cast<std::size_t>(count);
            return static_cast<std::size_t>(count);
        }
        if (errno == EINTR)
            continue;
        // On this blocking socket these codes mean the receive time-out set just before has run
        // out.
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            throw SocketTimeoutException(L"Timed out receiving from %s", m_peer);
        const int error = errno;
        throw GenericException(L"Receiving from %s failed: %s", m_peer, systemError(error));
    }
}

void SocketStream::write(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        if (!limitToDeadline())
            throw SocketTimeoutException(L"Timed out sending to %s", m_peer);
        // MSG_NOSIGNAL makes a closed connection come back as an error here instead of raising
        // SIGPIPE, which by default ends the process.
        const ssize_t count = ::send(m_fd, bytes, size, MSG_NOSIGNAL);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            if (error == EAGAIN || error == EWOULDBLOCK)
                throw SocketTimeoutException(L"Timed out sending to %s", m_peer);
            throw GenericException(L"Sending to %s failed: %s", m_peer, systemError(error));
        }
        // The system may accept only part of the data, so the loop goes on with the rest under the
        // same deadline.
        bytes += count;
        size -= static_cast<std::size_t>(count);
    }
}

} // namespace ostrel
