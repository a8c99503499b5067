#pragma once
// Moves whole DevTools messages (one JSON text each) between us and a browser. A transport has
// one reader and one writer: the thread that owns its Connection. Nothing here parses JSON.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel::devtools {

using Clock = std::chrono::steady_clock;
// Every wait of this layer ends at a point in time, so several steps can share one budget.
using Deadline = Clock::time_point;

[[nodiscard]] inline Deadline deadlineAfter(std::chrono::milliseconds timeout) { return Clock::now() + timeout; }

class Transport {
public:
    Transport() = default;
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;
    virtual ~Transport();

    // Sends one message; blocks until it is handed to the operating system. Once the peer is gone
    // this does nothing: the next receive() reports the close.
    virtual void send(std::string_view message) = 0;
    // The next whole message, waiting for it until `until` (a past deadline only polls). Empty when
    // nothing arrived in time or the transport is closed; isClosed() tells the two apart.
    [[nodiscard]] virtual std::optional<std::string> receive(Deadline until) = 0;
    [[nodiscard]] virtual bool isClosed() const = 0;
    // Why the transport closed, for error messages: for a child browser its exit and the last
    // lines it wrote to stderr.
    [[nodiscard]] virtual std::string closeReason() const = 0;
    // A function any thread may call, while the transport lives or after, to close it from
    // outside: its receive() then returns at once and the close is reported with the reason.
    // Empty for a transport that cannot be closed so.
    [[nodiscard]] virtual std::function<void(const std::string&)> closerForAnyThread() { return {}; }
};

// A transport whose receive() another thread can cut short: what a multiplexer that also waits
// for its clients needs.
class InterruptibleTransport : public Transport {
public:
    // Makes the receive() under way, or else the next one, return at once (empty unless a message
    // is there). The one call any thread may make; never blocks.
    virtual void interrupt() = 0;
};

} // namespace ostrel::devtools
