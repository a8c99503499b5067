// Script host items played by the ostrun program: the runner makes the application object their
// scripts need, in one worker and in several, and the value a script sets reaches the request
// after it; a script that never ends is stopped at its item's time-out.
#include "base/Text.h"
#include "runner/RunnerMain.h"
#include "tests/runner/RunnerProcess.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/ScriptHostScript.h"
#include "tests/support/TestLabels.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TestTiming.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

namespace ostrel::runner {
namespace {

OSTREL_TEST_LABEL(RunnerScriptHost, e2e);

TEST(RunnerScriptHost, AScriptHostItemSetsAVariableTheNextRequestSends)
{
    test::TempDir folder;
    const std::filesystem::path script = folder.file("hosted.ox");
    test::writeScriptHostScript(script);
    const std::string site = "site=127.0.0.1:" + std::to_string(test::HttpFixtureServer::httpbin().port());
    for (const char* threads : { "1", "3" }) {
        SCOPED_TRACE(std::string(threads) + " thread(s)");
        const ProgramRun run = start({ "-n", threads, "-i", "2", "-s", "0", "-D", site, script.string() });
        EXPECT_EQ(run.code, EXIT_OK) << run.out << run.err;
        EXPECT_EQ(run.err.find("QJSEngine"), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find("error"), std::string::npos) << run.out;
    }
}

// A script that loops for ever is stopped when its item's time-out passes: the run ends soon after,
// the item's failure line names the time-out, and the run counts it as an error.
TEST(RunnerScriptHost, ALoopingScriptEndsAtItsItemsTimeout)
{
    test::TempDir folder;
    const std::filesystem::path script = folder.file("looping.ox");
    test::writeLoopingScriptHostScript(script, 2);
    const std::string site = "site=127.0.0.1:" + std::to_string(test::HttpFixtureServer::httpbin().port());
    const ProgramRun run = start({ "-n", "1", "-i", "1", "-s", "0", "-D", site, script.string() });
    EXPECT_NE(run.code, EXIT_OK) << run.out << run.err;
    EXPECT_LT(run.elapsedMs, 15000) << run.out << run.err;
    EXPECT_NE(run.out.find("timed out after 2 s"), std::string::npos) << run.out << run.err;
    EXPECT_NE(run.out.find("Looper ("), std::string::npos) << run.out << run.err;
    // Play went on after the item: the request after it was sent.
    EXPECT_NE(run.out.find("/anything"), std::string::npos) << run.out << run.err;
}

// Every shape of a script that never ends, its source's own statements included, and a loop of
// calls into the program (navigations, variables) too, is stopped at its item's time-out, and by
// the end of the run's duration (-d) when the item has none: the run ends soon after either.
TEST(RunnerScriptHost, EveryLoopingScriptEndsAtItsTimeoutAndAtTheRunsDuration)
{
    test::TempDir folder;
    const std::string site = "127.0.0.1:" + std::to_string(test::HttpFixtureServer::httpbin().port());
    const std::wstring calls = L"browser.navigate('http://${site}/anything'); ostrel.setVariable('n', 'x');";
    for (const test::LoopingSource& shape : test::LOOPING_SOURCES) {
        const std::filesystem::path script = folder.file("looping.ox");
        for (const bool timeout : { true, false }) {
            SCOPED_TRACE(std::string(shape.name) + (timeout ? ", item's time-out of 2 s" : ", -d 3"));
            test::writeHostedSourceScript(script, test::withCalls(shape.source, calls), timeout ? 2 : 0);
            std::vector<std::string> arguments { "-n", "1", "-i", "1", "-s", "0", "-D", "site=" + site };
            if (!timeout)
                arguments.insert(arguments.end(), { "-d", "3" });
            arguments.push_back(script.string());
            const ProgramRun run = start(arguments);
            std::cout << "[ figure ] " << shape.name << (timeout ? " (time-out): " : " (-d): ") << run.elapsedMs
                      << " ms" << std::endl;
            if (timeout) {
                // The time-out holds within about a second (the program's start aside).
                EXPECT_LT(run.elapsedMs, 6000) << run.out << run.err;
                EXPECT_NE(run.out.find("timed out after 2 s"), std::string::npos) << run.out << run.err;
                EXPECT_NE(run.out.find("/anything"), std::string::npos) << run.out << run.err;
            } else {
                EXPECT_NE(run.out.find("Set duration expired"), std::string::npos) << run.out << run.err;
                // The session's stop ends the script within about a second of the duration: it
                // does not wait for the users to be terminated after their grace.
                EXPECT_LT(run.elapsedMs, std::min(4500 * test::TIME_SCALE, 9000)) << run.out << run.err;
            }
        }
    }
}

} // namespace
} // namespace ostrel::runner
