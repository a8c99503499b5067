#pragma once
// What the Schedule Execution command hands to `at`: the program itself, told to play the whole
// script unattended and exit, run once some minutes from now. The command is an argument list
// that the job text quotes word by word, so that no script path (quotes, "$(...)", back quotes,
// line ends) can become shell code.

#include <filesystem>
#include <string>
#include <vector>

namespace ostrel::schedule {

// Minutes from now that a new schedule proposes.
inline constexpr long long DEFAULT_DELAY_MINUTES = 30;

// "Ostrel Schedule %s" with the script's path, "/" and "\" as "_", ":" and ".ol" removed: the
// name the user sees for the run (it goes into no command).
[[nodiscard]] std::wstring scheduleName(const std::wstring& documentPath);
// The program, "-playAll", "-nosplash", "-autoExit" and the script as an absolute path (which
// the program's command line never reads as one of its switches).
[[nodiscard]] std::vector<std::string> scheduledRunArguments(
    const std::filesystem::path& program, const std::filesystem::path& script);

} // namespace ostrel::schedule
