// An ostrun worker whose results listener takes its connections and never answers gives up soon
// and says so by its exit code: it once waited out a long deadline for every result (two and a
// half minutes for three plays) and then ended with 0, as if the run had been reported.
#include "app/items/http/Request.h"
#include "app/loadtest/ResultsProtocol.h"
#include "app/shell/DocumentFile.h"
#include "app/shell/OstrelDoc.h"
#include "base/Text.h"
#include "core/engine/Step.h"
#include "runner/RunnerMain.h"
#include "tests/runner/RunnerProcess.h"
#include "tests/support/ListeningSockets.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/TestLabels.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace ostrel::runner {
namespace {

OSTREL_TEST_LABEL(RunnerSilentListener, e2e);

TEST(RunnerSilentListener, AWorkerWhoseListenerNeverAnswersFailsSoonAndNonZero)
{
    // The kernel completes connections into the backlog of a socket nobody accepts on: each
    // worker's result is taken and never answered.
    test::MuteListener mute = test::muteLoopbackListener(64);

    test::TempDir folder;
    COstrelDoc document;
    auto& step = *document.getScript()->addItem(std::make_unique<Step>(&document, L"session"));
    auto& request = static_cast<Request&>(*step.addItem(std::make_unique<Request>(&document)));
    request.setHost(L"127.0.0.1:" + std::to_wstring(test::HttpFixtureServer::httpbin().port()));
    request.setPath(L"/get");
    const std::string script = folder.file("silent.ox").string();
    ASSERT_TRUE(document.file().onSaveDocument(fromUtf8(script)));

    const ProgramRun run = start({ "-e", "Raw", "-n", "1", "-i", "3", "-p", std::to_string(mute.port), script }, {},
        { std::string(RESULTS_SECRET_VARIABLE) + "=" + std::string(RESULTS_SECRET_LENGTH, 'a') });
    mute.socket.reset();
    EXPECT_NE(run.code, EXIT_OK) << run.out << run.err;
    EXPECT_LT(run.elapsedMs, 25000) << run.out << run.err;
    EXPECT_NE(run.out.find("Terminating due to communication failures on results port"), std::string::npos)
        << run.out << run.err;
    std::printf("[ silent   ] exit %d after %ld ms\n", run.code, run.elapsedMs);
}

} // namespace
} // namespace ostrel::runner
