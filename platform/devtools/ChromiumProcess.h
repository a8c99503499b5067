#pragma once
// One headless Chromium child process: owns the process (the destructor terminates and reaps it
// and every process it started), its fresh profile folder and the tail of its stderr.

#include "platform/devtools/Transport.h"
#include "base/TerminationCleanup.h"
#include "base/UniqueFd.h"

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace log4cpp {
class Category;
}

namespace ostrel::devtools {

struct LaunchOptions {
    // Empty: the installed chromium-headless-shell.
    std::filesystem::path executable;
    std::vector<std::string> extraArguments;
    // For the browser's first answer (or its "DevTools listening on" line).
    std::chrono::milliseconds startTimeout { 15000 };
};

class ChromiumProcess {
public:
    enum class Channel {
        Pipe, // --remote-debugging-pipe on fds 3 and 4
        WebSocketPort, // --remote-debugging-port=0; the URL appears on stderr
    };
    // Starts the browser. Throws DevToolsError (closed) when Chromium is missing or cannot start.
    ChromiumProcess(const LaunchOptions& options, Channel channel);
    ChromiumProcess(const ChromiumProcess&) = delete;
    ChromiumProcess& operator=(const ChromiumProcess&) = delete;
    ~ChromiumProcess();

    // The program run for `options` (the real binary, never the shell wrapper: a wrapper's pid is
    // not the browser's). Throws DevToolsError (closed) when it is missing.
    [[nodiscard]] static std::filesystem::path findExecutable(const LaunchOptions& options);
    // Whether Chromium can run in its sandbox on this system, and if not why. Decided here for
    // every Chromium of the program: the headless browsers and the desktop program's view.
    enum class SandboxVerdict {
        Allowed,
        RunningAsRoot, // Chromium refuses its sandbox to root
        NoUserNamespaces, // the system offers no user namespaces (Debian installs no set-uid helper)
    };
    [[nodiscard]] static SandboxVerdict sandboxVerdict();
    // Whether the browser runs in its sandbox here: sandboxVerdict() allows it.
    [[nodiscard]] static bool sandboxAllowed() { return sandboxVerdict() == SandboxVerdict::Allowed; }
    // Removes this user's profile folders whose process has gone (killed before it could remove
    // its own), as every start does.
    static void removeStaleProfileFolders();

    [[nodiscard]] pid_t getPid() const { return m_pid; }
    // The pipe ends for Channel::Pipe (to Chromium's fd 3, from its fd 4); invalid afterwards.
    [[nodiscard]] UniqueFd takeWritePipe() { return std::move(m_toBrowser); }
    [[nodiscard]] UniqueFd takeReadPipe() { return std::move(m_fromBrowser); }

    // Whether the process has ended; exitDescription() says how.
    [[nodiscard]] bool hasExited();
    // Gives a browser whose pipe just closed until `until` to exit and finish its stderr, so the
    // reason reported is the real one. Never throws.
    void settle(Deadline until);
    [[nodiscard]] std::string exitDescription();
    // The last lines Chromium wrote to stderr, joined with newlines.
    [[nodiscard]] std::string lastStderrLines() const;
    // Waits for a stderr line starting with `prefix` and returns the rest of it. Throws
    // DevToolsError (timeout, or closed when the process ends first).
    [[nodiscard]] std::string waitForStderrLine(const std::string& prefix, Deadline until);

    static log4cpp::Category& log;

private:
    void spawn(const std::filesystem::path& executable, const LaunchOptions& options, Channel channel);
    void readStderr(UniqueFd stderrPipe, int wake);
    void terminate();

    pid_t m_pid = -1;
    bool m_exited = false;
    int m_exitCode = 0;
    int m_exitSignal = 0;
    std::filesystem::path m_profileDir;
    UniqueFd m_profileLock; // held while the profile is in use; see removeStaleProfiles
    // The profile folder, and the browser's process group while it runs, for a SIGTERM's cleanup.
    TerminationCleanup::Registration m_onTerminate;
    UniqueFd m_toBrowser;
    UniqueFd m_fromBrowser;
    // Written to at destruction so the stderr reader stops. Both ends stay open until then: a
    // write to a pipe without a reader would raise SIGPIPE.
    UniqueFd m_wakeWrite;
    UniqueFd m_wakeRead;
    std::thread m_stderrReader;
    mutable std::mutex m_mutex; // guards the fields below
    std::condition_variable m_stderrChanged;
    std::deque<std::string> m_stderrLines;
    bool m_stderrEnded = false;
};

} // namespace ostrel::devtools
