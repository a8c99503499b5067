#pragma once
// The console runner's command line: "ostrun [options] <file>". The last argument is the script
// file unless it starts with "-": an option is never opened as a script ("ostrun -h" asks for
// help, not for a file named -h). A script whose name starts with "-" is given as "./-name".

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel::runner {

struct RunnerOptions {
    int threads = 1;
    int staggerSeconds = 1;
    int durationSeconds = -1; // negative: no limit
    int iterations = -1; // -1: no limit
    long itemId = 0; // 0: the document's root script
    std::optional<std::string> resultsHostPort;
    std::vector<std::pair<std::string, std::string>> variables; // in command-line order
    std::string engine = "Raw";
    bool collate = false;
    bool verbose = false;
    std::string scriptFile;
};

// Options, or the message of the first error (then the usage text follows it). No options and
// no message: the command line is well formed but names no script file (the usage alone).
struct ParsedOptions {
    std::optional<RunnerOptions> options;
    std::string error;
};

// Parses the arguments as started (program name first, at least one more). Every argument is
// compared with each option name in the fixed order -n -s -d -i -r -p -D -e -c -v; an option
// with a value moves on to the value, which the remaining comparisons then test (so "-p -c"
// also switches collation on). An argument in an option's place that starts with "-" and is no
// option is an error ("Error: unknown option [-h]"); other words there are ignored; a later
// value wins.
[[nodiscard]] ParsedOptions parseRunnerOptions(const std::vector<std::string>& arguments);

// A leading decimal integer as "%d" reads it: blanks skipped, an optional sign, digits; what
// follows is ignored ("2x" is 2). Nothing when there are no digits or the value overflows int.
[[nodiscard]] std::optional<int> parseLeadingInt(std::string_view text);

// A -D argument split at its first "="; without one, name and value are the whole argument.
[[nodiscard]] std::pair<std::string, std::string> splitDefinition(std::string_view definition);

// Whether the argument is written as an option: "-" followed by at least one character.
[[nodiscard]] bool looksLikeOption(std::string_view argument);

} // namespace ostrel::runner
