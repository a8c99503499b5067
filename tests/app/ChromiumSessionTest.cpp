// Load-test sessions with the "MSHTML" engine: each session plays in a browser context of its own
// of the load test's one headless Chromium, which the first session launches and the last one's
// end closes; each session drives it on its own thread.
#include "app/items/http/Request.h"
#include "app/loadtest/BackgroundSessionThread.h"
#include "app/loadtest/ThreadController.h"
#include "app/loadtest/ThreadItem.h"
#include "tests/app/LoadTestSupport.h"
#include "app/shell/OstrelDoc.h"
#include "core/browser/Response.h"
#include "core/engine/ResponsesItem.h"
#include "core/model/Statistics.h"

#include "tests/app/LoadProbeRequest.h"
#include "tests/app/SessionProbes.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/TestLabels.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace ostrel {

namespace {

using namespace std::chrono_literals;
using test::waitFor;

// Chromium processes started by this process that are still alive.
int chromiumChildren()
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string line;
        std::getline(std::ifstream(entry.path() / "stat"), line);
        const auto close = line.rfind(')');
        if (close == std::string::npos || line.find("chromium") == std::string::npos)
            continue;
        char state = 0;
        pid_t parent = 0;
        std::istringstream(line.substr(close + 2)) >> state >> parent;
        if (parent == ::getpid() && state != 'Z')
            ++count;
    }
    return count;
}

class ChromiumSessionTest : public ::testing::Test {
protected:
    ~ChromiumSessionTest() override
    {
        EXPECT_TRUE(test::loadTestOf(document).waitForWorkers(30s) == 0U);
        test::dropQueuedResults(document);
    }
    Request& request(ScriptItem& parent, const std::wstring& path)
    {
        auto& added = static_cast<Request&>(*parent.addItem(std::make_unique<Request>(&document)));
        added.setHost(host);
        added.setPath(path);
        added.setQuiescenceTimeMs(100); // the fixture pages are quiet once loaded
        return added;
    }
    std::size_t count(Statistics& statistics, const std::wstring& name, const Playable& item, std::wstring_view measure)
    {
        return statistics.getStatistic(format(L"%s (%d)", name, item.getId()), measure).getCount();
    }

    const std::wstring host = L"127.0.0.1:" + std::to_wstring(test::HttpFixtureServer::httpbin().port());
    COstrelDoc document;
};

} // namespace

OSTREL_TEST_LABEL(ChromiumSessionTest, browser);

// A thread item with the "MSHTML" engine: its sessions play requests and navigations in Chromium,
// report them to the statistics, and their responses reach the main document's items.
TEST_F(ChromiumSessionTest, ThreadItemPlaysInChromiumAndItsResultsReachTheMainDocument)
{
    const int chromiumBefore = chromiumChildren();
    auto& item = static_cast<ThreadItem&>(*document.getRoot().addItem(std::make_unique<ThreadItem>(&document)));
    item.setEngine(L"MSHTML");
    item.setMaxThreads(2);
    item.setDurationType(ThreadItem::ITERATIONS);
    item.setMaxIterations(2);
    Request& page = request(item, L"/html");
    Request& failing = request(item, L"/status/500");
    auto& navigation = static_cast<NavigationProbe&>(*item.addItem(std::make_unique<NavigationProbe>(&document)));
    navigation.reference = L"Links";
    navigation.url = L"http://" + host + L"/links/2/0";
    navigation.setQuiescenceTimeMs(100);

    ASSERT_TRUE(item.execute());
    ASSERT_TRUE(waitFor(
        [&] {
            document.tickSignal();
            return item.getThreadController().getThreadCount() == 0 && test::loadTestOf(document).results().size() == 0;
        },
        60s));
    document.tickSignal();

    Statistics& statistics = *item.getThreadController().getStatistics();
    EXPECT_EQ(count(statistics, host + L"/html", page, L"Response Time"), 4U);
    EXPECT_EQ(count(statistics, host + L"/html", page, L"Errors"), 0U);
    EXPECT_EQ(count(statistics, host + L"/status/500", failing, L"Errors"), 4U);
    EXPECT_EQ(count(statistics, L"Links", navigation, L"Response Time"), 4U);

    EXPECT_EQ(page.getSummary().getPlayed(), 4);
    EXPECT_EQ(failing.getSummary().getFailed(), 4);
    EXPECT_EQ(navigation.getSummary().getPlayed(), 4);
    ASSERT_EQ(page.getResponses()->getSubItems().size(), 4U);
    const auto& first = static_cast<Response&>(*page.getResponses()->getSubItems().front());
    EXPECT_NE(first.getContent().find("Herman Melville"), std::string::npos);
    EXPECT_NE(static_cast<Response&>(*navigation.getResponses()->getSubItems().front()).getContent().find("href"),
        std::string::npos);

    ASSERT_TRUE(test::loadTestOf(document).waitForWorkers(30s) == 0U);
    EXPECT_EQ(chromiumChildren(), chromiumBefore);
}

// The sessions of a load test share one Chromium, which ends with the last session's thread, even
// while the session objects live on elsewhere; endless sessions end cleanly when stopped.
TEST_F(ChromiumSessionTest, SessionsShareOneChromiumThatEndsWithTheirThreads)
{
    const int chromiumBefore = chromiumChildren();
    auto& step = *document.getRoot().addItem(std::make_unique<Step>(&document, L"load"));
    Request& page = request(step, L"/get");
    ThreadController controller(&document);
    controller.setStopGrace(0ms);
    std::vector<std::shared_ptr<LoadTestWorker>> kept;
    controller.setWorkerFactory([&](const ThreadController::WorkerSetup& spec) {
        auto worker = std::make_shared<BackgroundSessionThread>(spec);
        kept.push_back(worker);
        return worker;
    });
    controller.createThreads(L"MSHTML", 3, 3, 0, -1, false, step.getId(), std::nullopt, true);
    ASSERT_TRUE(waitFor(
        [&] {
            return controller.getStatistics()
                       ->getStatistic(format(L"%s/get (%d)", host, page.getId()), L"Response Time")
                       .getCount()
                >= 6;
        },
        60s));
    EXPECT_EQ(chromiumChildren(), chromiumBefore + 1);
    controller.stopAll();
    ASSERT_TRUE(test::loadTestOf(document).waitForWorkers(30s) == 0U);
    ASSERT_EQ(kept.size(), 3U);
    for (const auto& worker : kept)
        EXPECT_TRUE(worker->isStopped());
    EXPECT_EQ(chromiumChildren(), chromiumBefore);
    EXPECT_EQ(controller.getThreadCount(), 0);
}

} // namespace ostrel
