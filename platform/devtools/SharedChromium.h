#pragma once
// One headless Chromium for many threads (the browser sessions of a load test): launched over its
// pipe by the first thread that connects, shared through a BrowserMultiplexer, and ended when the
// last connection to it closes; the next connection launches a new one. Each thread gets a
// Connection of its own; keeping its pages apart from the others' is up to it (a browser context
// of its own, as the off-screen engine makes).
//
// No debugging port is opened: any local user could drive the browser through one.
//
// Threads: connect from any thread; the connection belongs to the calling thread.

#include "platform/devtools/ChromiumProcess.h"
#include "platform/devtools/Connection.h"

#include <memory>
#include <mutex>

namespace ostrel::devtools {

class BrowserMultiplexer;

class SharedChromium {
public:
    explicit SharedChromium(LaunchOptions options = {});
    SharedChromium(const SharedChromium&) = delete;
    SharedChromium& operator=(const SharedChromium&) = delete;
    ~SharedChromium();

    // A connection of the calling thread's own, its root the browser target; launches the browser
    // when none runs and waits for its first answer (at most the start timeout; meanwhile other
    // threads connecting wait too). Throws DevToolsError (closed when Chromium is missing or
    // dies, with its last stderr lines; timeout).
    [[nodiscard]] std::unique_ptr<Connection> connect();
    // How many browsers this object launched so far.
    [[nodiscard]] int getLaunchCount() const;

private:
    LaunchOptions m_options;
    mutable std::mutex m_mutex; // held across a launch, so that only one thread launches
    std::weak_ptr<BrowserMultiplexer> m_browser; // alive while a connection to it is
    int m_launches = 0;
};

} // namespace ostrel::devtools
