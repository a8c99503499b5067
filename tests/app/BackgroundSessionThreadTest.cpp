#include "app/loadtest/BackgroundSessionThread.h"

#include "app/browserhost/BrowseHooks.h"
#include "app/items/http/Request.h"
#include "app/loadtest/ThreadController.h"
#include "app/loadtest/ThreadResultQueue.h"
#include "app/shell/OstrelDoc.h"
#include "core/browser/Browser.h"
#include "core/model/Statistics.h"
#include "core/model/Step.h"

#include "tests/app/LoadProbeRequest.h"
#include "tests/support/HttpFixtureServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace ostrel {

namespace {

using namespace std::chrono_literals;
using test::waitFor;

// Polls the condition until it holds or the deadline passes.

class BackgroundSessionThreadTest : public ::testing::Test {
protected:
    BackgroundSessionThreadTest()
    {
        BrowseHooks::install();
        const std::wstring host = L"127.0.0.1:" + std::to_wstring(test::HttpFixtureServer::httpbin().port());
        step = static_cast<Step*>(document.getRoot().addItem(std::make_unique<Step>(&document, L"load")));
        get = &probe(host, L"/get", L"");
        failing = &probe(host, L"/status/500", L"");
        labelled = &probe(host, L"/anything/${threadNum}", L"mine");
    }
    ~BackgroundSessionThreadTest() override
    {
        controller.stopAll();
        EXPECT_TRUE(BrowserThread::waitForWorkerThreads(30s));
        ThreadResultQueue::drain([](long, std::unique_ptr<ScriptItem>&) { return true; });
    }
    LoadProbeRequest& probe(const std::wstring& host, const std::wstring& path, const std::wstring& label)
    {
        auto& request = static_cast<LoadProbeRequest&>(*step->addItem(std::make_unique<LoadProbeRequest>(&document)));
        request.setHost(host);
        request.setPath(path);
        request.setLabel(label);
        return request;
    }
    std::size_t count(Playable& item, std::wstring_view name, std::wstring_view measure)
    {
        return controller.getStatistics()
            ->getStatistic(format(L"%s (%d)", std::wstring(name), item.getId()), measure)
            .getCount();
    }

    COstrelDoc document;
    Step* step = nullptr;
    LoadProbeRequest* get = nullptr;
    LoadProbeRequest* failing = nullptr;
    LoadProbeRequest* labelled = nullptr;
    ThreadController controller { &document };
};

} // namespace

TEST_F(BackgroundSessionThreadTest, WorkersPlayTheirCopiesAndReportEveryRequest)
{
    controller.setStopAllPause(0ms);
    controller.createThreads(L"Raw", 3, 3, 0, 2, false, step->getId(), std::nullopt, true);
    ASSERT_TRUE(waitFor([&] { return controller.getThreadCount() == 0; }));
    EXPECT_TRUE(BrowserThread::waitForWorkerThreads(30s));

    const std::wstring host = get->getHost(Request::Substitute::No);
    EXPECT_EQ(count(*get, host + L"/get", L"Response Time"), 6U);
    EXPECT_EQ(count(*get, host + L"/get", L"Errors"), 0U);
    // An HTTP error counts once per play under host and path, and its time is still reported.
    EXPECT_EQ(count(*failing, host + L"/status/500", L"Errors"), 6U);
    EXPECT_EQ(count(*failing, host + L"/status/500", L"Response Time"), 6U);
    EXPECT_EQ(count(*labelled, L"[mine] " + host + L"/anything/${threadNum}", L"Response Time"), 6U);

    // The main document's items count every play of every copy once.
    EXPECT_EQ(get->getSummary().getPlayed(), 6);
    EXPECT_EQ(failing->getSummary().getPlayed(), 6);

    // The first response of each play waits in the queue for the main document's item.
    std::map<long, int> responses;
    ThreadResultQueue::drain([&](long id, std::unique_ptr<ScriptItem>& result) {
        EXPECT_NE(result, nullptr);
        ++responses[id];
        return true;
    });
    EXPECT_EQ(responses[get->getId()], 6);
    EXPECT_EQ(responses[labelled->getId()], 6);
}

TEST_F(BackgroundSessionThreadTest, StopEndsEndlessWorkersAndZeroIterationsPlayNothing)
{
    controller.setStopAllPause(0ms);
    controller.createThreads(L"raw", 2, 1, 0, -1, false, step->getId(), std::nullopt, false);
    ASSERT_TRUE(
        waitFor([&] { return count(*get, get->getHost(Request::Substitute::No) + L"/get", L"Response Time") >= 4; }));
    controller.stopAll();
    EXPECT_TRUE(BrowserThread::waitForWorkerThreads(30s));

    ThreadController none(&document);
    none.createThreads(L"Raw", 1, 1, 0, 0, false, step->getId(), std::nullopt, false);
    ASSERT_TRUE(waitFor([&] { return none.getThreadCount() == 0; }));
    EXPECT_EQ(none.getStatistics()->getObjectNames().size(), 0U);

    // A stop during the start delay: the worker never plays.
    ThreadController late(&document);
    late.setStopAllPause(0ms);
    late.createThreads(L"Raw", 2, 1, 60, 1, false, step->getId(), std::nullopt, false);
    ASSERT_TRUE(waitFor([&] { return late.countThreadsInState(BrowserThread::PENDING) == 1; }));
    late.stopThreads(2);
    ASSERT_TRUE(waitFor([&] { return late.getThreadCount() == 0; }));
    EXPECT_TRUE(BrowserThread::waitForWorkerThreads(30s));
}

} // namespace ostrel
