// The ostrun program against answers and pages that never let a session go: a server that
// accepts and never answers, a page whose script never ends, pages that show message boxes
// without end. The duration ends every session, every request played has its row, and a run
// that had to abandon work says so by its exit code. An item's time-out ends its request when it
// is due, not when the answer is complete.
#include "app/items/http/Request.h"
#include "app/shell/DocumentFile.h"
#include "app/shell/OstrelDoc.h"
#include "core/engine/Script.h"
#include "core/engine/Step.h"
#include "base/Text.h"
#include "runner/RunnerMain.h"
#include "tests/runner/RunnerProcess.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/TestLabels.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TestTiming.h"

#include <gtest/gtest.h>

#include <iostream>
#include <regex>

namespace ostrel::runner {
namespace {

struct StuckCase {
    const char* what;
    const char* engine; // -e
    std::wstring path;
    int timeoutSeconds; // the item's; 0: none
    std::vector<std::string> options; // besides -e, -i 1 and the host
    int expectedCode;
    long maxElapsedMs;
    long minElapsedMs;
    long maxItemMs = 0; // the failed item's own elapsed time, on its console line; 0: not looked at
};

// Plays one request of the stuck server's in ostrun and checks how the run ends.
void playStuck(const StuckCase& c)
{
    SCOPED_TRACE(c.what);
    static test::HttpFixtureServer server(test::fixturesDir() / "servers" / "stuck_answers.py", {});
    test::TempDir home;
    COstrelDoc document;
    auto* step = static_cast<Step*>(document.getScript()->addItem(std::make_unique<Step>(&document, L"stuck")));
    auto& request = static_cast<Request&>(*step->addItem(std::make_unique<Request>(&document)));
    request.setHost(L"${stuck}");
    request.setPath(c.path);
    request.setTimeoutEnabled(c.timeoutSeconds > 0);
    request.setTimeoutSeconds(c.timeoutSeconds);
    const std::string script = home.file("stuck.ox").string();
    ASSERT_TRUE(document.file().onSaveDocument(fromUtf8(script)));

    std::vector<std::string> arguments { "-e", c.engine, "-i", "1", "-D",
        "stuck=127.0.0.1:" + std::to_string(server.port()) };
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.push_back(script);
    const ProgramRun run = start(arguments, {},
        { "HOME=" + home.path().string(), "XDG_CONFIG_HOME=" + home.file("config").string(),
            "XDG_DATA_HOME=" + home.file("data").string() });
    std::cout << "[ figures  ] " << c.what << ": ended after " << run.elapsedMs << " ms, exit " << run.code
              << std::endl;
    EXPECT_EQ(run.code, c.expectedCode) << run.out << run.err;
    // Every request played has its row, the abandoned one too.
    EXPECT_TRUE(
        std::regex_search(run.out, std::regex(toUtf8(c.path) + R"((?: \(\d+\))? +\d+ \t\t \d+ \t\t [1-9]\d* \t)")))
        << run.out;
    EXPECT_EQ(run.err.find("were left running"), std::string::npos) << run.err;
    EXPECT_LT(run.elapsedMs, c.maxElapsedMs * test::TIME_SCALE) << run.out << run.err;
    EXPECT_GE(run.elapsedMs, c.minElapsedMs) << run.out << run.err;
    if (c.maxItemMs > 0) {
        std::smatch match;
        ASSERT_TRUE(std::regex_search(run.out, match, std::regex(R"(Request failed url=[^\n]* elapsed=(\d+) ms)")))
            << run.out;
        std::cout << "[ figures  ] " << c.what << ": the item failed after " << match[1] << " ms" << std::endl;
        EXPECT_LT(std::stol(match[1]), c.maxItemMs * test::TIME_SCALE) << run.out;
    }
}

OSTREL_TEST_LABEL(RunnerStuckRun, e2e);

TEST(RunnerStuckRun, TheDurationEndsAnExchangeThatIsNeverAnswered)
{
    const StuckCase cases[] = {
        { "no answer, no time-out, a duration", "Raw", L"/silent", 0, { "-d", "4" }, EXIT_PLAY_FAILED, 12000, 4000 },
        { "no answer, a time-out", "Raw", L"/silent", 2, {}, EXIT_PLAY_FAILED, 6000, 2000 },
    };
    for (const StuckCase& c : cases)
        playStuck(c);
}

OSTREL_TEST_LABEL(RunnerStuckPage, browser);

TEST(RunnerStuckPage, TheDurationEndsAPageThatNeverLetsGo)
{
    const StuckCase cases[] = {
        { "a script without end", "MSHTML", L"/spin", 0, { "-d", "5" }, EXIT_PLAY_FAILED, 16000, 5000 },
        { "alerts without end", "MSHTML", L"/alerts", 0, { "-d", "5" }, EXIT_PLAY_FAILED, 16000, 5000 },
        { "confirms and prompts without end", "MSHTML", L"/dialogs", 0, { "-d", "5" }, EXIT_PLAY_FAILED, 16000, 5000 },
        { "no answer, no time-out, a duration", "MSHTML", L"/silent", 0, { "-d", "5" }, EXIT_PLAY_FAILED, 16000, 5000 },
    };
    for (const StuckCase& c : cases)
        playStuck(c);
}

TEST(RunnerStuckPage, AnItemsTimeOutEndsItsRequestWhenDue)
{
    const StuckCase cases[] = {
        { "a slow answer past a 1 s time-out", "MSHTML", L"/delay/3", 1, {}, EXIT_PLAY_FAILED, 20000, 1000, 1800 },
        { "a slow answer past a 1 s time-out, raw", "Raw", L"/delay/3", 1, {}, EXIT_PLAY_FAILED, 20000, 1000, 1800 },
    };
    for (const StuckCase& c : cases)
        playStuck(c);
}

// Pages that never load (nothing listens on their port) fail their requests, each reported, and
// the run ends by the runner's rules, with exit code 2 and no signal, alone and with ten sessions
// sharing a browser.
TEST(RunnerStuckPage, PagesThatNeverLoadFailTheRunWhichEndsCleanly)
{
    test::TempDir home;
    COstrelDoc document;
    auto* step = static_cast<Step*>(document.getScript()->addItem(std::make_unique<Step>(&document, L"closed")));
    const std::wstring paths[] = { L"/login", L"/edit", L"/view", L"/logout" };
    for (const std::wstring& path : paths) {
        auto& request = static_cast<Request&>(*step->addItem(std::make_unique<Request>(&document)));
        request.setHost(L"${site}");
        request.setPath(path);
    }
    const std::string script = home.file("closed.ox").string();
    ASSERT_TRUE(document.file().onSaveDocument(fromUtf8(script)));
    const std::string site = "site=127.0.0.1:" + std::to_string(test::unusedLoopbackPort());
    for (const char* sessions : { "1", "10" }) {
        SCOPED_TRACE(sessions);
        const ProgramRun run = start({ "-e", "MSHTML", "-n", sessions, "-s", "0", "-i", "1", "-D", site, script }, {},
            { "HOME=" + home.path().string(), "XDG_CONFIG_HOME=" + home.file("config").string(),
                "XDG_DATA_HOME=" + home.file("data").string() });
        EXPECT_EQ(run.code, EXIT_PLAY_FAILED) << run.out << run.err;
        for (const std::wstring& path : paths)
            EXPECT_TRUE(std::regex_search(
                run.out, std::regex(toUtf8(path) + R"((?: \(\d+\))? +\d+ \t\t \d+ \t\t [1-9]\d* \t)")))
                << toUtf8(path) << run.out;
        EXPECT_NE(run.out.find("error(s) in this run"), std::string::npos) << run.out;
    }
}

} // namespace
} // namespace ostrel::runner
