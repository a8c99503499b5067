/*
 * Finds the ports a process listens on by joining two views of /proc, and makes a listener that
 * accepts nothing. listeningTcpPorts() first collects the socket inodes among the process's
 * descriptors, then keeps the rows of the system-wide TCP tables that are in listening state and
 * carry one of those inodes. muteLoopbackListener() is independent of that.
 */
#include "tests/support/ListeningSockets.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <filesystem>
#include <stdexcept>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace ostrel::test {

namespace {

// The socket inodes the process holds ("socket:[inode]" links in /proc/PID/fd).
std::set<std::string> socketInodes(pid_t pid)
{
    std::set<std::string> inodes;
    std::error_code error;
    const std::filesystem::path folder = "/proc/" + std::to_string(pid) + "/fd";
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        // The prefix has 8 characters and the closing bracket 1: "socket:[4711]" is 13 long, so
        // substr(8, 4) gives "4711". A link that cannot be read, such as a descriptor closed
        // meanwhile, is skipped.
        if (!error && target.starts_with("socket:[") && target.ends_with("]"))
            inodes.insert(target.substr(8, target.size() - 9));
    }
    return inodes;
}

} // namespace

std::vector<std::uint16_t> listeningTcpPorts(pid_t pid)
{
    const std::set<std::string> inodes = socketInodes(pid);
    std::vector<std::uint16_t> ports;
    for (const char* table : { "/proc/net/tcp", "/proc/net/tcp6" }) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line); // the heading
        while (std::getline(in, line)) {
            // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            if (state != "0A" || !inodes.contains(inode)) // 0A: listening
                continue;
            // Address and port are hexadecimal: "0100007F:1F90" yields "1F90", which is port 8080.
            const std::size_t colon = local.rfind(':');
            if (colon != std::string::npos)
                ports.push_back(static_cast<std::uint16_t>(std::stoul(local.substr(colon + 1), nullptr, 16)));
        }
    }
    // A port listened on over both IPv4 and IPv6 appears twice, IPv4 entries first.
    return ports;
}

MuteListener muteLoopbackListener(int backlog)
{
    MuteListener listener { UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) };
    sockaddr_in address {};
    address.sin_family = AF_INET;
    ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    // The port is still 0 from the initialisation, so bind() picks a free one and getsockname()
    // writes it into `address`. The checks short-circuit, so each call runs only after the one
    // before succeeded.
    socklen_t length = sizeof address;
    if (!listener.socket.isValid()
        || ::bind(listener.socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || ::listen(listener.socket.get(), backlog) != 0
        || ::getsockname(listener.socket.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("no listening socket on 127.0.0.1");
    listener.port = ntohs(address.sin_port);
    return listener;
}

} // namespace ostrel::test
