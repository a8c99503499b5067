/*
 * Turns the command line into RunnerOptions or into a message saying what is wrong with it.
 * parseRunnerOptions first settles whether the last argument is the script file, then walks the
 * arguments between the program name and that file, each option taking the argument after it where
 * it needs a value. The first error ends the parse and discards what was read so far. The list
 * must not be empty, as its last element is read at once.
 */
#include "runner/RunnerOptions.h"

#include "app/loadtest/RunnerCommandLine.h"
#include "base/NumberScan.h"
#include "base/Text.h"
#include "runner/RunnerTexts.h"

#include <algorithm>
#include <array>

namespace ostrel::runner {

namespace {

// An option with a number as its value, and its messages: required when the value is absent,
// unparsed as the start of the one that quotes a value that is no number.
struct IntOption {
    std::string_view name;
    std::string_view required;
    std::string_view unparsed;
};

// Every option handled in parseRunnerOptions has to be listed here too, or it is rejected as
// unknown before its own test is reached.
constexpr std::array<std::string_view, 10> OPTION_NAMES = { RunnerOption::THREADS, RunnerOption::STAGGER,
    RunnerOption::DURATION, RunnerOption::ITERATIONS, RunnerOption::ITEM, RunnerOption::RESULTS, RunnerOption::DEFINE,
    RunnerOption::ENGINE, RunnerOption::COLLATE, RunnerOption::VERBOSE };

bool isOptionName(std::string_view argument)
{
    return std::find(OPTION_NAMES.begin(), OPTION_NAMES.end(), argument) != OPTION_NAMES.end();
}

} // namespace

// A lone "-" does not count as an option, but a negative number such as "-1" does. As an option's
// value it still works, because values are stepped onto without this test.
bool looksLikeOption(std::string_view argument) { return argument.size() > 1 && argument.front() == '-'; }

std::optional<int> parseLeadingInt(std::string_view text) { return scanInt(fromUtf8(text)); }

// Splits at the first equals sign only: "a=b=c" gives "a" and "b=c", "a=" gives an empty value,
// and "a" without a sign gives "a" for both.
std::pair<std::string, std::string> splitDefinition(std::string_view definition)
{
    const auto equals = definition.find('=');
    if (equals == std::string_view::npos)
        return { std::string(definition), std::string(definition) };
    return { std::string(definition.substr(0, equals)), std::string(definition.substr(equals + 1)) };
}

ParsedOptions parseRunnerOptions(const std::vector<std::string>& arguments)
{
    RunnerOptions options;
    const bool fileGiven = !looksLikeOption(arguments.back());
    // The options end before the script file, or with the last argument when there is none.
    const std::size_t last = fileGiven ? arguments.size() - 1 : arguments.size();
    if (fileGiven)
        options.scriptFile = arguments.back();
    std::size_t i = 1;
    std::string error;
    // Moves on to the option's value; false (with the message) when the script file comes next.
    const auto takeValue = [&](std::string_view required) {
        // With the program name, one option and the script file, last is 2 and i goes from 1 to 2,
        // so the file is not swallowed as the value.
        if (++i >= last) {
            error = required;
            return false;
        }
        return true;
    };
    // True means "go on", also when the argument is some other option; false means that error is
    // set. After a value is read, i rests on it, and the end of the loop moves past it.
    const auto readInt = [&](const IntOption& option, auto& target) {
        if (arguments[i] != option.name)
            return true;
        if (!takeValue(option.required))
            return false;
        const auto value = parseLeadingInt(arguments[i]);
        if (!value) {
            error = std::string(option.unparsed) + arguments[i] + std::string(ARGUMENT_END);
            return false;
        }
        // No range is checked here: a negative duration, for one, passes, and waitForWorkers takes
        // it as no limit.
        target = *value;
        return true;
    };
    // Captures error by reference, so it returns the message set just before the call.
    const auto fail = [&] { return ParsedOptions { std::nullopt, error }; };
    while (i < last) {
        // Only arguments that look like options are rejected; a plain word matches none of the
        // tests below and is passed over.
        if (looksLikeOption(arguments[i]) && !isOptionName(arguments[i])) {
            error = std::string(OPTION_UNKNOWN) + arguments[i] + std::string(ARGUMENT_END);
            return fail();
        }
        // The chain stops at the first reader that fails, which keeps its message from being
        // overwritten.
        if (!readInt({ RunnerOption::THREADS, THREADS_REQUIRED, THREADS_UNPARSED }, options.threads)
            || !readInt({ RunnerOption::STAGGER, STAGGER_REQUIRED, STAGGER_UNPARSED }, options.staggerSeconds)
            || !readInt({ RunnerOption::DURATION, DURATION_REQUIRED, DURATION_UNPARSED }, options.durationSeconds)
            || !readInt({ RunnerOption::ITERATIONS, ITERATIONS_REQUIRED, ITERATIONS_UNPARSED }, options.iterations)
            || !readInt({ RunnerOption::ITEM, ITEM_REQUIRED, ITEM_UNPARSED }, options.itemId))
            return fail();
        if (arguments[i] == RunnerOption::RESULTS) {
            if (!takeValue(RESULTS_REQUIRED))
                return fail();
            options.resultsHostPort = arguments[i];
        }
        if (arguments[i] == RunnerOption::DEFINE) {
            if (!takeValue(DEFINE_REQUIRED))
                return fail();
            // Repeated definitions are all kept in the order given, and play defines them in that
            // order.
            options.variables.push_back(splitDefinition(arguments[i]));
        }
        if (arguments[i] == RunnerOption::ENGINE) {
            if (!takeValue(ENGINE_REQUIRED))
                return fail();
            if (arguments[i] != RUNNER_ENGINE_RAW && arguments[i] != RUNNER_ENGINE_MSHTML) {
                error = std::string(ENGINE_UNKNOWN) + arguments[i] + std::string(ARGUMENT_END);
                return fail();
            }
            options.engine = arguments[i];
        }
        if (arguments[i] == RunnerOption::COLLATE)
            options.collate = true;
        if (arguments[i] == RunnerOption::VERBOSE)
            options.verbose = true;
        ++i;
    }
    // Tested after the loop, so a bad option is reported even when the script file is absent too.
    // The empty message tells ostrunMain to print the usage alone.
    if (!fileGiven)
        return { std::nullopt, {} };
    return { std::move(options), {} };
}

} // namespace ostrel::runner
