/*
 * Checks how a runner command line becomes a RunnerOptions value, an error text, or neither.
 * Table-driven tests hand whole argument lists to parseRunnerOptions() and compare every outcome
 * with an expected one. A separate table pins parseLeadingInt(), whose reading rules explain why
 * the numeric options accept "2x" and refuse "x". The last test closes the circle with the
 * load-test side: what buildRunnerArguments() writes for a launch must come back from the parser
 * unchanged in meaning.
 */
#include "runner/RunnerOptions.h"
#include "app/loadtest/RunnerCommandLine.h"

#include <gtest/gtest.h>

namespace ostrel::runner {
namespace {

// Puts a program name in front, as a real argument list has one. The list from
// buildRunnerArguments() starts with the program too, so the parser sees the same shape in both
// uses.
std::vector<std::string> args(std::initializer_list<const char*> list)
{
    std::vector<std::string> arguments { "ostrun" };
    arguments.insert(arguments.end(), list.begin(), list.end());
    return arguments;
}

TEST(RunnerOptions, GoodCommandLines)
{
    using Definitions = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        RunnerOptions expected;
    };
    // Builds an expected result from a default RunnerOptions plus the script name, so a case
    // states only the fields its arguments change. A field that was set by mistake then shows up
    // as a difference from its default.
    const auto with = [](auto change) {
        RunnerOptions options;
        options.scriptFile = "s.ox";
        change(options);
        return options;
    };
    // The last argument is the script and the words before it are scanned as options. In `-n 2x "
    // -3" s.ox` the number stops at the x, giving 2 threads, and " -3" begins with a blank, so it
    // counts as a stray word and not as an unknown option. In `-p -c s.ox` the word -c is stored
    // as the value of -p and then scanned again as an option, which turns collate on as well.
    const Case cases[] = {
        { "file alone", args({ "s.ox" }), with([](RunnerOptions&) {}) },
        { "every option",
            args({ "-n", "3", "-s", "0", "-d", "60", "-i", "2", "-r", "17", "-p", "host:16452", "-D", "A=1", "-e",
                "MSHTML", "-c", "-v", "s.ox" }),
            with([](RunnerOptions& o) {
                o.threads = 3, o.staggerSeconds = 0, o.durationSeconds = 60, o.iterations = 2, o.itemId = 17;
                o.resultsHostPort = "host:16452", o.variables = Definitions { { "A", "1" } }, o.engine = "MSHTML";
                o.collate = true, o.verbose = true;
            }) },
        { "leading number with garbage", args({ "-n", "2x", " -3", "s.ox" }),
            with([](RunnerOptions& o) { o.threads = 2; }) },
        { "blanks and sign before the number", args({ "-i", "  -1", "-d", "+5", "s.ox" }),
            with([](RunnerOptions& o) { o.iterations = -1, o.durationSeconds = 5; }) },
        { "definition without =", args({ "-D", "FOO", "s.ox" }), with([](RunnerOptions& o) {
             // Without an equals sign the name doubles as the value, so the variable is defined as
             // FOO with the text FOO.
             o.variables = Definitions { { "FOO", "FOO" } };
         }) },
        { "definition split at the first =", args({ "-D", "A=b=c", "-D", "E=", "s.ox" }), with([](RunnerOptions& o) {
             o.variables = Definitions { { "A", "b=c" }, { "E", "" } };
         }) },
        { "later value wins", args({ "-n", "2", "-n", "5", "s.ox" }), with([](RunnerOptions& o) { o.threads = 5; }) },
        { "value that is an option name also switches it", args({ "-p", "-c", "s.ox" }),
            with([](RunnerOptions& o) { o.resultsHostPort = "-c", o.collate = true; }) },
        { "words in an option's place that are no option are ignored", args({ "junk", "-", "s.ox" }),
            with([](RunnerOptions&) {}) },
        { "a negative value is the option's, not an unknown option", args({ "-d", "-1", "-i", "-1", "s.ox" }),
            with([](RunnerOptions& o) { o.durationSeconds = -1, o.iterations = -1; }) },
        { "a script named like an option is given with its folder", args({ "-c", "./-v" }),
            with([](RunnerOptions& o) { o.collate = true, o.scriptFile = "./-v"; }) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ParsedOptions parsed = parseRunnerOptions(c.arguments);
        // The options are dereferenced just below, so an empty result has to leave the test here.
        // This also skips the remaining cases.
        ASSERT_TRUE(parsed.options) << parsed.error;
        const RunnerOptions& o = *parsed.options;
        const RunnerOptions& e = c.expected;
        // Compared field by field so that a failure names the option concerned. A field added to
        // RunnerOptions needs its own line here to be covered.
        EXPECT_EQ(o.threads, e.threads);
        EXPECT_EQ(o.staggerSeconds, e.staggerSeconds);
        EXPECT_EQ(o.durationSeconds, e.durationSeconds);
        EXPECT_EQ(o.iterations, e.iterations);
        EXPECT_EQ(o.itemId, e.itemId);
        EXPECT_EQ(o.resultsHostPort, e.resultsHostPort);
        EXPECT_EQ(o.variables, e.variables);
        EXPECT_EQ(o.engine, e.engine);
        EXPECT_EQ(o.collate, e.collate);
        EXPECT_EQ(o.verbose, e.verbose);
        EXPECT_EQ(o.scriptFile, e.scriptFile);
    }
}

TEST(RunnerOptions, BadCommandLinesGiveTheExactMessage)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // An option standing directly before the script has no value, which gives the "requires"
    // message; a value that is present but unreadable gives the "unable to parse" one. An empty
    // argument counts as present, as the -d case shows. Engine names are matched by case: mshtml
    // is refused although MSHTML is accepted. 99999999999 does not fit an int and is refused
    // rather than cut down.
    const Case cases[] = {
        { args({ "-n", "s.ox" }), "Error: -n option requires number of threads" },
        { args({ "-n", "x", "s.ox" }), "Error: unable to parse number of threads from arg [x]" },
        { args({ "-s", "s.ox" }), "Error: -s option requires time in seconds" },
        { args({ "-s", "soon", "s.ox" }), "Error: unable to parse stagger time from arg [soon]" },
        { args({ "-d", "s.ox" }), "Error: -d option requires time in seconds" },
        { args({ "-d", "", "s.ox" }), "Error: unable to parse duration from arg []" },
        { args({ "-i", "s.ox" }), "Error: -i option requires number of iterations" },
        { args({ "-i", "many", "s.ox" }), "Error: unable to parse iterations from arg [many]" },
        { args({ "-r", "s.ox" }), "Error: -r option requires id of item to execute" },
        { args({ "-r", "root", "s.ox" }), "Error: unable to parse script id from arg [root]" },
        { args({ "-p", "s.ox" }), "Error: -p option requires host / port of host Ostrel instance" },
        { args({ "-D", "s.ox" }), "Error: -D option requires a variable definition in the form NAME=VALUE" },
        { args({ "-e", "s.ox" }), "Error: -e option requires Browser Engine argument" },
        { args({ "-e", "mshtml", "s.ox" }), "Error: unknown browser engine type specified [mshtml]" },
        { args({ "-e", "External MSHTML", "s.ox" }), "Error: unknown browser engine type specified [External MSHTML]" },
        { args({ "-n", "99999999999", "s.ox" }), "Error: unable to parse number of threads from arg [99999999999]" },
        // The first error ends the parse; an option taking another option as its value fails on it.
        { args({ "-n", "-s", "3", "s.ox" }), "Error: unable to parse number of threads from arg [-s]" },
        { args({ "-c", "-i", "s.ox" }), "Error: -i option requires number of iterations" },
        // An option is never the script file: one without its value says so.
        { args({ "-i" }), "Error: -i option requires number of iterations" },
        { args({ "-n", "2", "-i" }), "Error: -i option requires number of iterations" },
        // Options the runner does not know, asked for help included, wherever they stand.
        { args({ "-h" }), "Error: unknown option [-h]" },
        { args({ "--help" }), "Error: unknown option [--help]" },
        { args({ "-?" }), "Error: unknown option [-?]" },
        { args({ "-x", "s.ox" }), "Error: unknown option [-x]" },
        { args({ "-n", "2", "--bogus", "s.ox" }), "Error: unknown option [--bogus]" },
        { args({ "-c", "-V" }), "Error: unknown option [-V]" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const ParsedOptions parsed = parseRunnerOptions(c.arguments);
        // A refused line must give no options at all, not a partly filled set beside the message.
        EXPECT_FALSE(parsed.options);
        EXPECT_EQ(parsed.error, c.message);
    }
}

// Options alone, every one well formed, but no script file: the usage alone, and no file opened.
TEST(RunnerOptions, OptionsWithoutAScriptFileNameNoFile)
{
    // In the last two lists the final word -1 belongs to the option before it, so it is neither a
    // script name nor an unknown option.
    const std::vector<std::string> cases[] = {
        args({ "-c" }),
        args({ "-c", "-v" }),
        args({ "-d", "-1" }),
        args({ "-n", "2", "-i", "-1" }),
    };
    for (const std::vector<std::string>& arguments : cases) {
        SCOPED_TRACE(arguments.back());
        const ParsedOptions parsed = parseRunnerOptions(arguments);
        EXPECT_FALSE(parsed.options);
        // No options and no message is an outcome of its own, distinct from the lone `-i` above,
        // which does get an error text.
        EXPECT_EQ(parsed.error, "");
    }
}

TEST(RunnerOptions, LeadingIntegerReadsLikeScanf)
{
    // Leading blanks are skipped, one sign may follow, and digits are read up to the first other
    // character: "12ab" gives 12, and "0x10" gives 0 because the x ends the number. A sign must
    // touch its digits, so " - 1" has no value. One past the largest int gives no value instead of
    // wrapping round. The smallest int is written as a subtraction because 2147483648 alone is no
    // int literal.
    const std::pair<const char*, std::optional<int>> cases[] = {
        { "42", 42 },
        { "  7", 7 },
        { "-3", -3 },
        { "+8", 8 },
        { "12ab", 12 },
        { "0x10", 0 },
        { "2147483647", 2147483647 },
        { "-2147483648", -2147483647 - 1 },
        { "2147483648", std::nullopt },
        { "", std::nullopt },
        { "-", std::nullopt },
        { "x1", std::nullopt },
        { " - 1", std::nullopt },
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parseLeadingInt(text), expected);
    }
}

// The command line a load-test worker launches the runner with must parse back to what it meant,
// whatever the script path holds.
TEST(RunnerOptions, WorkerLaunchLineParsesBack)
{
    RunnerLaunch launch;
    launch.program = "/opt/ostrel/bin/ostrun";
    launch.iterations = 5;
    launch.threadNumber = 3;
    launch.itemId = 42;
    // Quotes, blanks and a piece that looks like an option all sit in one path. The arguments
    // travel as a list and not as a shell line, so the path must stay a single element without any
    // quoting.
    launch.script = "/home/tester/my \"quoted\" script -n 9.ox";
    for (const bool local : { true, false }) {
        SCOPED_TRACE(local);
        // For a local run the address is the port alone, "16452"; otherwise the host is put before
        // it, "build-host:16452".
        launch.resultsAddress = runnerResultsAddress(local, L"build-host", 16452);
        const std::vector<std::string> arguments = buildRunnerArguments(launch);
        EXPECT_EQ(arguments.front(), "/opt/ostrel/bin/ostrun");
        const ParsedOptions parsed = parseRunnerOptions(arguments);
        ASSERT_TRUE(parsed.options) << parsed.error;
        // The launch sets no thread count: the built line itself asks for one thread, and the
        // worker's own number 3 travels as the variable threadNum.
        EXPECT_EQ(parsed.options->threads, 1);
        EXPECT_EQ(parsed.options->iterations, 5);
        EXPECT_EQ(parsed.options->engine, "MSHTML");
        EXPECT_EQ(
            parsed.options->variables, (std::vector<std::pair<std::string, std::string>> { { "threadNum", "3" } }));
        EXPECT_EQ(parsed.options->itemId, 42);
        EXPECT_EQ(parsed.options->resultsHostPort, local ? "16452" : "build-host:16452");
        EXPECT_EQ(parsed.options->scriptFile, launch.script.string());
    }
    // The launch still holds the address of the loop's last turn, the one that is not local, hence
    // the host in the expected list. Swapping the order of the loop's values would change this
    // line.
    EXPECT_EQ(buildRunnerArguments(launch),
        (std::vector<std::string> { "/opt/ostrel/bin/ostrun", "-n", "1", "-i", "5", "-e", "MSHTML", "-D", "threadNum=3",
            "-r", "42", "-p", "build-host:16452", "/home/tester/my \"quoted\" script -n 9.ox" }));
}

} // namespace
} // namespace ostrel::runner
