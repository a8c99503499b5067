// The ostrun program's private folders outlive neither a SIGTERM nor, past the next start, a
// kill: a SIGTERM during an off-screen browser play removes the profile folder and ends the
// browser; a start removes what a killed run left, and never the folder of a live run or of
// another user.
#include "app/items/http/Request.h"
#include "app/shell/DocumentFile.h"
#include "app/shell/OstrelDoc.h"
#include "base/LockedFolder.h"
#include "base/Text.h"
#include "base/UniqueFd.h"
#include "core/engine/Script.h"
#include "core/engine/Step.h"
#include "tests/runner/RunnerProcess.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/TestLabels.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

extern char** environ;

namespace ostrel::runner {
namespace {

using namespace std::chrono_literals;

// An ostrun started with TMPDIR and XDG_RUNTIME_DIR in `temp`, its output in `temp`'s parent.
class Runner {
public:
    Runner(const std::vector<std::string>& arguments, const test::TempDir& home, const std::filesystem::path& temp)
    {
        test::expectProgramLabel();
        std::vector<std::string> env { "TMPDIR=" + temp.string(), "XDG_RUNTIME_DIR=" + temp.string(),
            "HOME=" + home.path().string(), "XDG_CONFIG_HOME=" + home.file("config").string(),
            "XDG_DATA_HOME=" + home.file("data").string() };
        for (char** entry = environ; *entry; ++entry) {
            const std::string text = *entry;
            const std::string name = text.substr(0, text.find('=') + 1);
            if (name != "TMPDIR=" && name != "XDG_RUNTIME_DIR=" && name != "HOME=" && name != "XDG_CONFIG_HOME="
                && name != "XDG_DATA_HOME=")
                env.push_back(text);
        }
        const std::string program = ostrunProgram().string();
        std::vector<char*> argv { const_cast<char*>(program.c_str()) };
        for (const auto& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& entry : env)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string out = home.file("out").string();
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        EXPECT_EQ(::posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
    }
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;
    ~Runner()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            static_cast<void>(wait());
        }
    }
    [[nodiscard]] pid_t pid() const { return m_pid; }
    // The wait status.
    int wait()
    {
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) { }
        m_pid = -1;
        return status;
    }

private:
    pid_t m_pid = -1;
};

std::vector<std::string> foldersIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Processes whose command line names `text` (the browser started with a profile folder there).
int processesNaming(const std::string& text)
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream file(entry.path() / "cmdline", std::ios::binary);
        const std::string line((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        count += line.find(text) != std::string::npos && entry.path().filename() != std::to_string(::getpid());
    }
    return count;
}

// A script whose one request the off-screen browser waits on for a long while.
std::string saveSlowScript(const test::TempDir& home)
{
    COstrelDoc document;
    auto* step = static_cast<Step*>(document.getScript()->addItem(std::make_unique<Step>(&document, L"slow")));
    auto& request = static_cast<Request&>(*step->addItem(std::make_unique<Request>(&document)));
    request.setHost(L"127.0.0.1:" + std::to_wstring(test::HttpFixtureServer::httpbin().port()));
    request.setPath(L"/delay/10");
    const std::string script = home.file("slow.ox").string();
    EXPECT_TRUE(document.file().onSaveDocument(fromUtf8(script)));
    return script;
}

// Starts an off-screen play and waits until its browser has its profile folder in `temp`.
std::unique_ptr<Runner> startBrowserPlay(const test::TempDir& home, const std::filesystem::path& temp)
{
    auto runner = std::make_unique<Runner>(
        std::vector<std::string> { "-e", "MSHTML", "-i", "1", saveSlowScript(home) }, home, temp);
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < until && processesNaming(temp.string()) == 0)
        std::this_thread::sleep_for(50ms);
    EXPECT_GT(processesNaming(temp.string()), 0) << test::readFileBytes(home.file("out"));
    std::this_thread::sleep_for(500ms);
    return runner;
}

// Each test plays pages with the real ostrun and its off-screen browser.
OSTREL_TEST_LABEL(RunnerFolderCleanup, browser);

TEST(RunnerFolderCleanup, ASigtermDuringABrowserPlayLeavesNoFolderAndNoBrowser)
{
    test::TempDir home;
    const std::filesystem::path temp = home.file("tmp");
    std::filesystem::create_directory(temp);
    auto runner = startBrowserPlay(home, temp);
    ASSERT_FALSE(foldersIn(temp).empty());
    ASSERT_EQ(::kill(runner->pid(), SIGTERM), 0);
    const int status = runner->wait();
    // It still ends as a SIGTERM ends a program, so whoever sent it sees the usual end.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(foldersIn(temp), std::vector<std::string> {}) << test::readFileBytes(home.file("out"));
    EXPECT_EQ(processesNaming(temp.string()), 0);
}

// Backdates a folder past the few seconds a start is given to lock its own.
void backdate(const std::filesystem::path& folder)
{
    const timespec times[2] = { { ::time(nullptr) - 60, 0 }, { ::time(nullptr) - 60, 0 } };
    ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
}

TEST(RunnerFolderCleanup, AStartRemovesTheFoldersOfKilledRunsOnly)
{
    test::TempDir home;
    const std::filesystem::path temp = home.file("tmp");
    std::filesystem::create_directory(temp);
    // What a killed browser play leaves.
    {
        auto runner = startBrowserPlay(home, temp);
        ASSERT_EQ(::kill(runner->pid(), SIGKILL), 0);
        static_cast<void>(runner->wait());
    }
    const std::vector<std::string> killed = foldersIn(temp);
    ASSERT_FALSE(killed.empty());
    for (const auto& name : killed)
        backdate(temp / name);

    struct Case {
        const char* what;
        std::string name;
        bool locked; // by a live process (this one)
        uid_t owner;
        bool removed;
    };
    const Case cases[] = {
        { "a killed listener's socket folder", "ostrel-results-Ab12Cd", false, ::geteuid(), true },
        { "a killed browser's downloads", "ostrel-downloads-Ab12Cd", false, ::geteuid(), true },
        { "a live run's socket folder", "ostrel-results-Live01", true, ::geteuid(), false },
        { "a live browser's profile", "ostrel-chromium-Live01", true, ::geteuid(), false },
        { "another user's socket folder", "ostrel-results-Other1", false, 65534, false },
        { "another user's profile", "ostrel-chromium-Other1", false, 65534, false },
    };
    std::vector<UniqueFd> locks;
    for (const Case& c : cases) {
        const std::filesystem::path folder = temp / c.name;
        std::filesystem::create_directory(folder);
        const std::filesystem::path lock = folder / LockedFolder::LOCK_NAME;
        locks.emplace_back(::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        if (c.locked) {
            ASSERT_EQ(::flock(locks.back().get(), LOCK_EX | LOCK_NB), 0);
        }
        if (c.owner != ::geteuid()) {
            if (::geteuid() != 0) {
                GTEST_SKIP() << "folders of another user need root";
            }
            ASSERT_EQ(::lchown(lock.c_str(), c.owner, c.owner), 0);
            ASSERT_EQ(::lchown(folder.c_str(), c.owner, c.owner), 0);
        }
        backdate(folder);
    }

    // Any start sweeps, one that stops at its options too.
    Runner runner({}, home, temp);
    const int status = runner.wait();
    EXPECT_TRUE(WIFEXITED(status)) << status;
    for (const auto& name : killed) {
        EXPECT_FALSE(std::filesystem::exists(temp / name)) << name;
    }
    for (const Case& c : cases) {
        EXPECT_EQ(std::filesystem::exists(temp / c.name), !c.removed) << c.what;
    }
}

} // namespace
} // namespace ostrel::runner
