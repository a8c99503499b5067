#pragma once
// The owner of one child process (the ostrun of an external load-test worker, for one): started
// with posix_spawn and an argument vector (never through a shell), its output going nowhere and
// its errors to this program's. The process is killed unless it has ended, and reaped, when the
// owner goes; until it is reaped its pid cannot be reused, so a kill never reaches another
// process.
//
// Threads: waitForExit on one thread (the only one that reaps while the child runs); kill from
// any thread; destruction on the owner's thread once that waiting has ended.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace ostrel {

// How a reaped process ended: its exit code, or the signal that killed it (then code is -1).
struct ExitStatus {
    int code = -1;
    int signal = 0;

    [[nodiscard]] bool killed() const { return signal != 0; }
};

class ChildProcess {
public:
    // Starts the program (the first argument) with the arguments and this program's environment,
    // plus the "NAME=value" entries given (which replace those of the same name); null and the
    // error number of posix_spawn when it could not. The environment, unlike the command line,
    // is readable only by the same user: secrets for the child go there.
    [[nodiscard]] static std::unique_ptr<ChildProcess> spawn(
        const std::vector<std::string>& arguments, int& error, const std::vector<std::string>& environment = {});
    // One "NAME=value" entry of that environment.
    [[nodiscard]] static std::string environmentEntry(std::string_view name, std::string_view value);

    // Takes ownership of the child with that pid.
    explicit ChildProcess(pid_t pid)
        : m_pid(pid)
    {
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // Kills the process unless it has ended, and reaps it.
    ~ChildProcess();

    [[nodiscard]] pid_t getPid() const { return m_pid; }
    // Blocks until the process has ended, then reaps it.
    void waitForExit();
    // Ends the process at once unless it was reaped already. Any thread.
    void kill();
    // Reaps the process when it has ended, without blocking: how it ended, or nothing while it
    // runs. Call it on the thread that waits (never beside waitForExit).
    [[nodiscard]] std::optional<ExitStatus> poll();
    // How the process ended, once reaped (by poll, waitForExit or kill and destruction).
    [[nodiscard]] std::optional<ExitStatus> getExitStatus();

private:
    void reap(int options);

    const pid_t m_pid;
    std::mutex m_lock; // a kill and the reaping never overlap
    bool m_reaped = false;
    std::optional<ExitStatus> m_status;
};

} // namespace ostrel
