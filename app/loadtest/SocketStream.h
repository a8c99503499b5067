#pragma once
// A connected TCP socket as a byte stream for archives: the results protocol carries one archived
// object each way over it. The peer is not trusted: the time-out is one deadline for the whole
// exchange (a peer sending a byte now and then cannot stretch it) and reads stop with an error
// past a byte limit, so one connection can neither hang its reader for ever nor make it buffer
// without end.

#include "core/archive/ByteStream.h"
#include "base/GenericException.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

namespace ostrel {

// No connection could be made: the socket could not be created or the peer did not accept.
class SocketConnectException : public GenericException {
public:
    enum class Stage { Create, Connect };
    SocketConnectException(Stage stage, int error, std::wstring message)
        : GenericException(std::move(message))
        , m_stage(stage)
        , m_error(error)
    {
    }
    [[nodiscard]] Stage getStage() const noexcept { return m_stage; }
    // The errno of the failure (0 when the host name did not resolve).
    [[nodiscard]] int getError() const noexcept { return m_error; }

private:
    Stage m_stage;
    int m_error;
};

// The peer let the deadline pass: it may be there and never answer.
class SocketTimeoutException : public GenericException {
public:
    using GenericException::GenericException;
};

class SocketStream : public ByteStream {
public:
    // Takes ownership of the connected socket; closes it on destruction. Every read and write
    // ends by the time-out from now. Failures throw GenericException naming the peer.
    SocketStream(int fd, std::string peer, std::size_t maxReadBytes, std::chrono::milliseconds timeout);
    ~SocketStream() override;

    // Connects to host (name or dotted IPv4 address) and port; throws SocketConnectException.
    [[nodiscard]] static std::unique_ptr<SocketStream> connect(
        const std::string& host, int port, std::size_t maxReadBytes, std::chrono::milliseconds timeout);
    // Connects to the Unix socket at that path; throws SocketConnectException.
    [[nodiscard]] static std::unique_ptr<SocketStream> connectLocal(
        const std::string& path, std::size_t maxReadBytes, std::chrono::milliseconds timeout);

    // One receive: fewer bytes than asked for may arrive before the end (the archive asks again);
    // 0 only when the peer has closed. Throws on a time-out (SocketTimeoutException), an error
    // or past the byte limit.
    std::size_t read(void* buffer, std::size_t size) override;
    // Sends everything or throws (a closed peer is an error, not a signal).
    void write(const void* data, std::size_t size) override;

    // A new deadline, the time-out from now, for what follows (a peer that proved itself gets
    // longer than one that has not yet).
    void restartDeadline(std::chrono::milliseconds timeout) { m_deadline = std::chrono::steady_clock::now() + timeout; }
    // The deadline brought forward to the time-out from now, if that is sooner.
    void shortenDeadline(std::chrono::milliseconds timeout)
    {
        m_deadline = std::min(m_deadline, std::chrono::steady_clock::now() + timeout);
    }

    [[nodiscard]] const std::string& getPeer() const { return m_peer; }
    // Bytes received so far.
    [[nodiscard]] std::size_t getReadBytes() const { return m_readBytes; }

private:
    // Bounds the next system call by what is left of the deadline; false once it has passed.
    [[nodiscard]] bool limitToDeadline();

    int m_fd;
    std::string m_peer;
    std::size_t m_maxReadBytes;
    std::size_t m_readBytes = 0;
    std::chrono::steady_clock::time_point m_deadline;
};

} // namespace ostrel
