#include "platform/devtools/PipeTransport.h"

#include "platform/devtools/DevToolsError.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>

namespace ostrel::devtools {

namespace {

// A write to a pipe whose reader died raises SIGPIPE, which would end the whole program. Block
// it on this thread for the write and swallow the one it raised, leaving the process's handling
// of SIGPIPE as it was.
class SigpipeBlock {
public:
    SigpipeBlock()
    {
        sigset_t pipeOnly;
        sigemptyset(&pipeOnly);
        sigaddset(&pipeOnly, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        m_wasPending = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipeOnly, &m_old);
    }
    SigpipeBlock(const SigpipeBlock&) = delete;
    SigpipeBlock& operator=(const SigpipeBlock&) = delete;
    ~SigpipeBlock()
    {
        if (m_raised && !m_wasPending) {
            sigset_t pipeOnly;
            sigemptyset(&pipeOnly);
            sigaddset(&pipeOnly, SIGPIPE);
            const timespec none { 0, 0 };
            while (sigtimedwait(&pipeOnly, nullptr, &none) < 0 && errno == EINTR) { }
        }
        pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    }
    void raised() { m_raised = true; }

private:
    sigset_t m_old;
    bool m_wasPending = false;
    bool m_raised = false;
};

// How long a browser whose pipe closed gets to exit and flush its stderr.
constexpr std::chrono::milliseconds SETTLE_TIME { 500 };

int millisecondsUntil(Deadline until)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60 * 60 * 1000));
}

} // namespace

PipeTransport::PipeTransport(std::unique_ptr<ChromiumProcess> process)
    : m_process(std::move(process))
    , m_write(m_process->takeWritePipe())
    , m_read(m_process->takeReadPipe())
    , m_wake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    if (!m_wake.isValid())
        throw DevToolsError(DevToolsError::Kind::Closed, L"Cannot make the wake-up of the browser pipe: %s",
            std::string(std::strerror(errno)));
    ::fcntl(m_read.get(), F_SETFL, ::fcntl(m_read.get(), F_GETFL) | O_NONBLOCK);
}

PipeTransport::~PipeTransport() = default;

void PipeTransport::send(std::string_view message)
{
    if (m_closed)
        return;
    std::string framed(message);
    framed.push_back('\0');
    SigpipeBlock block;
    std::string_view rest(framed);
    while (!rest.empty()) {
        // Chromium may be blocked writing to us while we write to it: keep reading meanwhile.
        pollfd fds[2] = { { m_write.get(), POLLOUT, 0 }, { m_read.get(), POLLIN, 0 } };
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) {
            close(std::string("poll failed: ") + std::strerror(errno));
            return;
        }
        if (fds[1].revents != 0 && !readAvailable(0, Wake::Ignore))
            return;
        if (fds[0].revents == 0)
            continue;
        const ssize_t written = ::write(m_write.get(), rest.data(), rest.size());
        if (written < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            if (errno == EPIPE)
                block.raised();
            close(std::string("write to the browser failed: ") + std::strerror(errno));
            return;
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
}

std::optional<std::string> PipeTransport::receive(Deadline until)
{
    while (!m_framer.hasMessage() && !m_closed) {
        const int timeoutMs = millisecondsUntil(until);
        if (!readAvailable(timeoutMs, Wake::Watch) || (timeoutMs == 0 && !m_framer.hasMessage()))
            break;
        if (Clock::now() >= until && !m_framer.hasMessage())
            break;
    }
    return m_framer.next();
}

void PipeTransport::interrupt()
{
    const std::uint64_t one = 1;
    // Only fails when the counter is full, and then a wake-up is pending anyway.
    (void)!::write(m_wake.get(), &one, sizeof one);
}

// Waits up to timeoutMs for bytes and reads what is there. False once the pipe closed, when
// nothing arrived in time or when an interrupt (watched) ended the wait.
bool PipeTransport::readAvailable(int timeoutMs, Wake wake)
{
    pollfd fds[2] = { { m_read.get(), POLLIN, 0 }, { m_wake.get(), POLLIN, 0 } };
    const int ready = ::poll(fds, wake == Wake::Watch ? 2 : 1, timeoutMs);
    if (ready < 0)
        return errno == EINTR;
    if (ready == 0)
        return false;
    bool interrupted = false;
    if (wake == Wake::Watch && fds[1].revents != 0) {
        std::uint64_t count = 0;
        (void)!::read(m_wake.get(), &count, sizeof count);
        interrupted = true;
    }
    if (fds[0].revents == 0)
        return false;
    std::array<char, 65536> buffer {};
    for (;;) {
        const ssize_t count = ::read(m_read.get(), buffer.data(), buffer.size());
        if (count > 0) {
            if (!m_framer.append(std::string_view(buffer.data(), static_cast<std::size_t>(count)))) {
                close("the browser sent a message larger than the limit");
                return false;
            }
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && errno == EAGAIN)
            return !interrupted;
        close(count == 0 ? "the browser closed its pipe" : std::string("read failed: ") + std::strerror(errno));
        return false;
    }
}

void PipeTransport::close(std::string reason)
{
    if (m_closed)
        return;
    m_closed = true;
    m_closeReason = std::move(reason);
    m_read.reset();
    m_write.reset();
    m_process->settle(deadlineAfter(SETTLE_TIME));
}

std::string PipeTransport::closeReason() const
{
    if (!m_closed)
        return {};
    // The process may still be winding down; its stderr tells why it went.
    std::string text = m_closeReason + "; " + m_process->exitDescription();
    const std::string lines = m_process->lastStderrLines();
    if (!lines.empty())
        text += ". Last browser output:\n" + lines;
    return text;
}

} // namespace ostrel::devtools
