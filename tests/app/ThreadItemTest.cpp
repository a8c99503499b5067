#include "app/loadtest/ThreadItem.h"

#include "app/browserhost/BrowseHooks.h"
#include "app/loadtest/ThreadResultQueue.h"
#include "app/shell/OstrelDoc.h"
#include "core/engine/ResponsesItem.h"
#include "core/model/Statistics.h"
#include "core/model/WrittenFormat.h"

#include "tests/app/LoadProbeRequest.h"
#include "tests/support/ArchiveForms.h"
#include "tests/support/HttpFixtureServer.h"

#include <gtest/gtest.h>

namespace ostrel {

namespace {

using namespace std::chrono_literals;

ThreadItem& configured(ThreadItem& item)
{
    item.setMaxThreads(7);
    item.setStartGradual(true, 2, 3);
    item.setStopGradual(true, 4, 5);
    item.setPauseWhileStarting(true);
    item.setDurationType(ThreadItem::ITERATIONS);
    item.setDurationTimeSeconds(60);
    item.setEngine(L"External MSHTML");
    item.setMaxIterations(9);
    return item;
}

} // namespace

TEST(ThreadItemTest, ArchiveFormsAndTheEngineGate)
{
    for (const auto form : test::BOTH_FORMS) {
        SCOPED_TRACE(test::formName(form));
        COstrelDoc document;
        ThreadItem& item = configured(
            static_cast<ThreadItem&>(*document.getRoot().addItem(std::make_unique<ThreadItem>(&document))));
        const auto bytes = test::storeArchive(form, &document, [&](CXArchive& a) { a.out(&item); });

        for (const std::uint32_t schema : { ThreadItem::SCHEMA, std::uint32_t { 3 } }) {
            SCOPED_TRACE(schema);
            std::vector<std::uint8_t> stored = bytes;
            if (schema != ThreadItem::SCHEMA) {
                WrittenFormat format;
                format.schemas["ThreadItem"] = schema;
                const ForceWrittenFormat force(format);
                stored = test::forceStoredSchema(form,
                    test::storeArchive(form, &document, [&](CXArchive& a) { a.out(&item); }), "ThreadItem", schema);
            }
            COstrelDoc loadedDocument;
            std::unique_ptr<ThreadItem> back;
            test::loadArchive(form, stored, &loadedDocument, [&](CXArchive& a) { a.in(back); });
            ASSERT_NE(back, nullptr);
            for (const char* name : { "maxThreads", "pauseWhileStarting", "startGradual", "startIncrement",
                     "startInteveralSeconds", "pauseWhileStopping", "stopGradual", "stopIncrement",
                     "stopInteveralSeconds", "durationType", "durationTimeSeconds" })
                EXPECT_EQ(back->getProperty(fromUtf8(name)), item.getProperty(fromUtf8(name))) << name;
            EXPECT_EQ(back->getEngine(), schema > 3 ? L"External MSHTML" : L"Raw");
            EXPECT_EQ(back->getMaxIterations(), schema > 3 ? 9 : 1);
            EXPECT_EQ(back->getThreadController().getDocument(), &loadedDocument);
        }
    }
}

TEST(ThreadItemTest, CountsAreReadOnlyProperties)
{
    ThreadItem item;
    EXPECT_EQ(item.getProperty(L"itemType"), L"ThreadItem");
    EXPECT_EQ(item.getProperty(L"engine"), L"Raw");
    EXPECT_EQ(item.getProperty(L"runningCount"), L"0");
    EXPECT_EQ(item.getProperty(L"stoppedCount"), L"0");
    EXPECT_FALSE(item.setProperty(L"runningCount", L"3"));
    EXPECT_TRUE(item.setProperty(L"maxThreads", L"3"));
    EXPECT_EQ(item.getMaxThreads(), 3);
}

// Played, the item starts its workers and lets play move on; polled by the document's ticks it
// sees them end after their iterations and takes the responses they posted into its subtree.
TEST(ThreadItemTest, RunsItsWorkersAndTakesTheirResults)
{
    BrowseHooks::install();
    COstrelDoc document;
    auto& item = static_cast<ThreadItem&>(*document.getRoot().addItem(std::make_unique<ThreadItem>(&document)));
    item.setMaxThreads(2);
    item.setDurationType(ThreadItem::ITERATIONS);
    item.setMaxIterations(3);
    auto& probe = static_cast<LoadProbeRequest&>(*item.addItem(std::make_unique<LoadProbeRequest>(&document)));
    probe.setHost(L"127.0.0.1:" + std::to_wstring(test::HttpFixtureServer::httpbin().port()));
    probe.setPath(L"/get");

    EXPECT_TRUE(item.execute());
    EXPECT_EQ(item.getThreadController().getThreadCount(), 2);
    ASSERT_TRUE(test::waitFor([&] {
        document.tickSignal();
        return item.getThreadController().getThreadCount() == 0 && ThreadResultQueue::size() == 0;
    }));
    document.tickSignal();
    EXPECT_EQ(probe.getSummary().getPlayed(), 6);
    EXPECT_EQ(probe.getResponses()->getSubItems().size(), 6U);
    EXPECT_EQ(item.getThreadController()
                  .getStatistics()
                  ->getStatistic(format(L"%s/get (%d)", probe.getHost(), probe.getId()), L"Response Time")
                  .getCount(),
        6U);
    EXPECT_TRUE(BrowserThread::waitForWorkerThreads(30s));
}

// A thread item deleted while its workers run takes its controller along: the workers are asked
// to stop, keep the statistics they hold until they end, and report to nothing freed.
TEST(ThreadItemTest, DeletingTheItemDuringARunStopsItsWorkersSafely)
{
    BrowseHooks::install();
    COstrelDoc document;
    auto& item = static_cast<ThreadItem&>(*document.getRoot().addItem(std::make_unique<ThreadItem>(&document)));
    item.setMaxThreads(2);
    item.setDurationType(ThreadItem::STOP_WHEN_STEP_EXITS);
    auto& probe = static_cast<LoadProbeRequest&>(*item.addItem(std::make_unique<LoadProbeRequest>(&document)));
    probe.setHost(L"127.0.0.1:" + std::to_wstring(test::HttpFixtureServer::httpbin().port()));
    probe.setPath(L"/get");
    EXPECT_TRUE(item.execute());
    const ThreadController& controller = item.getThreadController();
    ASSERT_TRUE(test::waitFor([&] { return controller.countThreadsInState(BrowserThread::RUNNING) == 2; }));
    static_cast<void>(document.getRoot().removeItem(item.getId()));
    EXPECT_TRUE(BrowserThread::waitForWorkerThreads(30s));
    ThreadResultQueue::drain([](long, std::unique_ptr<ScriptItem>&) { return true; });
}

} // namespace ostrel
