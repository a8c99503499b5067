/*
 * Starts Xvfb, reads the display number it chose from a pipe and points $DISPLAY there; on failure
 * m_server stays null and $DISPLAY unchanged.
 */
#include "tests/support/PrivateXServer.h"

#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace ostrel::test {

PrivateXServer::PrivateXServer()
{
    if (const char* former = std::getenv("DISPLAY"))
        m_formerDisplay = former;
    int fds[2] = { -1, -1 };
    if (::pipe(fds) != 0)
        return;
    // Xvfb writes its display number to the descriptor once it accepts clients.
    int error = 0;
    m_server = ChildProcess::spawn(
        { "/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp", "-screen", "0", "800x600x24" },
        error);
    ::close(fds[1]);
    std::string number;
    pollfd ready { fds[0], POLLIN, 0 };
    // Reads up to the newline, so "12\n" becomes ":12". The ten seconds limit each wait for a
    // byte, not the whole read.
    while (m_server && ::poll(&ready, 1, 10000) > 0) {
        char c = 0;
        if (::read(fds[0], &c, 1) != 1 || c == '\n')
            break;
        number.push_back(c);
    }
    ::close(fds[0]);
    if (!m_server || number.empty()) {
        m_server.reset();
        return;
    }
    m_display = ":" + number;
    ::setenv("DISPLAY", m_display.c_str(), 1);
}

PrivateXServer::~PrivateXServer()
{
    m_server.reset();
    // An empty optional means DISPLAY was unset, which differs from set to "", so it is removed
    // again.
    if (m_formerDisplay)
        ::setenv("DISPLAY", m_formerDisplay->c_str(), 1);
    else
        ::unsetenv("DISPLAY");
}

} // namespace ostrel::test
