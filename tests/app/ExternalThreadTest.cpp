#include "app/loadtest/ExternalThread.h"

#include "app/items/http/Request.h"
#include "app/loadtest/ThreadController.h"
#include "app/loadtest/ThreadItem.h"
#include "app/shell/OstrelDoc.h"
#include "core/model/PreferenceSource.h"
#include "app/loadtest/ResultsListener.h"
#include "core/engine/ResponsesItem.h"

#include "tests/app/ExternalWorkersFixture.h"
#include "tests/app/LoadProbeRequest.h"
#include "tests/app/LoadTestSupport.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/ListeningSockets.h"
#include "tests/support/TestLabels.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace ostrel {

namespace {

using namespace std::chrono_literals;

// A saved script with a thread item of external workers over one request to httpbin.
class ExternalThreadTest : public test::ExternalWorkersFixture {
protected:
    ExternalThreadTest()
        : ExternalWorkersFixture("external.ox")
    {
    }
    // Plays the runners reported for the request, once the document's thread has filed what the
    // listener queued; httpbin answers each, so none ends with a warning.
    [[nodiscard]] int reportedPlays()
    {
        document.tickSignal();
        EXPECT_EQ(request->getSummary().getWarnings(), 0);
        return request->getSummary().getPlayed();
    }
};

} // namespace

OSTREL_TEST_LABEL(ExternalThreadTest, threads);

// Each worker runs the real ostrun, which reports every play to the listener: the results reach
// the document's items, and the worker ends with its process.
TEST_F(ExternalThreadTest, RunnerProcessesReportThroughTheListener)
{
    controller.createThreads(
        std::wstring(ThreadController::EXTERNAL_ENGINE), 2, 2, 0, 3, false, item->getId(), std::nullopt, true);
    ASSERT_TRUE(test::waitFor([&] { return controller.getThreadCount() == 0; }));
    EXPECT_EQ(reportedPlays(), 6);
    document.tickSignal();
    // Each play's response travelled with its result and is filed under the request.
    EXPECT_EQ(request->getResponses()->getChildCount(), 6U);
    EXPECT_TRUE(controller.takeErrorText().empty());
}

// Another program (another user) holds the results port: the workers of this machine report
// through the private socket all the same, and the run ends with the one message that the port
// is taken and where another is chosen.
TEST_F(ExternalThreadTest, ATakenResultsPortLeavesLocalWorkersRunning)
{
    const test::MuteListener taken = test::muteLoopbackListener(1);
    preferences.port = taken.port;
    controller.createThreads(
        std::wstring(ThreadController::EXTERNAL_ENGINE), 2, 2, 0, 2, false, item->getId(), std::nullopt, true);
    ASSERT_TRUE(test::waitFor([&] { return controller.getThreadCount() == 0; }));
    EXPECT_EQ(reportedPlays(), 4);
    EXPECT_EQ(controller.countStartFailures(), 0);
    EXPECT_EQ(controller.takeErrorText(), format(ExternalThread::PORT_TAKEN_MESSAGE, static_cast<long>(taken.port)));
}

// A stop is answered with the stop command at the runner's next report; the runner then ends.
TEST_F(ExternalThreadTest, StopReachesTheRunnerWithItsNextReport)
{
    controller.createThreads(
        std::wstring(ThreadController::EXTERNAL_ENGINE), 1, 1, 0, -1, false, item->getId(), std::nullopt, true);
    ASSERT_TRUE(test::waitFor([&] { return reportedPlays() >= 2; }));
    controller.stopThreads(1);
    ASSERT_TRUE(test::waitFor([&] { return controller.getThreadCount() == 0; }));
}

} // namespace ostrel
