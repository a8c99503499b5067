#pragma once
// What a schedule item hands to the system: the runner's argument list for a run now, the shell
// text of an `at` job for a run later, and the marker that keeps runs now from starting the
// script that started them. Pure functions; the item does the starting.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel::schedule {

// Inherited by every runner a run now starts: the scripts of its chain of runs now, each line
// one script (see chainEntry). A script already in it is not started again, so a script that
// runs itself now (or A runs B runs A) ends instead of starting processes without end.
inline constexpr std::string_view CHAIN_VARIABLE = "OSTREL_SCHEDULE_CHAIN";

// Names and values of variables, in order.
using NamedValues = std::vector<std::pair<std::string, std::string>>;

// Names the private file (mode 0600) through which a run now hands the runner its inherited
// variables: a command line is every local user's to read, obfuscated values included. The
// runner reads the file, removes it and drops this variable, so its own children see neither.
inline constexpr std::string_view VARIABLES_FILE_VARIABLE = "OSTREL_SCHEDULE_VARIABLES";

// The runner, "-i 1" (one pass), the script (absolute) last. Variables never go here.
[[nodiscard]] std::vector<std::string> runnerArguments(
    const std::filesystem::path& runner, const std::filesystem::path& script);

// The variables file's text: a JSON array of [name, value] pairs in order.
[[nodiscard]] std::string variablesFileText(const NamedValues& variables);
// The pairs of such a text; nothing when the text is not one.
[[nodiscard]] std::optional<NamedValues> parseVariablesFileText(std::string_view text);
// The variables a run now handed to this process (none when VARIABLES_FILE_VARIABLE is not set):
// the file is read and removed, and the environment variable dropped. Throws GenericException
// when the file named cannot be read or holds no such text.
[[nodiscard]] NamedValues takeInheritedVariables();

// The argument as one word for sh: single-quoted, each quote as '\''. Any byte, newlines too,
// comes through unchanged; nothing inside is expanded.
[[nodiscard]] std::string quoteForShell(std::string_view argument);
// An `at` job that runs exactly these arguments: "exec" and each argument quoted, one line.
[[nodiscard]] std::string jobText(const std::vector<std::string>& arguments);
// `at`'s arguments for a job read from the file, starting that many minutes from now.
[[nodiscard]] std::vector<std::string> atArguments(
    const std::filesystem::path& at, const std::filesystem::path& jobFile, long long minutes);

// The delay of a run later in minutes from the texts of hours and minutes (variables already
// expanded), each read as "%d" reads it. Throws GenericException "Unable to parse hours from
// string %s" (or minutes) with the unexpanded text, or when the delay is negative.
[[nodiscard]] long long delayMinutes(std::wstring_view hours, std::wstring_view hoursAsStored,
    std::wstring_view minutes, std::wstring_view minutesAsStored);

// The script as one line of the chain: '%' and line ends escaped, so that no path can pose as
// two entries or end its own early.
[[nodiscard]] std::string chainEntry(std::string_view script);
[[nodiscard]] bool chainHolds(std::string_view chain, std::string_view script);
[[nodiscard]] std::string extendChain(std::string_view chain, std::string_view script);

} // namespace ostrel::schedule
