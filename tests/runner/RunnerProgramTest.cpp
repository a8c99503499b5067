// The ostrun program itself, started as a child process: what main adds to the run sequence is
// the process's exit code and its two streams.
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ostrel::runner {
namespace {

struct ProgramRun {
    int code = -1;
    std::string out, err;
};

std::filesystem::path ostrunProgram()
{
    // The test program lives in <build>/tests, the runner in <build>/runner.
    return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "runner" / "ostrun";
}

ProgramRun start(const std::vector<std::string>& arguments)
{
    test::TempDir dir;
    const std::string outPath = dir.file("out").string();
    const std::string errPath = dir.file("err").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string program = ostrunProgram().string();
    std::vector<char*> argv { const_cast<char*>(program.c_str()) };
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    ProgramRun run;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = test::readFileBytes(outPath);
    run.err = test::readFileBytes(errPath);
    return run;
}

TEST(RunnerProgram, ExitCodesAndStreams)
{
    ASSERT_TRUE(std::filesystem::exists(ostrunProgram())) << ostrunProgram();
    test::TempDir dir;
    const std::string script = dir.file("s.ox").string();
    test::writeFileBytes(script, "script");

    const ProgramRun usage = start({});
    EXPECT_EQ(usage.code, 1);
    EXPECT_NE(usage.out.find("Ostrel Command Line Runner Version "), std::string::npos);
    EXPECT_NE(usage.out.find("Usage: " + ostrunProgram().string() + " [options] <file>"), std::string::npos);
    EXPECT_EQ(usage.err, "");

    const ProgramRun badOption = start({ "-s", "soon", script });
    EXPECT_EQ(badOption.code, 1);
    EXPECT_EQ(badOption.err, "\nError: unable to parse stagger time from arg [soon]\n\n");

    // A file that is not a script: the load fails, the message says why and the exit is not 0.
    const ProgramRun play = start({ "-n", "2", script });
    EXPECT_NE(play.code, 0);
    EXPECT_NE(play.err.find("Unable to load script " + script + ": "), std::string::npos) << play.err;
    EXPECT_EQ(play.out.find("Launching"), std::string::npos) << play.out;
}

// Average time, responses and errors of the row that starts with the name, or -1s without one.
struct Row {
    double average = -1;
    int responses = -1;
    int errors = -1;
};
Row findRow(const std::string& out, const std::string& name)
{
    Row row;
    const auto at = out.find("\n" + name + " ");
    if (at == std::string::npos)
        return row;
    const std::string line = out.substr(at + 1 + name.size(), out.find('\n', at + 1) - at - 1 - name.size());
    std::istringstream(line) >> row.average >> row.responses >> row.errors;
    return row;
}

// The example of the README, played by two in-process workers three times each against httpbin:
// every request of the script has its row, with one response per play.
TEST(RunnerProgram, PlaysTheExampleScriptAndPrintsTheTable)
{
    const std::string example
        = (test::fixturesDir().parent_path().parent_path() / "examples" / "httpbin-smoke.ox").string();
    const std::string httpbin = "httpbin=127.0.0.1:" + std::to_string(test::HttpFixtureServer::httpbin().port());
    const ProgramRun run = start({ "-n", "2", "-i", "3", "-s", "0", "-D", httpbin, example });
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("Launching 2 threads...\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("All threads finished\n"), std::string::npos) << run.out;
    struct Case {
        std::string timeRow, errorRow;
    };
    for (const auto& c : { Case { "${httpbin}/get (3)", "${httpbin}/get (3)" },
             Case { "[form] ${httpbin}/post (4)", "${httpbin}/post (4)" },
             Case { "${httpbin}/anything (7)", "${httpbin}/anything (7)" } }) {
        SCOPED_TRACE(c.timeRow);
        const Row times = findRow(run.out, c.timeRow);
        EXPECT_GE(times.average, 0) << run.out;
        EXPECT_EQ(times.responses, 6) << run.out;
        const Row errors = findRow(run.out, c.errorRow);
        EXPECT_EQ(std::max(errors.errors, 0), 0) << run.out; // httpbin answers every request
    }
    EXPECT_EQ(run.out.find("Response status="), std::string::npos) << "only verbose runs list responses";
}

// With -v every response a worker plays is one console line: status, URL and elapsed time.
TEST(RunnerProgram, VerboseRunsPrintEveryResponse)
{
    const std::string example
        = (test::fixturesDir().parent_path().parent_path() / "examples" / "httpbin-smoke.ox").string();
    const std::string base = "127.0.0.1:" + std::to_string(test::HttpFixtureServer::httpbin().port());
    const ProgramRun run = start({ "-v", "-i", "2", "-D", "httpbin=" + base, example });
    EXPECT_EQ(run.code, 0) << run.err;
    std::map<std::string, int> lines;
    const std::regex line(R"(Response status=(\d+) url=http://([^ ]+) elapsed=(\d+) ms)");
    std::istringstream out(run.out);
    for (std::string text; std::getline(out, text);) {
        std::smatch match;
        if (!std::regex_match(text, match, line))
            continue;
        EXPECT_EQ(match[1], "200") << text;
        const std::string path = match[2].str().substr(base.size());
        ++lines[path.substr(0, path.find('?'))];
    }
    EXPECT_EQ(lines["/get"], 2) << run.out;
    EXPECT_EQ(lines["/post"], 2) << run.out;
    EXPECT_EQ(lines["/anything"], 2) << run.out;
}

} // namespace
} // namespace ostrel::runner
