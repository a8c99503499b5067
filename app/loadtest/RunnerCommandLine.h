#pragma once
// The console runner's command line as a load-test worker launches it, in one place for both
// sides: the worker builds the argument vector here and the runner parses the same option names.
// The result is an argument vector for posix_spawn/exec, never a shell string: a script path
// with quotes or spaces stays one argument.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

namespace RunnerOption {
inline constexpr std::string_view THREADS = "-n";
inline constexpr std::string_view STAGGER = "-s";
inline constexpr std::string_view DURATION = "-d";
inline constexpr std::string_view ITERATIONS = "-i";
inline constexpr std::string_view ITEM = "-r";
inline constexpr std::string_view RESULTS = "-p";
inline constexpr std::string_view DEFINE = "-D";
inline constexpr std::string_view ENGINE = "-e";
inline constexpr std::string_view COLLATE = "-c";
inline constexpr std::string_view VERBOSE = "-v";
} // namespace RunnerOption

// Browser engines the runner accepts (the launching worker asks for MSHTML).
inline constexpr std::string_view RUNNER_ENGINE_RAW = "Raw";
inline constexpr std::string_view RUNNER_ENGINE_MSHTML = "MSHTML";
// The variable that numbers a launched worker in the runner's document.
inline constexpr std::string_view THREAD_NUMBER_VARIABLE = "threadNum";
// The environment variable that tells a launched runner its launcher's process id: the runner
// ends when that process does (killed with it by the system), so no worker outlives its run.
inline constexpr const char* WORKER_PARENT_VARIABLE = "OSTREL_WORKER_PARENT";

struct RunnerLaunch {
    std::filesystem::path program; // the ostrun executable
    int iterations = -1;
    int threadNumber = 0;
    long itemId = 0; // the thread item whose children the runner plays
    std::wstring resultsAddress; // see runnerResultsAddress
    std::filesystem::path script;
};

// program -n 1 -i <iterations> -e MSHTML -D threadNum=<k> -r <item> -p <address> <script>,
// in UTF-8.
[[nodiscard]] std::vector<std::string> buildRunnerArguments(const RunnerLaunch& launch);
// The -p value: the bare port for a listener on this machine, else "host:port".
[[nodiscard]] std::wstring runnerResultsAddress(bool listenerIsLocal, std::wstring_view host, int port);

} // namespace ostrel
