#pragma once
// The transport to a headless Chromium started by us with --remote-debugging-pipe: JSON messages
// ended by a NUL byte, written to the browser's fd 3 and read from its fd 4. Owns the process.
// interrupt() wakes a receive() through an eventfd of its own.

#include "platform/devtools/ChromiumProcess.h"
#include "platform/devtools/MessageFramer.h"
#include "platform/devtools/Transport.h"

#include <memory>

namespace ostrel::devtools {

class PipeTransport : public InterruptibleTransport {
public:
    // Takes ownership of a process started with LaunchOptions::Channel::Pipe.
    explicit PipeTransport(std::unique_ptr<ChromiumProcess> process);
    ~PipeTransport() override;

    void send(std::string_view message) override;
    [[nodiscard]] std::optional<std::string> receive(Deadline until) override;
    [[nodiscard]] bool isClosed() const override { return m_closed; }
    [[nodiscard]] std::string closeReason() const override;
    void interrupt() override;

    [[nodiscard]] ChromiumProcess& process() { return *m_process; }

private:
    // Whether an interrupt() ends the wait: only receive()'s, so that one is never lost in a send.
    enum class Wake { Ignore, Watch };
    bool readAvailable(int timeoutMs, Wake wake);
    void close(std::string reason);

    std::unique_ptr<ChromiumProcess> m_process;
    UniqueFd m_write;
    UniqueFd m_read;
    UniqueFd m_wake; // eventfd, counts interrupts
    MessageFramer m_framer;
    bool m_closed = false;
    std::string m_closeReason;
};

} // namespace ostrel::devtools
