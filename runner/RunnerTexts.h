/*
 * Holds the runner's console wording as compile-time string views, so the code that prints has no
 * literals of its own. Most entries are fragments: the writer joins them around a value such as a
 * file name, a count or an argument, and the blanks at their ends are part of the text. Line ends
 * are mostly left to the writer; the table's column titles and row format carry their own. Two
 * entries are more than text: the table code computes with the length of the first column title
 * and hands the row format to snprintf.
 */
#pragma once
// Every text the console runner writes, byte for byte.

#include <array>
#include <string_view>

namespace ostrel::runner {

inline constexpr std::string_view BANNER = "Ostrel Command Line Runner Version ";
inline constexpr std::string_view FATAL_INIT = "Fatal Error: MFC initialization failed";
// Shown when the program name is not known.
inline constexpr std::string_view DEFAULT_PROGRAM = "ostrun";

inline constexpr std::string_view USAGE_HEAD = "Usage: ";
inline constexpr std::string_view USAGE_TAIL = " [options] <file>";
inline constexpr std::string_view USAGE_OPTIONS_ARE = "Options are: ";
// The size is fixed at ten: an eleventh line does not compile until it is raised, while removing a
// line without lowering it leaves an empty entry at the end. The ten lines match the ten options
// the parser compares, though in a different order, so a new option needs a line here as well.
inline constexpr std::array<std::string_view, 10> USAGE_OPTIONS = {
    " -n <number of threads>",
    " -s <stagger time between threads>",
    " -d <duration to run for in seconds (all threads terminated after this time)>",
    " -i <iterations to perform (per thread)>",
    " -r <script id>: parent of items within the script to run (default is all)>",
    " -D <name>=<value> : defines or sets a variable with this name and value",
    " -c : causes report to collate statistics for identical Urls together",
    " -e <MSHTML|Raw>: specify the browser engine to use",
    " -p <port>: port to send results back to (advanced)",
    " -v : causes verbose logging of responses (extremely verbose)",
};
// After the options: what a run without -i does, which nothing in the option lines says.
inline constexpr std::string_view USAGE_ITERATIONS_NOTE = "Without -i, or with -i -1, each thread plays the script "
                                                          "over and over without end: give -i or -d to end the run.";
inline constexpr std::string_view USAGE_EXIT_CODES_ARE = "Exit codes are: ";
// The numbers are typed into the text and are not derived from the exit code constants, so a
// change to those codes must be repeated here.
inline constexpr std::array<std::string_view, 3> USAGE_EXIT_CODES = {
    " 0 : the script played, no request failed and no assertion failed",
    " 1 : the script could not be played (options, file, script or item id)",
    " 2 : the script played and at least one request or assertion failed",
};

inline constexpr std::string_view THREADS_REQUIRED = "Error: -n option requires number of threads";
// The texts ending in "[" are opened here and closed by ARGUMENT_END, with the argument as typed
// in between: for "-n abc" the message is "Error: unable to parse number of threads from arg
// [abc]". The "requires" texts are whole messages, as there is no argument to quote.
inline constexpr std::string_view THREADS_UNPARSED = "Error: unable to parse number of threads from arg [";
inline constexpr std::string_view STAGGER_REQUIRED = "Error: -s option requires time in seconds";
inline constexpr std::string_view STAGGER_UNPARSED = "Error: unable to parse stagger time from arg [";
inline constexpr std::string_view DURATION_REQUIRED = "Error: -d option requires time in seconds";
inline constexpr std::string_view DURATION_UNPARSED = "Error: unable to parse duration from arg [";
inline constexpr std::string_view ITERATIONS_REQUIRED = "Error: -i option requires number of iterations";
inline constexpr std::string_view ITERATIONS_UNPARSED = "Error: unable to parse iterations from arg [";
inline constexpr std::string_view ITEM_REQUIRED = "Error: -r option requires id of item to execute";
inline constexpr std::string_view ITEM_UNPARSED = "Error: unable to parse script id from arg [";
inline constexpr std::string_view RESULTS_REQUIRED = "Error: -p option requires host / port of host Ostrel instance";
inline constexpr std::string_view DEFINE_REQUIRED
    = "Error: -D option requires a variable definition in the form NAME=VALUE";
inline constexpr std::string_view ENGINE_REQUIRED = "Error: -e option requires Browser Engine argument";
inline constexpr std::string_view ENGINE_UNKNOWN = "Error: unknown browser engine type specified [";
// An argument in an option's place that starts with "-" but is none of the options (-h, --help).
inline constexpr std::string_view OPTION_UNKNOWN = "Error: unknown option [";
inline constexpr std::string_view ARGUMENT_END = "]";

// The file name goes between the two parts, so the blank that ends this one and the blank that
// starts the next must both stay.
inline constexpr std::string_view OPEN_FAILED_HEAD = "Unable to open file ";
inline constexpr std::string_view OPEN_FAILED_TAIL = " for reading";
inline constexpr std::string_view NOT_A_REGULAR_FILE = "not a regular file";
inline constexpr std::string_view LOADING = "Loading archive...";
inline constexpr std::string_view LOADED = "Loaded.";
inline constexpr std::string_view LOAD_FAILED = "Unable to load script ";
inline constexpr std::string_view LOAD_WARNING = "Warning: ";
// The compiler joins the two literals with nothing between them; the blank after "or" keeps the
// words apart.
inline constexpr std::string_view PLAY_UNAVAILABLE
    = "Playing scripts is not available in this build of ostrun yet: it cannot load script documents or "
      "start worker threads.";
inline constexpr std::string_view ITEM_NOT_FOUND = "Error: the script has no item with id ";
inline constexpr std::string_view LAUNCHING = "Launching ";
inline constexpr std::string_view LAUNCH_OF = " of ";
// Completes "started <n> of <m> threads" when the duration ends the run before every start.
inline constexpr std::string_view STARTED = "Started ";
// Already contains the word "threads", so THREADS is not added before it: "Started 2 of 5 threads
// before the run ended" takes its middle from LAUNCH_OF.
inline constexpr std::string_view STARTED_TAIL = " threads before the run ended";
inline constexpr std::string_view ASSERTIONS_FAILED = " assertion failure(s) in this run";
inline constexpr std::string_view ERRORS_IN_RUN = " error(s) in this run";
// "Error: <n> threads could not start: <the first one's reason>"
inline constexpr std::string_view START_FAILED_HEAD = "Error: ";
inline constexpr std::string_view START_FAILED_TAIL = " threads could not start: ";
inline constexpr std::string_view THREADS = " threads";
inline constexpr std::string_view ON_ITEM = " on item ";
inline constexpr std::string_view ON_ALL = "...";
inline constexpr std::string_view ALL_FINISHED = "All threads finished";
inline constexpr std::string_view DURATION_EXPIRED = "Set duration expired: halting all threads now";
// After the table, when workers would not end within their wait: "<n> threads ... <s> seconds".
inline constexpr std::string_view WORKERS_LEFT_HEAD = "Warning: ";
inline constexpr std::string_view WORKERS_LEFT_MIDDLE = " threads did not stop within ";
inline constexpr std::string_view WORKERS_LEFT_TAIL = " seconds and were left running";

inline constexpr std::string_view TABLE_TITLE = "============== Summary Statistics ======================";
// formatStatisticsTable pads this title by subtracting its length from the column width, which can
// be as small as MIN_NAME_WIDTH (16). A title longer than that would make the unsigned difference
// wrap.
inline constexpr std::string_view TABLE_URL = "Url";
inline constexpr std::string_view TABLE_COLUMNS = " Response Time \tResponses \tErrors\n";
// snprintf gets this through data(), so it must stay a whole, null-terminated literal. Its
// arguments are a double and two long long values, in that order. The average is rounded to no
// decimals and padded to five places: 99.6 prints as "  100" after the leading blank.
inline constexpr std::string_view TABLE_ROW_FORMAT = " %5.0f \t\t %lld \t\t %lld \t\n";

} // namespace ostrel::runner
