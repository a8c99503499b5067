#include "platform/devtools/ChromiumProcess.h"

#include "base/LockedFolder.h"
#include "base/Logging.h"
#include "platform/devtools/DevToolsError.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string_view>

extern char** environ;

namespace ostrel::devtools {

log4cpp::Category& ChromiumProcess::log = logCategory("ChromiumProcess");

namespace {

constexpr std::size_t STDERR_LINES_KEPT = 40;
// The browser's own fds for --remote-debugging-pipe.
constexpr int BROWSER_READ_FD = 3;
constexpr int BROWSER_WRITE_FD = 4;

// Flags every headless browser of ours gets: no first-run work, no background traffic that
// would show up in captured requests, no QUIC so every exchange is plain HTTP(S).
const std::array<const char*, 7> COMMON_FLAGS = {
    "--headless",
    "--disable-gpu",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--disable-quic",
};

// Installed locations of the real binary; /usr/bin/chromium-headless-shell is a shell wrapper
// that does not exec, so its pid would not be the browser's.
const std::array<const char*, 2> EXECUTABLE_CANDIDATES = {
    "/usr/lib/chromium/chromium-headless-shell",
    "/usr/bin/chromium-headless-shell",
};

const wchar_t* const MISSING_TEXT
    = L"Headless Chromium is not installed (looked for %s); install the package chromium-headless-shell";
const wchar_t* const START_FAILED_TEXT = L"Cannot start headless Chromium %s: %s";
const wchar_t* const LINE_TIMEOUT_TEXT = L"Headless Chromium printed no line starting with \"%s\" within %d ms. %s";
const wchar_t* const LINE_ENDED_TEXT = L"Headless Chromium ended before printing \"%s\". %s";

// Profile folders are made as PROFILE_PREFIX + six characters in the temporary folder; each
// holds PROFILE_LOCK, locked while the process that made it lives.
constexpr std::string_view PROFILE_PREFIX = "ostrel-chromium-";
constexpr const char* PROFILE_LOCK = LockedFolder::LOCK_NAME;

// A number from one line of a /proc/sys file; the fallback when it cannot be read.
long readSystemNumber(const char* path, long fallback)
{
    std::ifstream file(path);
    long value = fallback;
    if (!(file >> value))
        return fallback;
    return value;
}

// Removes the profile folders of ours whose process is gone (killed before it could remove
// them): a folder whose lock can be taken has no owner left.
void removeStaleProfiles(const std::filesystem::path& folder) { LockedFolder::removeStale(folder, PROFILE_PREFIX); }

} // namespace

void ChromiumProcess::removeStaleProfileFolders()
{
    std::error_code error;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
    if (!error)
        removeStaleProfiles(temp);
}

ChromiumProcess::SandboxVerdict ChromiumProcess::sandboxVerdict()
{
    // Chromium refuses its sandbox to root; otherwise it needs user namespaces (or its set-uid
    // helper, which Debian's package does not install).
    if (::geteuid() == 0)
        return SandboxVerdict::RunningAsRoot;
    if (readSystemNumber("/proc/sys/kernel/unprivileged_userns_clone", 1) != 0
        && readSystemNumber("/proc/sys/user/max_user_namespaces", 1) > 0)
        return SandboxVerdict::Allowed;
    return SandboxVerdict::NoUserNamespaces;
}

namespace {

[[noreturn]] void throwStartFailed(const std::filesystem::path& executable, const std::string& why)
{
    throw DevToolsError(DevToolsError::Kind::Closed, START_FAILED_TEXT, executable.string(), why);
}

// Moves a new fd above 10 before it is dup2'ed onto 3 or 4 in the child: a pipe end that
// happens to be 3 or 4 would otherwise be overwritten by the other dup2.
UniqueFd aboveTen(int fd)
{
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
    const int error = errno;
    ::close(fd);
    if (moved < 0)
        throw DevToolsError(DevToolsError::Kind::Closed, L"Cannot set up the browser pipe: %s", std::strerror(error));
    return UniqueFd(moved);
}

std::pair<UniqueFd, UniqueFd> makePipe()
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw DevToolsError(DevToolsError::Kind::Closed, L"Cannot create a pipe: %s", std::strerror(errno));
    return { aboveTen(fds[0]), aboveTen(fds[1]) };
}

// posix_spawn's attribute and file-action objects, released however spawn() leaves.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnSetup()
    {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
};

} // namespace

std::filesystem::path ChromiumProcess::findExecutable(const LaunchOptions& options)
{
    std::error_code ignored;
    if (!options.executable.empty()) {
        if (::access(options.executable.c_str(), X_OK) == 0)
            return options.executable;
        throw DevToolsError(DevToolsError::Kind::Closed, MISSING_TEXT, options.executable.string());
    }
    for (const char* candidate : EXECUTABLE_CANDIDATES)
        if (::access(candidate, X_OK) == 0)
            return candidate;
    throw DevToolsError(DevToolsError::Kind::Closed, MISSING_TEXT, EXECUTABLE_CANDIDATES[0]);
}

ChromiumProcess::ChromiumProcess(const LaunchOptions& options, Channel channel)
{
    const std::filesystem::path executable = findExecutable(options);
    const std::filesystem::path temp = std::filesystem::temp_directory_path();
    removeStaleProfiles(temp);
    std::string pattern = (temp / (std::string(PROFILE_PREFIX) + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        throwStartFailed(executable, std::string("no profile folder: ") + std::strerror(errno));
    m_profileDir = pattern;
    m_onTerminate = TerminationCleanup::Registration(m_profileDir);
    // Locked for this process's life (a kill ends it too): the next start of any of ours removes
    // a folder whose lock is free.
    m_profileLock = UniqueFd(
        ::open((m_profileDir / PROFILE_LOCK).c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (m_profileLock.isValid())
        static_cast<void>(::flock(m_profileLock.get(), LOCK_EX | LOCK_NB));
    try {
        spawn(executable, options, channel);
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove_all(m_profileDir, ignored);
        throw;
    }
}

void ChromiumProcess::spawn(const std::filesystem::path& executable, const LaunchOptions& options, Channel channel)
{
    std::vector<std::string> arguments { executable.string() };
    arguments.insert(arguments.end(), COMMON_FLAGS.begin(), COMMON_FLAGS.end());
    if (!sandboxAllowed())
        arguments.emplace_back("--no-sandbox");
    arguments.push_back("--user-data-dir=" + m_profileDir.string());
    arguments.push_back(channel == Channel::Pipe ? "--remote-debugging-pipe" : "--remote-debugging-port=0");
    arguments.insert(arguments.end(), options.extraArguments.begin(), options.extraArguments.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    auto [browserReads, toBrowser] = makePipe();
    auto [fromBrowser, browserWrites] = makePipe();
    auto [stderrRead, stderrWrite] = makePipe();
    auto [wakeRead, wakeWrite] = makePipe();

    SpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, stderrWrite.get(), 2);
    if (channel == Channel::Pipe) {
        posix_spawn_file_actions_adddup2(&setup.actions, browserReads.get(), BROWSER_READ_FD);
        posix_spawn_file_actions_adddup2(&setup.actions, browserWrites.get(), BROWSER_WRITE_FD);
    }
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, BROWSER_WRITE_FD + 1);
    // Own process group, so the destructor reaches the renderers too; default signal handling
    // and an empty mask whatever the embedding program set up.
    sigset_t noSignals, defaultSignals;
    sigemptyset(&noSignals);
    sigemptyset(&defaultSignals);
    sigaddset(&defaultSignals, SIGPIPE);
    sigaddset(&defaultSignals, SIGTERM);
    sigaddset(&defaultSignals, SIGINT);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&setup.attributes, 0);
    posix_spawnattr_setsigmask(&setup.attributes, &noSignals);
    posix_spawnattr_setsigdefault(&setup.attributes, &defaultSignals);

    const int result = ::posix_spawn(&m_pid, argv[0], &setup.actions, &setup.attributes, argv.data(), environ);
    if (result != 0) {
        m_pid = -1;
        throwStartFailed(executable, std::strerror(result));
    }
    logInfo(log, L"Started %s (pid %d, profile %s)", executable.string(), m_pid, m_profileDir.string());
    m_onTerminate = TerminationCleanup::Registration(m_profileDir, m_pid);
    m_toBrowser = std::move(toBrowser);
    m_fromBrowser = std::move(fromBrowser);
    m_wakeWrite = std::move(wakeWrite);
    m_wakeRead = std::move(wakeRead);
    m_stderrReader
        = std::thread([this, err = std::move(stderrRead)]() mutable { readStderr(std::move(err), m_wakeRead.get()); });
}

ChromiumProcess::~ChromiumProcess()
{
    terminate();
    if (m_wakeWrite.isValid()) {
        const char byte = 0;
        [[maybe_unused]] const auto written = ::write(m_wakeWrite.get(), &byte, 1);
    }
    if (m_stderrReader.joinable())
        m_stderrReader.join();
    std::error_code ignored;
    std::filesystem::remove_all(m_profileDir, ignored);
}

void ChromiumProcess::terminate()
{
    if (m_pid <= 0)
        return;
    // Forgets the group before its leader is reaped: its id may be reused after that.
    m_onTerminate = TerminationCleanup::Registration(m_profileDir);
    // Nothing of a throwaway profile is worth a graceful shutdown: end the whole group at once.
    // The leader is only reaped after this, so its pid (the group's id) cannot have been reused.
    ::kill(-m_pid, SIGKILL);
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) { }
    logInfo(log, L"Headless Chromium (pid %d) ended", m_pid);
}

bool ChromiumProcess::hasExited()
{
    if (m_exited || m_pid <= 0)
        return m_exited;
    // Looks without reaping: the zombie keeps the pid reserved until terminate() reaps it.
    siginfo_t info {};
    if (::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == m_pid) {
        m_exited = true;
        m_exitCode = info.si_code == CLD_EXITED ? info.si_status : -1;
        m_exitSignal = info.si_code == CLD_EXITED ? 0 : info.si_status;
    }
    return m_exited;
}

void ChromiumProcess::settle(Deadline until)
{
    if (!hasExited()) {
        const UniqueFd pidFd(static_cast<int>(::syscall(SYS_pidfd_open, m_pid, 0)));
        if (pidFd.isValid()) {
            pollfd fd { pidFd.get(), POLLIN, 0 };
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            if (left > 0)
                ::poll(&fd, 1, static_cast<int>(left));
        }
        (void)hasExited();
    }
    std::unique_lock lock(m_mutex);
    m_stderrChanged.wait_until(lock, until, [this] { return m_stderrEnded; });
}

std::string ChromiumProcess::exitDescription()
{
    if (!hasExited())
        return "Chromium is still running";
    if (m_exitSignal != 0)
        return "Chromium was killed by signal " + std::to_string(m_exitSignal);
    return "Chromium exited with status " + std::to_string(m_exitCode);
}

void ChromiumProcess::readStderr(UniqueFd stderrPipe, int wake)
{
    std::string partial;
    std::array<char, 4096> buffer {};
    for (;;) {
        pollfd fds[2] = { { stderrPipe.get(), POLLIN, 0 }, { wake, POLLIN, 0 } };
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[1].revents != 0)
            break;
        const ssize_t count = ::read(stderrPipe.get(), buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        partial.append(buffer.data(), static_cast<std::size_t>(count));
        std::lock_guard lock(m_mutex);
        for (std::size_t end; (end = partial.find('\n')) != std::string::npos; partial.erase(0, end + 1)) {
            m_stderrLines.push_back(partial.substr(0, end));
            if (m_stderrLines.size() > STDERR_LINES_KEPT)
                m_stderrLines.pop_front();
        }
        m_stderrChanged.notify_all();
    }
    std::lock_guard lock(m_mutex);
    if (!partial.empty())
        m_stderrLines.push_back(partial);
    m_stderrEnded = true;
    m_stderrChanged.notify_all();
}

std::string ChromiumProcess::lastStderrLines() const
{
    std::lock_guard lock(m_mutex);
    std::string text;
    for (const std::string& line : m_stderrLines)
        text += (text.empty() ? "" : "\n") + line;
    return text;
}

std::string ChromiumProcess::waitForStderrLine(const std::string& prefix, Deadline until)
{
    const auto start = Clock::now();
    std::unique_lock lock(m_mutex);
    std::optional<std::string> found;
    const bool done = m_stderrChanged.wait_until(lock, until, [&] {
        const auto line = std::find_if(
            m_stderrLines.begin(), m_stderrLines.end(), [&](const std::string& l) { return l.starts_with(prefix); });
        if (line != m_stderrLines.end())
            found = line->substr(prefix.size());
        return found.has_value() || m_stderrEnded;
    });
    lock.unlock();
    if (found)
        return *found;
    if (done)
        throw DevToolsError(DevToolsError::Kind::Closed, LINE_ENDED_TEXT, prefix, lastStderrLines());
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(until - start).count();
    throw DevToolsError(DevToolsError::Kind::Timeout, LINE_TIMEOUT_TEXT, prefix, waited, lastStderrLines());
}

} // namespace ostrel::devtools
