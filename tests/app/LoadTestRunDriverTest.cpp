// The console runner's driver against the loopback httpbin: its sessions count their responses in
// the statistics and queue no copies of them (nothing in the console would take them).
#include "app/loadtest/LoadTestRunDriver.h"

#include "app/items/http/Request.h"
#include "tests/app/LoadTestSupport.h"
#include "app/shell/DocumentFile.h"
#include "app/shell/OstrelDoc.h"
#include "app/loadtest/LoadTestWorker.h"
#include "core/model/Statistics.h"
#include "core/engine/Step.h"

#include "tests/app/LoadProbeRequest.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/TestLabels.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace ostrel {

namespace {

using namespace std::chrono_literals;

struct SavedScript {
    std::filesystem::path file;
    long stepId = 0;
    long stepRequestId = 0;
};

// A step with one GET of httpbin's /get.
SavedScript saveScript(const test::TempDir& dir)
{
    SavedScript saved;
    COstrelDoc document;
    ScriptItem& root = *document.getScript();
    auto& step = static_cast<Step&>(*root.addItem(std::make_unique<Step>(&document, L"load")));
    auto& request = static_cast<Request&>(*step.addItem(std::make_unique<Request>(&document)));
    request.setHost(L"${httpbin}");
    request.setPath(L"/get");
    saved.stepId = step.getId();
    saved.stepRequestId = request.getId();
    saved.file = dir.file("load.ox");
    EXPECT_TRUE(document.file().onSaveDocument(saved.file.wstring()));
    return saved;
}

} // namespace

OSTREL_TEST_LABEL(LoadTestRunDriverTest, threads);

TEST(LoadTestRunDriverTest, SessionsCountResponsesAndQueueNoCopies)
{
    const test::TempDir dir;
    const SavedScript saved = saveScript(dir);
    {
        LoadTestRunDriver driver;
        ASSERT_EQ(driver.load(saved.file), std::nullopt);
        driver.defineVariable(L"httpbin", L"127.0.0.1:" + std::to_wstring(test::HttpFixtureServer::httpbin().port()));

        runner::ThreadLaunch launch;
        launch.engine = L"Raw";
        launch.count = 2;
        launch.batchIntervalSeconds = 0;
        launch.iterations = 3;
        launch.itemId = saved.stepId;
        driver.createThreads(launch);
        // A worker counts as stopped until it runs: the responses tell that the run took place.
        Statistic<double>& times = driver.getStatistics().getStatistic(
            format(L"${httpbin}/get (%d)", saved.stepRequestId), L"Response Time");
        ASSERT_TRUE(test::waitFor([&] { return times.getCount() == 6U; }));
        ASSERT_TRUE(test::waitFor([&] { return driver.allStopped(); }));
        // Joined, and what they queued (the counts of their plays) filed: nothing is left.
        EXPECT_EQ(driver.joinWorkers(30s), 0U);
        EXPECT_EQ(test::loadTestOf(driver.getDocument()).results().size(), 0U);
    }
}

} // namespace ostrel
