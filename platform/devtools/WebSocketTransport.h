#pragma once
// The transport to a DevTools WebSocket endpoint on this machine: Qt WebEngine's debugging port
// or a Chromium started with --remote-debugging-port. One text frame per message.

#include "platform/devtools/Transport.h"

#include <memory>
#include <string>

namespace ostrel::devtools {

class WebSocketTransport : public Transport {
public:
    // Connects and completes the handshake before `until`. Throws DevToolsError: closed when the
    // URL is not a ws:// URL on a loopback address or the endpoint refuses, timeout when it is
    // too slow.
    WebSocketTransport(const std::string& url, Deadline until);
    ~WebSocketTransport() override;

    void send(std::string_view message) override;
    [[nodiscard]] std::optional<std::string> receive(Deadline until) override;
    [[nodiscard]] bool isClosed() const override;
    [[nodiscard]] std::string closeReason() const override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace ostrel::devtools
