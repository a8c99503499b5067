// A script host item in a load test played by the ostrun program: while one user's script runs,
// the users sharing its session loop go on, and none of them counts that wait in its response
// times.
#include "app/items/http/Request.h"
#include "app/items/scripthost/WSHItem.h"
#include "app/shell/DocumentFile.h"
#include "app/shell/OstrelDoc.h"
#include "core/engine/Step.h"
#include "runner/RunnerMain.h"
#include "tests/runner/RunnerProcess.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/TestLabels.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TestTiming.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

namespace ostrel::runner {
namespace {

OSTREL_TEST_LABEL(RunnerScriptHostLoad, e2e);

// A request to the echo server ("${site}") labelled `label`, a script host item whose execute()
// keeps its thread busy for `spinMs`, and the same request again with another label.
void writeSpinningScript(const std::filesystem::path& file, int spinMs)
{
    COstrelDoc document;
    auto& step = *document.getScript()->addItem(std::make_unique<Step>(&document, L"spinning"));
    const auto addRequest = [&](const std::wstring& label) {
        auto& request = static_cast<Request&>(*step.addItem(std::make_unique<Request>(&document)));
        request.setHost(L"${site}");
        request.setPath(L"/get");
        request.setDefaultMethod(Request::METHOD_GET);
        request.setLabel(label);
    };
    addRequest(L"before");
    auto& host = static_cast<WSHItem&>(*step.addItem(std::make_unique<WSHItem>(&document, L"Spinner")));
    host.setScriptText(L"function execute() {\n"
                       L"  var end = Date.now() + "
        + std::to_wstring(spinMs)
        + L";\n"
          L"  while (Date.now() < end) {}\n"
          L"  return true;\n"
          L"}\n");
    addRequest(L"after");
    ASSERT_TRUE(document.file().onSaveDocument(file.wstring())) << file;
}

// The mean response time the summary table gives the row of that label, in ms.
std::optional<long> meanOfRow(const std::string& out, const std::string& label)
{
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("[" + label + "] ", 0) != 0)
            continue;
        const auto close = line.find(") ");
        if (close == std::string::npos)
            return std::nullopt;
        return std::stol(line.substr(close + 1));
    }
    return std::nullopt;
}

// Eight users, each a request, a script busy for a second and a request, twice: the users share
// two loops, four each. A script that held its loop's thread played the four scripts of a loop
// one after the other (some eight seconds in all) and timed each request as long as the scripts
// of the others took (a mean of well over a second, for a server answering in milliseconds).
TEST(RunnerScriptHostLoad, AUsersScriptLeavesTheOtherUsersOfItsLoopPlaying)
{
    constexpr int SPIN_MS = 1000;
    test::TempDir folder;
    const std::filesystem::path script = folder.file("spinning.ox");
    writeSpinningScript(script, SPIN_MS);
    const std::string site = "site=127.0.0.1:" + std::to_string(test::HttpFixtureServer::httpbin().port());
    const ProgramRun run = start({ "-n", "8", "-i", "2", "-s", "0", "-D", site, script.string() });
    ASSERT_EQ(run.code, EXIT_OK) << run.out << run.err;
    EXPECT_EQ(run.out.find("error"), std::string::npos) << run.out;
    for (const char* label : { "before", "after" }) {
        SCOPED_TRACE(label);
        const std::optional<long> mean = meanOfRow(run.out, label);
        ASSERT_TRUE(mean) << run.out;
        EXPECT_LT(*mean, 250 * test::TIME_SCALE) << run.out;
    }
    // Two seconds of scripts per user, side by side.
    EXPECT_LT(run.elapsedMs, 2 * SPIN_MS + 2500 * test::TIME_SCALE) << run.out;
}

} // namespace
} // namespace ostrel::runner
