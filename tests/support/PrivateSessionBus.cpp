#include "tests/support/PrivateSessionBus.h"

#include <csignal>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace ostrel::test {

namespace {

struct PipeCloser {
    void operator()(FILE* pipe) const { ::pclose(pipe); }
};

std::string readLine(FILE* pipe)
{
    std::string line;
    for (int c = std::fgetc(pipe); c != EOF && c != '\n'; c = std::fgetc(pipe))
        line += static_cast<char>(c);
    return line;
}

} // namespace

PrivateSessionBus::PrivateSessionBus()
{
    // The daemon forks into the background once it listens, after printing where and as which
    // process: the address on the first line, its process id on the second.
    const std::unique_ptr<FILE, PipeCloser> daemon(
        ::popen("dbus-daemon --session --fork --nosyslog --print-address=1 --print-pid=1", "r"));
    if (!daemon)
        throw std::runtime_error("dbus-daemon could not be started");
    m_address = readLine(daemon.get());
    const std::string pid = readLine(daemon.get());
    if (m_address.empty() || pid.empty())
        throw std::runtime_error("dbus-daemon did not say where it listens");
    m_pid = static_cast<pid_t>(std::stol(pid));
}

PrivateSessionBus::~PrivateSessionBus()
{
    if (m_pid > 0)
        ::kill(m_pid, SIGTERM);
}

} // namespace ostrel::test
