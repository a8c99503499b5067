#pragma once
// The TCP sockets a process listens on, read from /proc as any local user can: what another user
// on the machine would find to connect to.

#include <sys/types.h>

#include <cstdint>
#include <vector>

namespace ostrel::test {

// The local ports of the listening TCP sockets (IPv4 and IPv6) among the process's descriptors.
// Reading another user's descriptors needs root.
[[nodiscard]] std::vector<std::uint16_t> listeningTcpPorts(pid_t pid);

} // namespace ostrel::test
