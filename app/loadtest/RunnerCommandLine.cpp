/*
 * Turns a launch description into the runner's argument vector, and a listener's place into the
 * address that vector carries.
 */
#include "app/loadtest/RunnerCommandLine.h"

#include "base/Text.h"

namespace ostrel {

std::vector<std::string> buildRunnerArguments(const RunnerLaunch& launch)
{
    // Options come in pairs with their value and the script stands last without one. Thread number
    // 3 gives "threadNum=3"; unlimited iterations go out as "-1".
    return {
        launch.program.string(),
        std::string(RunnerOption::THREADS),
        "1",
        std::string(RunnerOption::ITERATIONS),
        std::to_string(launch.iterations),
        std::string(RunnerOption::ENGINE),
        std::string(RUNNER_ENGINE_MSHTML),
        std::string(RunnerOption::DEFINE),
        std::string(THREAD_NUMBER_VARIABLE) + "=" + std::to_string(launch.threadNumber),
        std::string(RunnerOption::ITEM),
        std::to_string(launch.itemId),
        std::string(RunnerOption::RESULTS),
        toUtf8(launch.resultsAddress),
        launch.script.string(),
    };
}

// Port 9000 gives "9000" for a local listener, whose host is ignored, and "host:9000" otherwise.
std::wstring runnerResultsAddress(bool listenerIsLocal, std::wstring_view host, int port)
{
    if (listenerIsLocal)
        return std::to_wstring(port);
    return format(L"%s:%d", host, port);
}

} // namespace ostrel
