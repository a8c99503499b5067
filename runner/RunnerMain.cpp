#include "runner/RunnerMain.h"

#include "app/items/schedule/ScheduleCommand.h"
#include "core/model/Statistics.h"
#include "base/Text.h"
#include "core/model/Version.h"
#include "platform/screen/WindowlessFonts.h"
#include "platform/scripthost/JsEngine.h"
#include "runner/RunnerOptions.h"
#include "runner/RunnerTexts.h"
#include "runner/StatisticsTable.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <ostream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel::runner {

namespace {

using namespace std::chrono_literals;

constexpr auto FIRST_POLL_DELAY = 300ms;
constexpr auto POLL_INTERVAL = 1000ms;
// How long halted workers may take to end before the table is printed without them; they end
// as soon as their current request has its answer, which is counted.
constexpr auto STOP_GRACE = 3000ms;
// How long workers that would not stop within the grace get to end once told to abandon their
// work: a stuck exchange is cut off within a second, a stuck page's script at once.
constexpr auto TERMINATE_GRACE = 5000ms;
// How long the end of a run waits for worker threads that are still ending.
constexpr auto WORKER_END_WAIT = std::chrono::seconds(30);

void writeError(RunnerConsole& console, std::string_view message)
{
    console.err << "\n" << message << "\n\n";
    console.err.flush();
}

// Why the script cannot be read, or nothing. Opened without blocking and looked at before any
// read: a FIFO or a device given as the script would otherwise hold the runner for ever.
std::optional<std::string> unreadableReason(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::strerror(errno);
    struct stat status { };
    const int statResult = ::fstat(fd, &status);
    const int error = errno;
    ::close(fd);
    if (statResult != 0)
        return std::strerror(error);
    if (!S_ISREG(status.st_mode))
        return std::string(NOT_A_REGULAR_FILE);
    return std::nullopt;
}

// Polls until the workers stop or the duration (negative: none) has passed; true when they stopped.
// The duration runs on the clock from the launch: the pauses end at its end, not a whole poll
// later, and the time each poll takes does not add up over a long run.
bool waitForWorkers(RunDriver& driver, const RunnerOptions& options, RunnerConsole& console,
    std::chrono::steady_clock::time_point launched)
{
    const auto deadline = launched + std::chrono::seconds(std::max(options.durationSeconds, 0));
    // The pause before the next poll: the usual one, cut short by the end of the duration; none
    // once the duration has passed.
    const auto pause = [&](std::chrono::milliseconds usual) -> std::optional<std::chrono::milliseconds> {
        if (options.durationSeconds < 0)
            return usual;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - console.now());
        if (left <= std::chrono::milliseconds(0))
            return std::nullopt;
        return std::min(usual, left);
    };
    for (auto next = pause(FIRST_POLL_DELAY); next; next = pause(POLL_INTERVAL)) {
        console.sleep(*next);
        if (driver.allStopped())
            return true;
    }
    return driver.allStopped();
}

// Worker k starts k x stagger seconds after launch; the run is halted once the duration has
// passed, so a worker due later never starts.
// The Qt application objects a script may need in a program without windows, made only for the
// scripts that need them (each costs a start tens of milliseconds and megabytes).
struct WindowlessApplication {
    std::unique_ptr<screen::WindowlessFonts> fonts;
    std::unique_ptr<scripthost::ScriptApplication> scripts;
};

int startableThreads(const RunnerOptions& options)
{
    if (options.durationSeconds < 0 || options.staggerSeconds <= 0)
        return options.threads;
    return std::min(options.threads, options.durationSeconds / options.staggerSeconds + 1);
}

// `windowless` takes the application objects the script needs (to label pictures, to run
// scripts); the caller keeps them until the driver is gone.
int play(RunDriver& driver, const RunnerOptions& options, RunnerConsole& console, WindowlessApplication& windowless)
{
    console.out << "\n" << LOADING;
    console.out.flush();
    if (const auto failure = driver.load(options.scriptFile)) {
        writeError(console, std::string(LOAD_FAILED) + options.scriptFile + ": " + toUtf8(*failure));
        return EXIT_FAILED;
    }
    console.out << LOADED << "\n";
    for (const std::wstring& warning : driver.takeLoadWarnings())
        writeError(console, std::string(LOAD_WARNING) + toUtf8(warning));
    if (options.itemId != 0 && !driver.hasItem(options.itemId)) {
        // Playing nothing would look like a clean run to whoever reads only the exit code.
        writeError(console, std::string(ITEM_NOT_FOUND) + std::to_string(options.itemId) + ": " + options.scriptFile);
        return EXIT_FAILED;
    }
    for (const auto& [name, value] : options.variables)
        driver.defineVariable(fromUtf8(name), fromUtf8(value));
    // Made here, on the main thread and before any worker, only for a script that needs it: it
    // costs every start (a worker process's too) tens of milliseconds and megabytes.
    if (driver.drawsLabels())
        windowless.fonts = screen::WindowlessFonts::start();
    // Scripts run in any application object: the fonts' does, when there is one.
    if (driver.hostsScripts())
        windowless.scripts = scripthost::ScriptApplication::start();

    const int startable = startableThreads(options);
    console.out << "\n" << LAUNCHING;
    if (startable < options.threads)
        console.out << startable << LAUNCH_OF;
    console.out << options.threads << THREADS;
    if (options.itemId != 0)
        console.out << ON_ITEM << options.itemId << "\n";
    else
        console.out << ON_ALL << "\n";
    // The workers may play for long before anything else is written: whoever reads the output
    // through a pipe (a job's log) sees the run has started.
    console.out.flush();
    if (options.collate)
        driver.getStatistics().setCoalesceByName(true);

    ThreadLaunch launch;
    launch.engine = fromUtf8(options.engine);
    launch.count = options.threads;
    launch.batchSize = 1;
    launch.batchIntervalSeconds = options.staggerSeconds;
    launch.iterations = options.iterations;
    launch.verbose = options.verbose;
    launch.itemId = options.itemId != 0 ? options.itemId : driver.getRootScriptId();
    if (options.resultsHostPort)
        launch.resultsHostPort = fromUtf8(*options.resultsHostPort);
    launch.numberThreads = options.threads > 1;
    const auto launched = console.now();
    driver.createThreads(launch);

    if (waitForWorkers(driver, options, console, launched)) {
        console.out << ALL_FINISHED << "\n";
    } else {
        // The workers still print their lines: ours go out in one write, so none lands inside them.
        std::string halted = std::string(DURATION_EXPIRED) + "\n";
        if (startable < options.threads)
            halted += std::string(STARTED) + std::to_string(startable) + std::string(LAUNCH_OF)
                + std::to_string(options.threads) + std::string(STARTED_TAIL) + "\n";
        console.out << halted;
        console.out.flush();
        driver.stopAll();
        // Until the halted workers have ended, not a fixed pause: the table then holds every
        // response they timed, and the run ends as soon as they have.
        if (driver.joinWorkers(STOP_GRACE) > 0) {
            // An answer that never comes, a page that never lets go: the duration ends them.
            driver.terminateAll();
            static_cast<void>(driver.joinWorkers(TERMINATE_GRACE));
        }
    }
    console.out << formatStatisticsTable(driver.getStatistics());
    // A run with errors (a request the server failed or that could not be sent, a failed
    // assertion: the table's "Errors") did not do what the script says: a job that runs it must
    // not take it for a good run. Counted as the table counts them, not as failed requests: an
    // assertion's failure is one of them.
    const long errors = countErrors(driver.getStatistics());
    if (errors > 0)
        console.out << "\n" << errors << ERRORS_IN_RUN << "\n";
    const int failures = driver.countFailedAssertions();
    if (failures > 0)
        console.out << "\n" << failures << ASSERTIONS_FAILED << "\n";
    // A worker whose copy of the script would not load played nothing: its empty rows are no
    // good run either.
    const int notStarted = driver.countStartFailures();
    if (notStarted > 0)
        writeError(console,
            std::string(START_FAILED_HEAD) + std::to_string(notStarted) + std::string(START_FAILED_TAIL)
                + toUtf8(driver.firstStartFailure()));
    console.out.flush();
    // Workers left running had work the run gave up on: whatever the table says, not a good run.
    const std::size_t running = driver.joinWorkers(WORKER_END_WAIT);
    if (running > 0) {
        console.err << WORKERS_LEFT_HEAD << running << WORKERS_LEFT_MIDDLE << WORKER_END_WAIT.count()
                    << WORKERS_LEFT_TAIL << "\n";
        console.err.flush();
    }
    // A worker that gave up on its results listener said so; what it played was never reported.
    const int resultsLost = driver.countResultsLost();
    return failures > 0 || errors > 0 || notStarted > 0 || running > 0 || resultsLost > 0 ? EXIT_PLAY_FAILED : EXIT_OK;
}

} // namespace

std::string withNewlines(std::string_view text)
{
    std::string lines;
    lines.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            lines += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i; // "\r\n"
        } else if (text[i] == '\n') {
            lines += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\r')
                ++i; // "\n\r"
        } else {
            lines += text[i];
        }
    }
    return lines;
}

std::string usageText(const std::vector<std::string>& arguments)
{
    std::string text = std::string(USAGE_HEAD) + (arguments.empty() ? std::string(DEFAULT_PROGRAM) : arguments[0])
        + std::string(USAGE_TAIL) + "\n\n" + std::string(USAGE_OPTIONS_ARE) + "\n\n";
    for (const std::string_view line : USAGE_OPTIONS)
        text += std::string(line) + "\n";
    text += "\n" + std::string(USAGE_ITERATIONS_NOTE) + "\n";
    text += "\n" + std::string(USAGE_EXIT_CODES_ARE) + "\n\n";
    for (const std::string_view line : USAGE_EXIT_CODES)
        text += std::string(line) + "\n";
    return text + "\n";
}

int ostrunMain(const std::vector<std::string>& arguments, RunnerConsole& console, const RunDriverFactory& makeDriver)
{
    // Taken first, so that the file is gone however the run ends.
    schedule::NamedValues inherited;
    std::optional<std::string> inheritedError;
    try {
        inherited = schedule::takeInheritedVariables();
    } catch (const std::exception& e) {
        inheritedError = e.what();
    }
    // Declared before the driver: it goes after the document and its workers.
    WindowlessApplication windowless;
    std::unique_ptr<RunDriver> driver;
    try {
        driver = makeDriver();
    } catch (...) {
        console.err << FATAL_INIT << "\n";
        console.err.flush();
        return EXIT_FAILED;
    }
    console.out << "\n" << BANNER << VERSION_TEXT << "\n";
    if (arguments.size() < 2) {
        console.out << "\n" << usageText(arguments);
        return EXIT_FAILED;
    }
    const ParsedOptions parsed = parseRunnerOptions(arguments);
    if (!parsed.options) {
        // Without a message the command line names no script file: the usage alone, as for
        // a command line without arguments.
        if (parsed.error.empty())
            console.out << "\n";
        else
            writeError(console, parsed.error);
        console.out << usageText(arguments);
        return EXIT_FAILED;
    }
    RunnerOptions options = *parsed.options;
    if (inheritedError) {
        writeError(console, *inheritedError);
        return EXIT_FAILED;
    }
    // What a schedule item's run now handed over comes first: a -D of the command line wins.
    options.variables.insert(options.variables.begin(), inherited.begin(), inherited.end());
    if (const auto reason = unreadableReason(options.scriptFile)) {
        console.err << OPEN_FAILED_HEAD << options.scriptFile << OPEN_FAILED_TAIL << ": " << *reason << "\n";
        return EXIT_FAILED;
    }
    if (!driver) {
        writeError(console, PLAY_UNAVAILABLE);
        return EXIT_FAILED;
    }
    const int code = play(*driver, options, console, windowless);
    driver.reset(); // the document goes before the process ends
    return code;
}

} // namespace ostrel::runner
