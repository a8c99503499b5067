#pragma once
// A session bus of the test's own: a dbus-daemon started for the test and ended with it, so that
// nothing the test puts on the bus reaches the machine's or the user's bus.

#include <sys/types.h>

#include <string>

namespace ostrel::test {

class PrivateSessionBus {
public:
    // Starts the daemon; throws std::runtime_error when it does not start.
    PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;
    ~PrivateSessionBus();

    // The address a program is given in DBUS_SESSION_BUS_ADDRESS.
    [[nodiscard]] const std::string& address() const { return m_address; }

private:
    std::string m_address;
    pid_t m_pid = 0;
};

} // namespace ostrel::test
