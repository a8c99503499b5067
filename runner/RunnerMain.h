#pragma once
// The console runner's sequence: start-up, banner, options, script file check, load, variable
// definitions, launch, wait, statistics table. Output streams and the pause between polls are
// passed in, so the whole sequence runs in tests without a console or real waiting.

#include "app/loadtest/RunDriver.h"

#include <chrono>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::runner {

struct RunnerConsole {
    std::ostream& out;
    std::ostream& err;
    // Pauses the main thread (polling the workers).
    std::function<void(std::chrono::milliseconds)> sleep;
    // The clock the duration of a run is measured on.
    std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
};

// Exit codes of the runner (the usage text lists them).
inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_FAILED = 1;
inline constexpr int EXIT_PLAY_FAILED = 2;

// The runner's main. arguments are as started, program name first. Returns 0 after a run in
// which no request and no assertion failed, 2 after a run in which one did, 1 for a start-up failure, a
// missing script argument, an option error, an unreadable or unloadable script, an item (-r)
// the script does not hold, or a build that cannot play.
[[nodiscard]] int ostrunMain(
    const std::vector<std::string>& arguments, RunnerConsole& console, const RunDriverFactory& makeDriver);

// Console text with every line end as "\n": shared texts end lines with "\r\n", "\n\r" or a bare
// "\r", which logs read by CI show as stray characters or overwritten lines.
[[nodiscard]] std::string withNewlines(std::string_view text);

// The usage text, one item per line, for the program name as started ("ostrun" when none).
[[nodiscard]] std::string usageText(const std::vector<std::string>& arguments);

} // namespace ostrel::runner
