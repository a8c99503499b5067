#include "runner/RunnerMain.h"
#include "core/model/Statistics.h"
#include "base/Text.h"
#include "core/model/Version.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <streambuf>

#include <sys/stat.h>

namespace ostrel::runner {
namespace {

using namespace std::chrono_literals;

const std::string BANNER = std::string("\nOstrel Command Line Runner Version ") + VERSION_TEXT + "\n";
const std::string TABLE_HEAD = "\n============== Summary Statistics ======================\n\nUrl"
    + std::string(15, ' ') + " Response Time \tResponses \tErrors\n" + std::string(82, '-') + "\n";
const std::string PAGE_ROW = "127.0.0.1/page (4)    20 \t\t 1 \t\t 0 \t\n";

// What a run did: exit code, output, the driver calls in order, the pauses and the launch.
struct RunRecord {
    int code = -1;
    std::string out, err;
    std::vector<std::string> calls;
    std::vector<std::chrono::milliseconds> sleeps;
    std::optional<ThreadLaunch> launched;
    bool collated = false;
    std::vector<std::chrono::milliseconds> joinWaits; // how long the runner let the workers end, each time
};

// Plays nothing: records what the runner asks and reports its workers stopped after a number
// of polls; its one worker reports one response.
struct FakeDriver : RunDriver {
    RunRecord& run;
    std::optional<std::wstring> loadFailure;
    int pollsUntilStopped = 0; // negative: never
    std::size_t leftRunning = 0; // workers that do not end within the join's wait
    std::size_t stuckUntilTerminated = 0; // workers that end only once told to abandon their work
    bool terminated = false;
    int failedAssertions = 0;
    int startFailures = 0;
    Statistics statistics;

    explicit FakeDriver(RunRecord& r)
        : run(r)
    {
    }
    ~FakeDriver() override { run.calls.push_back("destroyed"); }
    std::optional<std::wstring> load(const std::filesystem::path& script) override
    {
        run.calls.push_back("load " + script.filename().string());
        return loadFailure;
    }
    void defineVariable(const std::wstring& name, const std::wstring& value) override
    {
        run.calls.push_back("define " + toUtf8(name) + "=" + toUtf8(value));
    }
    long getRootScriptId() override { return 1; }
    bool hasItem(long id) override { return id == 1 || id == 9; }
    int countFailedAssertions() override { return failedAssertions; }
    int countStartFailures() override { return startFailures; }
    std::wstring firstStartFailure() override { return startFailures > 0 ? L"Archive is corrupt" : L""; }
    Statistics& getStatistics() override { return statistics; }
    void createThreads(const ThreadLaunch& launch) override
    {
        run.calls.push_back("createThreads");
        run.launched = launch;
        statistics.report(L"127.0.0.1/page", 4, L"Response Time", 20.0);
        run.collated = statistics.getObjectNames().front() == L"127.0.0.1/page";
    }
    bool allStopped() override { return pollsUntilStopped == 0 || (pollsUntilStopped > 0 && --pollsUntilStopped == 0); }
    void stopAll() override { run.calls.push_back("stopAll"); }
    void terminateAll() override
    {
        run.calls.push_back("terminateAll");
        terminated = true;
    }
    std::size_t joinWorkers(std::chrono::milliseconds wait) override
    {
        run.joinWaits.push_back(wait);
        return std::max(leftRunning, terminated ? 0 : stuckUntilTerminated);
    }
};

enum class Driver { Available, Unavailable, FailsToStart };

RunRecord runner(const std::vector<std::string>& arguments, const std::function<void(FakeDriver&)>& configure = {},
    Driver kind = Driver::Available)
{
    RunRecord result;
    std::ostringstream out, err;
    // The clock moves by the pauses alone: a run takes no time of its own.
    auto clock = std::chrono::steady_clock::time_point();
    RunnerConsole console { out, err,
        [&](std::chrono::milliseconds pause) {
            result.sleeps.push_back(pause);
            clock += pause;
        },
        [&] { return clock; } };
    result.code = ostrunMain(arguments, console, [&]() -> std::unique_ptr<RunDriver> {
        if (kind == Driver::FailsToStart)
            throw std::runtime_error("no settings");
        if (kind == Driver::Unavailable)
            return nullptr;
        auto driver = std::make_unique<FakeDriver>(result);
        if (configure)
            configure(*driver);
        return driver;
    });
    result.out = out.str();
    result.err = err.str();
    return result;
}

class RunnerMain : public ::testing::Test {
protected:
    void SetUp() override { test::writeFileBytes(script, "script"); }
    test::TempDir dir;
    const std::string script = dir.file("two pages.ox").string();
};

TEST_F(RunnerMain, UsageAndOptionErrorsExitWithOne)
{
    const std::string fifo = dir.file("script.fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string usage = "Usage: ostrun [options] <file>\n\nOptions are: \n\n -n <number of threads>\n"
                              " -s <stagger time between threads>\n"
                              " -d <duration to run for in seconds (all threads terminated after this time)>\n"
                              " -i <iterations to perform (per thread)>\n"
                              " -r <script id>: parent of items within the script to run (default is all)>\n"
                              " -D <name>=<value> : defines or sets a variable with this name and value\n"
                              " -c : causes report to collate statistics for identical Urls together\n"
                              " -e <MSHTML|Raw>: specify the browser engine to use\n"
                              " -p <port>: port to send results back to (advanced)\n"
                              " -v : causes verbose logging of responses (extremely verbose)\n\n"
                              "Without -i, or with -i -1, each thread plays the script over and over without "
                              "end: give -i or -d to end the run.\n\n"
                              "Exit codes are: \n\n"
                              " 0 : the script played, no request failed and no assertion failed\n"
                              " 1 : the script could not be played (options, file, script or item id)\n"
                              " 2 : the script played and at least one request or assertion failed\n\n";
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string out, err;
    };
    const Case cases[] = {
        { "no file", { "ostrun" }, BANNER + "\n" + usage, "" },
        { "no arguments at all", {}, BANNER + "\n" + usage, "" },
        { "option error", { "ostrun", "-e", "mshtml", script }, BANNER + usage,
            "\nError: unknown browser engine type specified [mshtml]\n\n" },
        { "value missing", { "ostrun", "-n", script }, BANNER + usage,
            "\nError: -n option requires number of threads\n\n" },
        { "help asked for", { "ostrun", "-h" }, BANNER + usage, "\nError: unknown option [-h]\n\n" },
        { "options but no file", { "ostrun", "-n", "2", "-c" }, BANNER + "\n" + usage, "" },
        { "unreadable file", { "ostrun", "-n", "2", "/nonexistent/x.ox" }, BANNER,
            "Unable to open file /nonexistent/x.ox for reading: No such file or directory\n" },
        // Nobody writes to the FIFO: opening it for reading as a file would wait for ever.
        { "FIFO", { "ostrun", fifo }, BANNER, "Unable to open file " + fifo + " for reading: not a regular file\n" },
        { "folder", { "ostrun", dir.path().string() }, BANNER,
            "Unable to open file " + dir.path().string() + " for reading: not a regular file\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RunRecord run = runner(c.arguments);
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.calls, (std::vector<std::string> { "destroyed" })); // nothing was loaded or launched
    }
}

TEST_F(RunnerMain, StartFailureAndMissingPlayerExitWithOne)
{
    const RunRecord failed = runner({ "ostrun", script }, {}, Driver::FailsToStart);
    EXPECT_EQ(failed.code, 1);
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err, "Fatal Error: MFC initialization failed\n");

    const RunRecord unavailable = runner({ "ostrun", script }, {}, Driver::Unavailable);
    EXPECT_EQ(unavailable.code, 1);
    EXPECT_EQ(unavailable.out, BANNER);
    EXPECT_NE(unavailable.err.find("not available"), std::string::npos) << unavailable.err;
}

TEST_F(RunnerMain, RunLoadsDefinesLaunchesWaitsAndPrintsTheTable)
{
    const RunRecord run
        = runner({ "ostrun", "-n", "3", "-s", "2", "-i", "4", "-D", "B=2", "-D", "A=1", "-v", "-p", "16452", script },
            [](FakeDriver& driver) { driver.pollsUntilStopped = 3; });
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out,
        BANNER + "\nLoading archive...Loaded.\n\nLaunching 3 threads...\nAll threads finished\n" + TABLE_HEAD
            + PAGE_ROW);
    EXPECT_EQ(run.calls,
        (std::vector<std::string> { "load two pages.ox", "define B=2", "define A=1", "createThreads", "destroyed" }));
    EXPECT_EQ(run.sleeps, (std::vector<std::chrono::milliseconds> { 300ms, 1000ms, 1000ms }));
    ASSERT_TRUE(run.launched);
    EXPECT_EQ(run.launched->engine, L"Raw");
    EXPECT_EQ(run.launched->count, 3);
    EXPECT_EQ(run.launched->batchSize, 1);
    EXPECT_EQ(run.launched->batchIntervalSeconds, 2);
    EXPECT_EQ(run.launched->iterations, 4);
    EXPECT_TRUE(run.launched->verbose);
    EXPECT_EQ(run.launched->itemId, 1); // the root script
    EXPECT_EQ(run.launched->resultsHostPort, L"16452");
    EXPECT_TRUE(run.launched->numberThreads);
    EXPECT_FALSE(run.collated);
}

TEST_F(RunnerMain, DurationHaltsWorkersThatDoNotStop)
{
    struct Case {
        const char* duration;
        std::vector<std::chrono::milliseconds> sleeps;
    };
    const Case cases[] = {
        { "0", {} }, // the duration is over at the launch
        { "2", { 300ms, 1000ms, 700ms } }, // polls a second apart, the last cut short by the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.duration);
        const RunRecord run = runner({ "ostrun", "-d", c.duration, "-r", "9", "-c", script },
            [](FakeDriver& driver) { driver.pollsUntilStopped = -1; });
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(run.out,
            BANNER + "\nLoading archive...Loaded.\n\nLaunching 1 threads on item 9\n"
                + "Set duration expired: halting all threads now\n"
                + "\n============== Summary Statistics ======================\n\nUrl" + std::string(13, ' ')
                + " Response Time \tResponses \tErrors\n" + std::string(82, '-') + "\n"
                + "127.0.0.1/page      20 \t\t 1 \t\t 0 \t\n");
        EXPECT_EQ(
            run.calls, (std::vector<std::string> { "load two pages.ox", "createThreads", "stopAll", "destroyed" }));
        EXPECT_EQ(run.sleeps, c.sleeps);
        // The halted workers end within a grace (the table waits for what they still count),
        // then the run's end joins any left.
        EXPECT_EQ(run.joinWaits, (std::vector<std::chrono::milliseconds> { 3s, 30s }));
        ASSERT_TRUE(run.launched);
        EXPECT_EQ(run.launched->itemId, 9);
        EXPECT_FALSE(run.launched->numberThreads); // one worker numbers nothing
        EXPECT_TRUE(run.collated);
    }
}

// Workers still busy when the grace after the duration is over (an answer that never comes, a
// page that never lets go) are told to abandon their work, and get a grace of their own.
TEST_F(RunnerMain, DurationTerminatesWorkersThatDoNotStopWithinTheGrace)
{
    const RunRecord run = runner({ "ostrun", "-d", "0", script }, [](FakeDriver& driver) {
        driver.pollsUntilStopped = -1;
        driver.stuckUntilTerminated = 1;
    });
    EXPECT_EQ(run.calls,
        (std::vector<std::string> { "load two pages.ox", "createThreads", "stopAll", "terminateAll", "destroyed" }));
    EXPECT_EQ(run.joinWaits, (std::vector<std::chrono::milliseconds> { 3s, 5s, 30s }));
    EXPECT_EQ(run.err, "");
}

// The run ends by joining the workers within a wait; those that would not end are named on the
// error stream after the table, and the run, which had to abandon their work, does not count as a
// good one.
TEST_F(RunnerMain, WorkersThatDoNotEndInTheirWaitAreReported)
{
    for (const std::size_t left : { std::size_t { 0 }, std::size_t { 2 } }) {
        SCOPED_TRACE(left);
        const RunRecord run = runner({ "ostrun", script }, [left](FakeDriver& driver) { driver.leftRunning = left; });
        EXPECT_EQ(run.code, left == 0 ? EXIT_OK : EXIT_PLAY_FAILED);
        EXPECT_EQ(run.joinWaits, (std::vector<std::chrono::milliseconds> { 30s }));
        EXPECT_EQ(
            run.err, left == 0 ? "" : "Warning: 2 threads did not stop within 30 seconds and were left running\n");
        EXPECT_NE(run.out.find("127.0.0.1/page"), std::string::npos);
    }
}

// A script that does not load must not pass for a run: a CI caller would see success.
TEST_F(RunnerMain, LoadFailureExitsWithOneBeforeLaunching)
{
    const RunRecord run
        = runner({ "ostrun", script }, [](FakeDriver& driver) { driver.loadFailure = L"not a script"; });
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, BANNER + "\nLoading archive...");
    EXPECT_EQ(run.err, "\nUnable to load script " + script + ": not a script\n\n");
    EXPECT_EQ(run.calls, (std::vector<std::string> { "load two pages.ox", "destroyed" }));
}

TEST(RunnerConsoleText, EveryLineEndBecomesANewline)
{
    struct Case {
        std::string_view text, lines;
    };
    const Case cases[] = {
        { "Assertion failed:\n\r\n\r Condition: x\n\r", "Assertion failed:\n\n Condition: x\n" },
        { "Terminating.\r\n", "Terminating.\n" },
        { "a\r\n\r\nb", "a\n\nb" },
        { "progress\rdone", "progress\ndone" },
        { "plain\n", "plain\n" },
        { "", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(withNewlines(c.text), c.lines);
    }
}

// CI reads the exit code: a run whose assertions failed, or that played nothing because the item
// named by -r is not in the script, must not end like a clean run.
TEST_F(RunnerMain, FailedAssertionsAndUnknownItemsEndWithTheirOwnCodes)
{
    const RunRecord failed = runner({ "ostrun", script }, [](FakeDriver& driver) { driver.failedAssertions = 3; });
    EXPECT_EQ(failed.code, EXIT_PLAY_FAILED);
    EXPECT_NE(EXIT_PLAY_FAILED, EXIT_FAILED);
    EXPECT_TRUE(failed.out.ends_with(PAGE_ROW + "\n3 assertion failure(s) in this run\n")) << failed.out;

    // Workers whose copy of the script would not load played nothing: an empty table is no good run.
    const RunRecord notStarted = runner({ "ostrun", script }, [](FakeDriver& driver) { driver.startFailures = 2; });
    EXPECT_EQ(notStarted.code, EXIT_PLAY_FAILED);
    EXPECT_EQ(notStarted.err, "\nError: 2 threads could not start: Archive is corrupt\n\n");

    const RunRecord unknown = runner({ "ostrun", "-r", "7", script });
    EXPECT_EQ(unknown.code, EXIT_FAILED);
    EXPECT_EQ(unknown.err, "\nError: the script has no item with id 7: " + script + "\n\n");
    EXPECT_EQ(unknown.out, BANNER + "\nLoading archive...Loaded.\n");
    EXPECT_EQ(unknown.calls, (std::vector<std::string> { "load two pages.ox", "destroyed" }));
}

// Workers print their lines from their own threads, each in one write to standard output:
// what the runner says while they still run goes out the same way, or a worker's line could
// land inside it (a response glued to the end of "Set duration expired...").
TEST_F(RunnerMain, WhatItSaysWhileWorkersRunGoesOutInOneWrite)
{
    // Keeps each write the stream makes apart.
    struct Writes : std::streambuf {
        std::vector<std::string> chunks;
        std::streamsize xsputn(const char* text, std::streamsize count) override
        {
            chunks.emplace_back(text, static_cast<std::size_t>(count));
            return count;
        }
        int_type overflow(int_type c) override
        {
            if (!traits_type::eq_int_type(c, traits_type::eof()))
                chunks.emplace_back(1, traits_type::to_char_type(c));
            return traits_type::not_eof(c);
        }
    } writes;
    std::ostream out(&writes);
    std::ostringstream err;
    auto clock = std::chrono::steady_clock::time_point();
    RunnerConsole console { out, err, [&](std::chrono::milliseconds pause) { clock += pause; }, [&] { return clock; } };
    RunRecord record;
    const int code = ostrunMain({ "ostrun", "-n", "5", "-s", "3", "-d", "0", script }, console, [&] {
        auto driver = std::make_unique<FakeDriver>(record);
        driver->pollsUntilStopped = -1;
        return driver;
    });
    EXPECT_EQ(code, 0);
    const std::string halted
        = "Set duration expired: halting all threads now\nStarted 1 of 5 threads before the run ended\n";
    EXPECT_NE(std::find(writes.chunks.begin(), writes.chunks.end(), halted), writes.chunks.end())
        << "not one write: " << testing::PrintToString(writes.chunks);
}

// Worker k starts k x stagger seconds after launch: the ones due after the duration never start.
TEST_F(RunnerMain, SaysHowManyThreadsCanStartBeforeTheDurationEnds)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string launch, started;
    };
    const Case cases[] = {
        { { "-n", "50", "-s", "1", "-d", "10" }, "Launching 11 of 50 threads...\n",
            "Started 11 of 50 threads before the run ended\n" },
        { { "-n", "5", "-s", "3", "-d", "0" }, "Launching 1 of 5 threads...\n",
            "Started 1 of 5 threads before the run ended\n" },
        { { "-n", "5", "-s", "2", "-d", "8" }, "Launching 5 threads...\n", "" }, // the last starts at 8 s
        { { "-n", "5", "-s", "0", "-d", "1" }, "Launching 5 threads...\n", "" },
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments { "ostrun" };
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        arguments.push_back(script);
        SCOPED_TRACE(c.launch);
        const RunRecord run = runner(arguments, [](FakeDriver& driver) { driver.pollsUntilStopped = -1; });
        EXPECT_NE(run.out.find("Loaded.\n\n" + c.launch), std::string::npos) << run.out;
        EXPECT_NE(
            run.out.find("Set duration expired: halting all threads now\n" + c.started + "\n====="), std::string::npos)
            << run.out;
        ASSERT_TRUE(run.launched);
        EXPECT_EQ(run.launched->count, std::stoi(c.arguments[1])); // every worker is still created
    }
}

} // namespace
} // namespace ostrel::runner
