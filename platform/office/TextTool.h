#pragma once
// Runs a program that prints the text of a document: started with an argument list (no shell),
// its input /dev/null, its errors discarded, killed when it runs past the time limit or prints
// past the output limit.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace ostrel::office {

struct ToolLimits {
    std::chrono::milliseconds time { 15000 };
    std::size_t outputBytes = 16U << 20;
};

// What the program printed on its standard output when it ran to its end with exit status 0, or
// the first outputBytes of it when it printed more (it is killed then); nullopt when it could
// not be started, failed or ran out of time (each logged). arguments[0] is the program, looked
// up in PATH.
[[nodiscard]] std::optional<std::string> runTextTool(
    const std::vector<std::string>& arguments, const ToolLimits& limits = {});

} // namespace ostrel::office
