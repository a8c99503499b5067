#include "tests/runner/RunnerProcess.h"

#include "tests/support/TestLabels.h"
#include "tests/support/TestSupport.h"

#include <chrono>
#include <cstdlib>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ostrel::runner {

std::filesystem::path ostrunProgram()
{
    // The test program lives in <build>/tests, the runner in <build>/runner.
    return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "runner" / "ostrun";
}

namespace {
// This process's environment with the given entries put in place of those of the same names.
std::vector<std::string> childEnvironment(const std::vector<std::string>& overrides)
{
    std::vector<std::string> entries;
    const auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        bool replaced = false;
        for (const auto& override : overrides)
            replaced = replaced || nameOf(override) == nameOf(text);
        if (!replaced)
            entries.push_back(text);
    }
    entries.insert(entries.end(), overrides.begin(), overrides.end());
    return entries;
}
} // namespace

ProgramRun start(const std::vector<std::string>& arguments, const std::filesystem::path& workingFolder,
    const std::vector<std::string>& environment)
{
    test::expectProgramLabel();
    test::TempDir dir;
    const std::string outPath = dir.file("out").string();
    const std::string errPath = dir.file("err").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    // The runner starts under GNU time, which forks it from its own small process and writes its
    // peak resident set: a child spawned straight from here shares this process's memory until it
    // runs its program, and the kernel counts this process's peak as the child's.
    const std::string timer = "/usr/bin/time";
    const std::string peakPath = dir.file("peak").string();
    const std::string program = ostrunProgram().string();
    std::vector<char*> argv { const_cast<char*>(timer.c_str()), const_cast<char*>("-q"), const_cast<char*>("-f"),
        const_cast<char*>("%M"), const_cast<char*>("-o"), const_cast<char*>(peakPath.c_str()),
        const_cast<char*>(program.c_str()) };
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env = childEnvironment(environment);
    std::vector<char*> envp;
    for (auto& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    ProgramRun run;
    const auto started = std::chrono::steady_clock::now();
    if (posix_spawn(&pid, timer.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        const std::string peak = test::readFileBytes(peakPath);
        run.peakKilobytes = std::strtol(peak.c_str(), nullptr, 10);
        run.elapsedMs = static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = test::readFileBytes(outPath);
    run.err = test::readFileBytes(errPath);
    return run;
}

} // namespace ostrel::runner
