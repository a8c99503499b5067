#pragma once
// The TCP sockets a process listens on, read from /proc as any local user can: what another user
// on the machine would find to connect to; and a listener that never answers.

#include "base/UniqueFd.h"

#include <sys/types.h>

#include <cstdint>
#include <vector>

namespace ostrel::test {

// The local ports of the listening TCP sockets (IPv4 and IPv6) among the process's descriptors.
// Reading another user's descriptors needs root.
[[nodiscard]] std::vector<std::uint16_t> listeningTcpPorts(pid_t pid);

// A socket listening on 127.0.0.1 that nobody accepts on: the kernel completes connections into
// its backlog, so a peer's request is taken and never answered. Throws std::runtime_error when it
// cannot be made.
struct MuteListener {
    UniqueFd socket;
    std::uint16_t port = 0;
};
[[nodiscard]] MuteListener muteLoopbackListener(int backlog);

} // namespace ostrel::test
