#include "app/loadtest/ThreadController.h"

#include "core/model/Statistics.h"

#include "tests/app/FakeLoadWorker.h"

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
        controller->setStopAllPause(std::chrono::milliseconds(0));
        controller->setWorkerFactory([this](const ThreadController::WorkerSpec& spec) {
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
        controller->setStopAllPause(std::chrono::milliseconds(0));
        controller->setWorkerFactory([this](const ThreadController::WorkerSpec& spec) {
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
    EXPECT_EQ(controller->countThreadsInState(BrowserThread::RUNNING), 4);

    // stopThreads passes over a worker that is already stopping and counts only those it asks.
    workers[0]->stop();
    controller->stopThreads(2);
    EXPECT_EQ(controller->countThreadsInState(BrowserThread::STOPPING), 3);
    EXPECT_EQ(workers[3]->getState(), BrowserThread::RUNNING);
    controller->stopThreads(0);
    EXPECT_EQ(workers[3]->getState(), BrowserThread::RUNNING);

    // Workers leave the list as they report; the last error text is kept once.
    workers[1]->end(L"listener gone");
    workers[0]->end();
    EXPECT_EQ(controller->getThreadCount(), 2);
    EXPECT_EQ(controller->countThreadsInState(BrowserThread::STOPPED), 0);
    EXPECT_EQ(controller->takeErrorText(), L"listener gone");
    EXPECT_EQ(controller->takeErrorText(), L"");
    EXPECT_FALSE(controller->allStopped());

    controller->stopAll();
    EXPECT_EQ(controller->getThreadCount(), 0);
    EXPECT_TRUE(controller->allStopped());
    EXPECT_EQ(workers[3]->getState(), BrowserThread::STOPPING);
    // A worker reporting after stopAll is not in the list any more.
    workers[3]->end();
    EXPECT_EQ(controller->getThreadCount(), 0);
}

TEST_F(ThreadControllerTest, StopAllPausesOneSecondByDefault)
{
    ThreadController plain(nullptr);
    const auto before = std::chrono::steady_clock::now();
    plain.stopAll();
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(1000));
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

// Only the process-wide controller's own pointer decides when it is made again: other
// controllers (thread items, their copies in sessions) come and go without touching it.
TEST(ThreadControllerInstance, OtherControllersDoNotResetTheProcessWideOne)
{
    ThreadController* first = ThreadController::getInstance(nullptr);
    first->getStatistics()->report(L"kept", 1, L"Response Time", 1.0);
    {
        ThreadController embedded(nullptr);
    }
    ThreadController* again = ThreadController::getInstance(nullptr);
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->getDocument(), nullptr);
    EXPECT_FALSE(again->getStatistics()->getObjectNames().empty());
    again->getStatistics()->clear();
}

} // namespace ostrel
