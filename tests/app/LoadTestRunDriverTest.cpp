// The console runner's driver against the loopback httpbin: the responses its sessions queue for
// the document are freed while the run goes on (nothing in the console takes them), those for a
// thread item's children stay for that item.
#include "app/loadtest/LoadTestRunDriver.h"

#include "app/items/http/Request.h"
#include "app/loadtest/ThreadItem.h"
#include "app/loadtest/ThreadResultQueue.h"
#include "app/shell/OstrelDoc.h"
#include "core/engine/BrowserThread.h"
#include "core/model/Statistics.h"
#include "core/model/Step.h"

#include "tests/app/LoadProbeRequest.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace ostrel {

namespace {

using namespace std::chrono_literals;

struct SavedScript {
    std::filesystem::path file;
    long stepId = 0;
    long stepRequestId = 0;
    long threadRequestId = 0;
};

// A step with one GET of httpbin's /get, and a thread item with a request of its own.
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
    auto& thread = *root.addItem(std::make_unique<ThreadItem>(&document));
    auto& threadRequest = static_cast<Request&>(*thread.addItem(std::make_unique<Request>(&document)));
    threadRequest.setHost(L"${httpbin}");
    threadRequest.setPath(L"/get");
    saved.threadRequestId = threadRequest.getId();
    saved.file = dir.file("load.ox");
    EXPECT_TRUE(document.onSaveDocument(saved.file.wstring()));
    return saved;
}

std::map<long, int> takeQueued()
{
    std::map<long, int> taken;
    ThreadResultQueue::drain([&](long id, std::unique_ptr<ScriptItem>&) {
        ++taken[id];
        return true;
    });
    return taken;
}

} // namespace

TEST(LoadTestRunDriverTest, QueuedResponsesAreFreedDuringTheRunButAThreadItemKeepsItsOwn)
{
    static_cast<void>(takeQueued());
    const test::TempDir dir;
    const SavedScript saved = saveScript(dir);
    {
        LoadTestRunDriver driver;
        ASSERT_EQ(driver.load(saved.file), std::nullopt);
        driver.defineVariable(L"httpbin", L"127.0.0.1:" + std::to_wstring(test::HttpFixtureServer::httpbin().port()));

        // Results of items the document holds outside a thread item go; a thread item's stay, as
        // do those of items the document does not know.
        ThreadResultQueue::queueResult(saved.stepRequestId, std::make_unique<Step>());
        ThreadResultQueue::queueResult(saved.threadRequestId, std::make_unique<Step>());
        ThreadResultQueue::queueResult(9999, std::make_unique<Step>());
        static_cast<void>(driver.allStopped());
        EXPECT_EQ(takeQueued(), (std::map<long, int> { { saved.threadRequestId, 1 }, { 9999, 1 } }));

        runner::ThreadLaunch launch;
        launch.engine = L"Raw";
        launch.count = 2;
        launch.batchIntervalSeconds = 0;
        launch.iterations = 3;
        launch.itemId = saved.stepId;
        driver.createThreads(launch);
        // A worker counts as stopped until it runs: the responses tell that the run took place.
        Statistic<double>& times
            = driver.getStatistics().getStatistic(format(L"${httpbin}/get (%d)", saved.stepRequestId), L"Response Time");
        ASSERT_TRUE(test::waitFor([&] { return times.getCount() == 6U; }));
        ASSERT_TRUE(test::waitFor([&] { return driver.allStopped(); }));
        EXPECT_EQ(ThreadResultQueue::size(), 0U);
    }
    EXPECT_TRUE(BrowserThread::waitForWorkerThreads(30s));
    static_cast<void>(takeQueued());
}

} // namespace ostrel
