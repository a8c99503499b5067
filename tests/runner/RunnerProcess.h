#pragma once
// Starts the ostrun program of the same build tree as a child process and collects what it
// leaves: its exit code and its two streams.

#include <filesystem>
#include <string>
#include <vector>

namespace ostrel::runner {

struct ProgramRun {
    int code = -1;
    std::string out, err;
    long peakKilobytes = 0; // the child's own largest resident set
    long elapsedMs = 0; // from the start to the end of the child
};

[[nodiscard]] std::filesystem::path ostrunProgram();

// Runs ostrun to its end in `workingFolder` (this process's when empty). `environment` entries
// ("NAME=value") replace or add to this process's environment for the child alone.
ProgramRun start(const std::vector<std::string>& arguments, const std::filesystem::path& workingFolder = {},
    const std::vector<std::string>& environment = {});

} // namespace ostrel::runner
