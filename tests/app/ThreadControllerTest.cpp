#include "app/loadtest/ThreadController.h"

#include "core/model/Statistics.h"

#include "tests/app/FakeLoadWorker.h"
#include "tests/app/LoadProbeRequest.h"
#include "tests/app/LoadTestSupport.h"
#include "tests/support/TestLabels.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

namespace ostrel {

namespace {

using test::FakeWorker;

class ThreadControllerTest : public ::testing::Test {
protected:
    ThreadControllerTest()
    {
        controller->setStopGrace(std::chrono::milliseconds(0));
        controller->setWorkerFactory([this](const ThreadController::WorkerSetup& spec) {
            EXPECT_TRUE(started.empty()) << "a worker started before all were created";
            auto worker = std::make_shared<FakeWorker>(spec, started);
            workers.push_back(worker);
            return worker;
        });
    }
    void create(int count, int batchSize = 1, int interval = 0)
    {
        controller->createThreads(L"Raw", count, batchSize, interval, 2, false, 7, std::nullopt, true);
    }

    std::unique_ptr<ThreadController> controller = std::make_unique<ThreadController>(nullptr);
    std::vector<std::shared_ptr<FakeWorker>> workers;
    std::vector<int> started;
};

} // namespace

OSTREL_TEST_LABEL(ThreadControllerTest, threads);

TEST_F(ThreadControllerTest, BatchesGiveEachWorkerItsStartDelay)
{
    struct Case {
        int count, batchSize, interval;
        std::vector<unsigned> delays;
    };
    const std::vector<Case> cases {
        { 5, 2, 3, { 0, 0, 3000, 3000, 6000 } },
        { 3, 1, 2, { 0, 2000, 4000 } },
        { 4, 10, 5, { 0, 0, 0, 0 } },
        { 3, 0, 1, { 0, 1000, 2000 } }, // a batch of 0 counts as 1
        { 0, 1, 1, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " by " << c.batchSize << " every " << c.interval);
        workers.clear();
        started.clear();
        controller = std::make_unique<ThreadController>(nullptr);
        controller->setStopGrace(std::chrono::milliseconds(0));
        controller->setWorkerFactory([this](const ThreadController::WorkerSetup& spec) {
            auto worker = std::make_shared<FakeWorker>(spec, started);
            workers.push_back(worker);
            return worker;
        });
        create(c.count, c.batchSize, c.interval);
        std::vector<unsigned> delays;
        for (const auto& worker : workers) {
            delays.push_back(worker->getStartDelayMs());
            EXPECT_EQ(worker->spec.itemId, 7);
            EXPECT_EQ(worker->spec.iterations, 2);
            EXPECT_TRUE(worker->spec.numberThreads);
            EXPECT_EQ(worker->spec.statistics.get(), controller->getStatistics());
        }
        EXPECT_EQ(delays, c.delays);
        EXPECT_EQ(started.size(), static_cast<std::size_t>(c.count)); // all started, in creation order
        EXPECT_TRUE(std::is_sorted(started.begin(), started.end()));
        EXPECT_EQ(controller->getThreadCount(), c.count);
        EXPECT_EQ(controller->allStopped(), c.count == 0);
    }
}

TEST_F(ThreadControllerTest, CountsAndStopsWorkers)
{
    create(4);
    EXPECT_EQ(controller->countThreadsInState(LoadTestWorker::RUNNING), 4);

    // stopThreads passes over a worker that is already stopping and counts only those it asks.
    workers[0]->stop();
    controller->stopThreads(2);
    EXPECT_EQ(controller->countThreadsInState(LoadTestWorker::STOPPING), 3);
    EXPECT_EQ(workers[3]->getState(), LoadTestWorker::RUNNING);
    controller->stopThreads(0);
    EXPECT_EQ(workers[3]->getState(), LoadTestWorker::RUNNING);

    // Workers leave the list as they report; the last error text is kept once.
    workers[1]->end(L"listener gone");
    workers[0]->end();
    EXPECT_EQ(controller->getThreadCount(), 2);
    EXPECT_EQ(controller->countThreadsInState(LoadTestWorker::STOPPED), 0);
    EXPECT_EQ(controller->takeErrorText(), L"listener gone");
    EXPECT_EQ(controller->takeErrorText(), L"");
    EXPECT_FALSE(controller->allStopped());

    controller->stopAll();
    EXPECT_EQ(controller->getThreadCount(), 0);
    EXPECT_TRUE(controller->allStopped());
    EXPECT_EQ(workers[3]->getState(), LoadTestWorker::STOPPING);
    // A worker reporting after stopAll is not in the list any more.
    workers[3]->end();
    EXPECT_EQ(controller->getThreadCount(), 0);
}

// Stopping never waits on the caller's thread: stopAll returns at once, and the workers it asked
// count as settling until they report stopped, or for one second by default.
TEST_F(ThreadControllerTest, StopAllReturnsAtOnceAndSettlesWhenTheWorkersHaveStopped)
{
    ThreadController plain(nullptr);
    std::vector<std::shared_ptr<FakeWorker>> made;
    plain.setWorkerFactory([&](const ThreadController::WorkerSetup& spec) {
        made.push_back(std::make_shared<FakeWorker>(spec, started));
        return made.back();
    });
    plain.createThreads(L"Raw", 2, 2, 0, 1, false, 7, std::nullopt, false);
    EXPECT_TRUE(plain.isSettled());
    const auto before = std::chrono::steady_clock::now();
    plain.stopAll();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(2000));
    EXPECT_EQ(plain.getThreadCount(), 0);
    EXPECT_FALSE(plain.isSettled());
    made[0]->end();
    EXPECT_FALSE(plain.isSettled());
    made[1]->end();
    EXPECT_TRUE(plain.isSettled());

    // A worker that never reports stopped is given the grace, then no longer waited for.
    plain.createThreads(L"Raw", 1, 1, 0, 1, false, 7, std::nullopt, false);
    plain.stopAll();
    EXPECT_FALSE(plain.isSettled());
    EXPECT_TRUE(test::waitFor([&] { return plain.isSettled(); }, std::chrono::seconds(5)));
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(1000));
    made[2]->end();
}

// A thread item deleted during a run takes its controller with it: its workers keep the
// statistics they write to, and their reports reach nothing freed.
TEST_F(ThreadControllerTest, WorkersOutliveTheirController)
{
    create(2);
    const std::shared_ptr<Statistics> statistics = workers[0]->spec.statistics;
    controller.reset();
    statistics->report(L"x", 1, L"Response Time", 5.0);
    EXPECT_EQ(statistics->getObjectNames().size(), 1U);
    workers[0]->end(L"after the controller");
    workers[1]->end();
}

OSTREL_TEST_LABEL(ThreadControllerInstance, threads);

// Each document's load test has its own controller, kept for the document's life: other
// controllers (thread items, their copies in sessions) come and go without touching it, and a
// second document shares nothing with the first.
TEST(ThreadControllerInstance, EachDocumentHasItsOwnController)
{
    COstrelDoc document;
    ThreadController* first = &test::loadTestOf(document).getController();
    first->getStatistics()->report(L"kept", 1, L"Response Time", 1.0);
    {
        ThreadController embedded(&document);
    }
    ThreadController* again = &test::loadTestOf(document).getController();
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->getDocument(), &document);
    EXPECT_FALSE(again->getStatistics()->getObjectNames().empty());

    COstrelDoc other;
    ThreadController& second = test::loadTestOf(other).getController();
    EXPECT_NE(&second, first);
    EXPECT_TRUE(second.getStatistics()->getObjectNames().empty());
}

} // namespace ostrel
