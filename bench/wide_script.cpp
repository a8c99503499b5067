// Playing a wide script with the console runner: a root of 20,000, 60,000 and 200,000 empty steps
// played once by `ostrun` (a load-test session plays the steps, the document files each step's
// counts in the script's tree). Reports the run's wall time, microseconds per step (flat when play
// grows linearly with the script) and the runner's peak memory. A run that takes longer than the
// limit (OSTREL_BENCH_LIMIT_S, 150 s by default) is stopped and reported as an error.
#include "app/shell/DocumentFile.h"
#include "app/shell/OstrelDoc.h"
#include "core/engine/Step.h"
#include "base/Text.h"
#include "tests/support/TestSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace ostrel;

namespace {

struct Run {
    bool ended = false;
    int code = -1;
    double seconds = 0;
    long peakKilobytes = 0;
};

Run playWithRunner(const std::filesystem::path& script, std::chrono::seconds limit)
{
    Run run;
    const std::string program = OSTREL_RUNNER;
    const std::string path = script.string();
    std::vector<std::string> arguments { program, "-i", "1", path };
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const bool spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!spawned)
        return run;
    int status = 0;
    struct rusage usage { };
    while (::wait4(pid, &status, WNOHANG, &usage) == 0) {
        if (std::chrono::steady_clock::now() - start > limit) {
            ::kill(pid, SIGKILL);
            ::wait4(pid, &status, 0, &usage);
            run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.ended = true;
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peakKilobytes = usage.ru_maxrss;
    return run;
}

void playWideScript(benchmark::State& state)
{
    const auto STEPS = static_cast<int>(state.range(0));
    const char* limitText = std::getenv("OSTREL_BENCH_LIMIT_S");
    const std::chrono::seconds limit(limitText ? std::atoi(limitText) : 150);
    test::TempDir folder;
    const std::filesystem::path script = folder.file("wide.ol");
    {
        COstrelDoc document;
        for (int i = 0; i < STEPS; ++i)
            document.getRoot().addItem(std::make_unique<Step>(&document, L"step"));
        if (!document.file().onSaveDocument(script.wstring())) {
            state.SkipWithError("the script could not be saved");
            return;
        }
    }
    Run run;
    for (auto _ : state) {
        run = playWithRunner(script, limit);
        state.SetIterationTime(run.seconds);
        if (!run.ended) {
            state.SkipWithError("ostrun did not end within the limit");
            break;
        }
        if (run.code != 0) {
            state.SkipWithError("ostrun failed");
            break;
        }
    }
    state.counters["seconds"] = run.seconds;
    state.counters["us_per_step"] = run.seconds * 1e6 / STEPS;
    state.counters["peak_MB"] = static_cast<double>(run.peakKilobytes) / 1024;
}

} // namespace

BENCHMARK(playWideScript)
    ->Arg(20000)
    ->Arg(60000)
    ->Arg(200000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
