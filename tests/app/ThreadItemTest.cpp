#include "app/loadtest/ThreadItem.h"

#include "app/items/checks/Assertion.h"
#include "app/items/checks/AssertionFailure.h"
#include "tests/app/LoadTestSupport.h"
#include "app/shell/OstrelDoc.h"
#include "core/browser/Response.h"
#include "core/engine/ResponsesItem.h"
#include "core/engine/ScriptEngine.h"
#include "core/model/MiscUtils.h"
#include "core/model/Statistics.h"
#include "core/model/Summary.h"
#include "core/model/WrittenFormat.h"

#include "tests/app/FakeLoadWorker.h"
#include "tests/app/KeptMessages.h"
#include "tests/app/LoadProbeRequest.h"
#include "tests/support/ArchiveForms.h"
#include "tests/support/FakeBrowse.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/TestLabels.h"

#include <gtest/gtest.h>

#include <ctime>
#include <future>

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

// A thread item with a child step and an assertion under it, fake workers, and the document's
// play clock in the test's hand. Messages are kept instead of shown.
class ThreadItemPolling : public ::testing::Test {
protected:
    ThreadItemPolling()
    {
        dropQueuedResults();
        document.getEngine().setClock(clock);
        item = static_cast<ThreadItem*>(document.getRoot().addItem(std::make_unique<ThreadItem>(&document)));
        step = static_cast<Step*>(item->addItem(std::make_unique<Step>(&document, L"child")));
        assertion = static_cast<Assertion*>(step->addItem(std::make_unique<Assertion>(&document)));
        fakes.install(item->getThreadController());
        item->setMaxThreads(2);
        MiscUtils::setMessagePresenter(messages);
    }
    ~ThreadItemPolling() override
    {
        MiscUtils::setMessagePresenter(nullptr);
        dropQueuedResults();
    }
    void dropQueuedResults() { test::dropQueuedResults(document); }
    ThreadItemPolling(const ThreadItemPolling&) = delete;
    ThreadItemPolling& operator=(const ThreadItemPolling&) = delete;

    // Moves the clock on and polls once; whether the poll took a snapshot.
    bool pollAfter(long ms)
    {
        clock->advance(ms);
        const std::size_t before = item->getHistory().size();
        item->poll();
        return item->getHistory().size() > before;
    }

    // The workers and their records outlive the document (the item stops them as it goes).
    test::FakeWorkers fakes;
    std::shared_ptr<test::FakeClock> clock = std::make_shared<test::FakeClock>();
    std::shared_ptr<test::KeptMessages> messages = std::make_shared<test::KeptMessages>();
    COstrelDoc document;
    ThreadItem* item = nullptr;
    Step* step = nullptr;
    Assertion* assertion = nullptr;
};

} // namespace

OSTREL_TEST_LABEL(ThreadItemTest, threads);

TEST(ThreadItemTest, ArchiveFormsAndTheEngineGate)
{
    for (const auto form : test::BOTH_FORMS) {
        SCOPED_TRACE(test::formName(form));
        COstrelDoc document;
        ThreadItem& item = configured(
            static_cast<ThreadItem&>(*document.getRoot().addItem(std::make_unique<ThreadItem>(&document))));
        item.setItemName(L"Shoppers");
        item.setDocumentation(L"Fifty <users> & a\r\nsecond line");
        const auto bytes = test::storeArchive(form, &document, [&](CXArchive& a) { a.out(&item); });

        for (const std::uint32_t schema : { ThreadItem::SCHEMA, std::uint32_t { 4 }, std::uint32_t { 3 } }) {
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
            EXPECT_EQ(back->getItemName(), schema > 4 ? L"Shoppers" : L"");
            EXPECT_EQ(back->getDocumentation(), schema > 4 ? L"Fifty <users> & a\r\nsecond line" : L"");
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
        return item.getThreadController().getThreadCount() == 0 && test::loadTestOf(document).results().size() == 0;
    }));
    document.tickSignal();
    EXPECT_EQ(probe.getSummary().getPlayed(), 6);
    EXPECT_EQ(probe.getResponses()->getSubItems().size(), 6U);
    EXPECT_EQ(item.getThreadController()
                  .getStatistics()
                  ->getStatistic(format(L"%s/get (%d)", probe.getHost(), probe.getId()), L"Response Time")
                  .getCount(),
        6U);
    EXPECT_TRUE(test::loadTestOf(document).waitForWorkers(30s) == 0U);
}

// A thread item deleted while its workers run takes its controller along: the workers are asked
// to stop, keep the statistics they hold until they end, and report to nothing freed.
TEST(ThreadItemTest, DeletingTheItemDuringARunStopsItsWorkersSafely)
{
    COstrelDoc document;
    auto& item = static_cast<ThreadItem&>(*document.getRoot().addItem(std::make_unique<ThreadItem>(&document)));
    item.setMaxThreads(2);
    item.setDurationType(ThreadItem::STOP_WHEN_STEP_EXITS);
    auto& probe = static_cast<LoadProbeRequest&>(*item.addItem(std::make_unique<LoadProbeRequest>(&document)));
    probe.setHost(L"127.0.0.1:" + std::to_wstring(test::HttpFixtureServer::httpbin().port()));
    probe.setPath(L"/get");
    EXPECT_TRUE(item.execute());
    const ThreadController& controller = item.getThreadController();
    ASSERT_TRUE(test::waitFor([&] { return controller.countThreadsInState(LoadTestWorker::RUNNING) == 2; }));
    static_cast<void>(document.getRoot().removeItem(item.getId()));
    EXPECT_TRUE(test::loadTestOf(document).waitForWorkers(30s) == 0U);
    test::dropQueuedResults(document);
}

OSTREL_TEST_LABEL(ThreadItemPolling, threads);

// Snapshots are taken from 50 ms before they are due; each one sets the next due time so that
// the five-second rhythm holds after a late one, and entry times are exactly five seconds apart.
TEST_F(ThreadItemPolling, HistorySnapshotsKeepAFiveSecondRhythm)
{
    ASSERT_TRUE(item->execute());
    struct Tick {
        long advanceMs;
        bool snapshot;
    };
    const std::vector<Tick> ticks {
        { 4950, false }, // 50 ms early: not yet
        { 1, true }, // 49 ms early: taken; the next is due 10000 - 4951 = 5049 ms later
        { 4999, false },
        { 1, true }, // on the rhythm again: due 5000 ms later
        { 7000, true }, // 2 s late: the next wait shrinks to 3000 ms
        { 2950, false },
        { 1, true },
    };
    const auto before = static_cast<std::int64_t>(std::time(nullptr));
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pollAfter(ticks[i].advanceMs), ticks[i].snapshot);
    }
    const auto after = static_cast<std::int64_t>(std::time(nullptr));
    const ThreadItem::History& history = item->getHistory();
    ASSERT_EQ(history.size(), 4U);
    EXPECT_GE(history.front()->time, before);
    EXPECT_LE(history.front()->time, after);
    std::int64_t expected = history.front()->time;
    for (const auto& entry : history) {
        EXPECT_EQ(entry->time, expected);
        expected += 5;
    }

    // A new run restarts the timer: the first snapshot is due five seconds after it, and the
    // history goes on.
    ASSERT_TRUE(item->execute());
    EXPECT_FALSE(pollAfter(4000));
    EXPECT_TRUE(pollAfter(1000));
    EXPECT_EQ(history.back()->time, expected);
    item->clearHistory();
    EXPECT_TRUE(item->getHistory().empty());
}

// Each snapshot holds, per playable item of the subtree (the thread item first), what the item
// counted since the previous snapshot: its whole summary the first time, then its interval.
// (Counts go on the leaf: a container's summary is recomputed from its children.)
TEST_F(ThreadItemPolling, SnapshotsHoldEachPlayableItemsInterval)
{
    ResponsesItem* responses = step->getResponses(); // not playable: not in the history
    std::vector<long> announced;
    const ItemChangeNotifier::Subscription watch
        = assertion->getDocument()->getItemChanges().listen(*assertion, [&](long id) { announced.push_back(id); });
    ASSERT_TRUE(item->execute());
    assertion->getSummary().played(100, true);
    assertion->getSummary().played(300, false);
    ASSERT_TRUE(pollAfter(5000));
    assertion->getSummary().played(40, true);
    ASSERT_TRUE(pollAfter(5000));
    ASSERT_TRUE(pollAfter(5000));

    const std::vector<long> ids { item->getId(), step->getId(), assertion->getId() };
    std::vector<std::pair<int, double>> counts;
    for (const auto& entry : item->getHistory()) {
        std::vector<long> keys;
        for (const auto& [id, summary] : entry->summaries)
            keys.push_back(id);
        EXPECT_EQ(keys, ids);
        EXPECT_EQ(entry->summaries.count(responses->getId()), 0U);
        const Summary& counted = *entry->summaries.at(assertion->getId());
        counts.emplace_back(counted.getPlayed(), counted.getAverageResponseTime());
    }
    const std::vector<std::pair<int, double>> expected { { 2, 200.0 }, { 1, 40.0 }, { 0, 0.0 } };
    EXPECT_EQ(counts, expected);
    // The item's own summary keeps counting across snapshots.
    EXPECT_EQ(assertion->getSummary().getPlayed(), 3);
    // Every snapshot announces each item's change in the thread item's name.
    EXPECT_EQ(announced, std::vector<long>(3, item->getId()));
}

// Posted results move into the subtree: a response under the item's responses, an assertion
// failure under the item, counted once on its summary; a result for another item stays queued.
// A worker's error text is shown once, and while it is up workers can still post.
TEST_F(ThreadItemPolling, ResultsAndAWorkersErrorReachTheTree)
{
    ASSERT_TRUE(item->execute());
    test::loadTestOf(document).results().queueResult(
        step->getId(), std::make_unique<Response>(&document, "<html/>", 12));
    test::loadTestOf(document).results().queueResult(
        assertion->getId(), std::make_unique<AssertionFailure>(&document, L"y < 2"));
    test::loadTestOf(document).results().queueResult(
        step->getId(), std::make_unique<AssertionFailure>(&document, L"x > 1"));
    const long elsewhere = 1000000;
    test::loadTestOf(document).results().queueResult(
        elsewhere, std::make_unique<AssertionFailure>(&document, L"not ours"));

    fakes.workers.front()->end(L"Unable to reach the results listener");
    bool postedWhileShown = false;
    messages->whileShown = [&] {
        // A worker on its own thread posts while the box is up: it must not wait for the box.
        auto posting = std::async(std::launch::async, [&] {
            test::loadTestOf(document).results().queueResult(elsewhere + 1, std::make_unique<AssertionFailure>());
        });
        postedWhileShown = posting.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    };
    item->poll();
    ASSERT_EQ(messages->shown.size(), 1U);
    EXPECT_EQ(messages->shown[0].first, L"Unable to reach the results listener");
    EXPECT_EQ(messages->shown[0].second, MessageStyle::OK | MessageStyle::ICON_WARNING); // the exclamation icon
    EXPECT_TRUE(postedWhileShown);

    EXPECT_EQ(step->getResponses()->getSubItems().size(), 1U);
    std::vector<std::wstring> stepFailures;
    for (const auto& child : step->getSubItems())
        if (const auto* failure = dynamic_cast<const AssertionFailure*>(child.get()))
            stepFailures.push_back(failure->getDescription());
    EXPECT_EQ(stepFailures, std::vector<std::wstring> { L"x > 1" });
    // An assertion counts its failure records itself: the posted one is not counted twice.
    EXPECT_EQ(assertion->getSubItems().size(), 1U);
    EXPECT_EQ(assertion->getSummary().getAssertions(), 1);
    // The step: its assertion's failure (summed from its child) and its own.
    EXPECT_EQ(step->getSummary().getAssertions(), 2);
    EXPECT_EQ(test::loadTestOf(document).results().size(), 2U); // the two for items elsewhere

    item->poll();
    EXPECT_EQ(messages->shown.size(), 1U);
    EXPECT_EQ(test::loadTestOf(document).results().size(), 2U);
}

} // namespace ostrel
