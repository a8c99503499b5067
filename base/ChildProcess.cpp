/*
 * Starts a child with posix_spawn, kills it on request and records how it ended. The exit status
 * is collected only in reap, which sets m_reaped under the lock that kill holds while it signals,
 * so the two cannot cross. A blocking wait first leaves the process unreaped and takes no lock, so
 * that kill can get through meanwhile.
 */
#include "base/ChildProcess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <string_view>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ostrel {

std::string ChildProcess::environmentEntry(std::string_view name, std::string_view value)
{
    // Appended into one buffer: GCC 12 warns (wrongly) about the temporaries of name + "=" + value.
    std::string entry;
    entry.reserve(name.size() + 1 + value.size());
    entry.append(name).append(1, '=').append(value);
    return entry;
}

std::unique_ptr<ChildProcess> ChildProcess::spawn(
    const std::vector<std::string>& arguments, int& error, const std::vector<std::string>& environment)
{
    // Reported for an empty argument list; otherwise the result of posix_spawn replaces it, 0 on
    // success.
    error = EINVAL;
    if (arguments.empty())
        return nullptr;
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    // "PATH=/bin" gives "PATH="; without a "=", npos + 1 wraps to 0 and the name is empty.
    const auto named = [](std::string_view entry) { return entry.substr(0, entry.find('=') + 1); };
    for (char** inherited = environ; *inherited; ++inherited) {
        const std::string_view name = named(*inherited);
        if (std::none_of(
                environment.begin(), environment.end(), [&](const std::string& added) { return named(added) == name; }))
            envp.push_back(*inherited);
    }
    for (const auto& added : environment)
        envp.push_back(const_cast<char*>(added.c_str()));
    envp.push_back(nullptr);
    // The runner works unseen: its console table goes nowhere, its errors to this program's.
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // The error number is returned, not left in errno. PATH is not searched, so the first argument
    // has to be a path.
    error = ::posix_spawn(&pid, arguments.front().c_str(), &actions, nullptr, argv.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return nullptr;
    return std::make_unique<ChildProcess>(pid);
}

ChildProcess::~ChildProcess()
{
    // SIGKILL cannot be caught, so the blocking reap does not wait for the child to finish its
    // work. Both calls do nothing once it is reaped.
    kill();
    reap(0);
}

void ChildProcess::waitForExit()
{
    // Waits without reaping, so that a kill meanwhile still names this process.
    siginfo_t info {};
    while (::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) { }
    reap(0);
}

void ChildProcess::kill()
{
    std::lock_guard guard(m_lock);
    if (!m_reaped)
        ::kill(m_pid, SIGKILL);
}

std::optional<ExitStatus> ChildProcess::poll()
{
    reap(WNOHANG);
    return getExitStatus();
}

std::optional<ExitStatus> ChildProcess::getExitStatus()
{
    std::lock_guard guard(m_lock);
    return m_status;
}

void ChildProcess::reap(int options)
{
    std::lock_guard guard(m_lock);
    if (m_reaped)
        return;
    int status = 0;
    pid_t ended = -1;
    while ((ended = ::waitpid(m_pid, &status, options)) < 0 && errno == EINTR) { }
    // With WNOHANG a running child gives 0, which leaves m_reaped and m_status as they were.
    // ECHILD means there is no such child to wait for, so the pid must not be signalled again.
    m_reaped = ended == m_pid || (ended < 0 && errno == ECHILD);
    if (ended == m_pid) {
        // Exit code 3 is stored as {3, 0}, death by SIGKILL as {-1, 9}.
        if (WIFSIGNALED(status))
            m_status = ExitStatus { -1, WTERMSIG(status) };
        else
            m_status = ExitStatus { WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0 };
    } else if (m_reaped) {
        m_status = ExitStatus {}; // reaped elsewhere: how it ended is unknown
    }
}

} // namespace ostrel
