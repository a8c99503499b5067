/*
 * Starts a program with its standard output tied to a pipe, gathers what it prints in one loop and
 * then reaps it. The loop ends at end of file, on an error, at the deadline or when the output
 * limit is passed; the last two kill the program. Its exit status decides the result only if
 * neither limit was hit.
 */
#include "platform/office/TextTool.h"

#include "base/Logging.h"
#include "base/UniqueFd.h"
#include "base/Text.h"
#include "base/Utf.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

extern char** environ;

namespace ostrel::office {

namespace {

log4cpp::Category& textToolLog = logCategory("OfficeText");

// posix_spawn's file actions, released however the start ends.
class SpawnActions {
public:
    SpawnActions() { posix_spawn_file_actions_init(&m_actions); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    ~SpawnActions() { posix_spawn_file_actions_destroy(&m_actions); }
    posix_spawn_file_actions_t* get() { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions;
};

int waitFor(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    return status;
}

} // namespace

std::optional<std::string> runTextTool(const std::vector<std::string>& arguments, const ToolLimits& limits)
{
    if (arguments.empty())
        return std::nullopt;
    const std::wstring program = fromUtf8(arguments.front());
    std::array<int, 2> ends {};
    // Close-on-exec keeps both pipe ends out of the program; the copy made on descriptor 1 below
    // does not carry the flag and stays open.
    if (::pipe2(ends.data(), O_CLOEXEC) != 0) {
        logWarn(textToolLog, L"Could not start %s: %s", program, fromUtf8(std::strerror(errno)));
        return std::nullopt;
    }
    UniqueFd readEnd(ends[0]);
    UniqueFd writeEnd(ends[1]);
    SpawnActions actions;
    posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(actions.get(), writeEnd.get(), 1);
    posix_spawn_file_actions_addopen(actions.get(), 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int started = ::posix_spawnp(&pid, argv.front(), actions.get(), nullptr, argv.data(), environ);
    // With this copy still open, the read below would never see end of file after the program
    // exits.
    writeEnd.reset();
    if (started != 0) {
        logInfo(textToolLog, L"Could not start %s: %s", program, fromUtf8(std::strerror(started)));
        return std::nullopt;
    }
    std::string output;
    const auto deadline = std::chrono::steady_clock::now() + limits.time;
    bool timedOut = false;
    bool overflowed = false;
    std::array<char, 65536> block {};
    for (;;) {
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd wanted { readEnd.get(), POLLIN, 0 };
        // Waits a second at most, which also keeps the cast in range; a timeout or a signal leads
        // back to the deadline check.
        const int ready = ::poll(&wanted, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        const ssize_t got = ::read(readEnd.get(), block.data(), block.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        // The output never grows past the limit, so this cannot wrap. With a limit of 100 and 90
        // held, a read of 25 appends 10 and overflows; a read of exactly 10 does not.
        const std::size_t room = limits.outputBytes - output.size();
        output.append(block.data(), std::min(room, static_cast<std::size_t>(got)));
        if (static_cast<std::size_t>(got) > room) {
            overflowed = true;
            break;
        }
    }
    // Must come before the wait: a program blocked on a full pipe would not exit by itself.
    if (timedOut || overflowed)
        ::kill(pid, SIGKILL);
    const int status = waitFor(pid);
    if (timedOut) {
        logWarn(textToolLog, L"%s ran past %d ms and was stopped", program, static_cast<long>(limits.time.count()));
        return std::nullopt;
    }
    // Checked before the exit status, which after the kill would count as a failure and lose the
    // text kept.
    if (overflowed) {
        logWarn(textToolLog, L"%s printed more than %d bytes: the rest is left out", program,
            static_cast<long>(limits.outputBytes));
        return output;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        // This is the raw wait status, so on Linux exit code 1 is logged as 256.
        logWarn(textToolLog, L"%s could not read the document (status %d)", program, static_cast<long>(status));
        return std::nullopt;
    }
    return output;
}

} // namespace ostrel::office
