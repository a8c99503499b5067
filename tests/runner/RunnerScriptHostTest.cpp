// Script host items played by the ostrun program: the runner makes the application object their
// scripts need, in one worker and in several, and the value a script sets reaches the request
// after it.
#include "base/Text.h"
#include "runner/RunnerMain.h"
#include "tests/runner/RunnerProcess.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/ScriptHostScript.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace ostrel::runner {
namespace {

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

} // namespace
} // namespace ostrel::runner
