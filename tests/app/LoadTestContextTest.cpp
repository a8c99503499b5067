// Each document owns its load-test state: results reach its tree only on its own thread, its
// listener and workers end before it does, and an external worker's runner process is killed and
// reaped by its owner.

#include "app/loadtest/LoadTestContext.h"

#include "base/ChildProcess.h"
#include "app/loadtest/ThreadController.h"
#include "app/shell/OstrelDoc.h"
#include "core/model/PreferenceSource.h"
#include "core/browser/Response.h"
#include "app/loadtest/ResultsListener.h"
#include "core/engine/ResponsesItem.h"
#include "app/loadtest/ResultsExchange.h"
#include "app/loadtest/SocketStream.h"
#include "app/loadtest/ThreadCommand.h"
#include "app/loadtest/ThreadResult.h"
#include "app/loadtest/ThreadResultItem.h"
#include "core/engine/Step.h"
#include "base/GenericException.h"

#include "tests/app/LoadTestSupport.h"
#include "tests/support/TestLabels.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace ostrel {
namespace {

using namespace std::chrono_literals;

// The listener on a port the system picks.
class AnyPort : public PreferenceSource {
public:
    std::wstring getString(std::wstring_view) override { return {}; }
    int getInt(std::wstring_view name, int defaultValue) override
    {
        return name == RESULTS_LISTENER_PORT_SETTING ? 0 : defaultValue;
    }
    using PreferenceSource::getInt;
};

OSTREL_TEST_LABEL(LoadTestContext, threads);

// Two documents in one process share no load-test state.
TEST(LoadTestContext, EachDocumentHasItsOwn)
{
    COstrelDoc first;
    COstrelDoc second;
    LoadTestContext& one = test::loadTestOf(first);
    LoadTestContext& two = test::loadTestOf(second);
    EXPECT_NE(&one, &two);
    EXPECT_NE(&one.results(), &two.results());
    EXPECT_NE(one.getPool(), two.getPool());
    EXPECT_NE(&one.getController(), &two.getController());
    one.results().queueModified(1);
    EXPECT_EQ(two.results().size(), 0U);
}

// A context holds no pool and no hold on the document's ticks until results can come (a session's
// private copy never asks): the first of the queue, the pool, the controller or the listener
// asked for has every tick of the document file what is queued from then on.
TEST(LoadTestContext, TicksFileResultsOnceAWayForThemWasAsked)
{
    const std::vector<std::pair<std::string, std::function<void(LoadTestContext&)>>> ways = {
        { "queue", [](LoadTestContext& context) { static_cast<void>(context.results()); } },
        { "pool", [](LoadTestContext& context) { static_cast<void>(context.getPool()); } },
        { "controller", [](LoadTestContext& context) { static_cast<void>(context.getController()); } },
        { "listener", [](LoadTestContext& context) { static_cast<void>(context.startListener()); } },
    };
    for (const auto& [way, ask] : ways) {
        SCOPED_TRACE(way);
        AnyPort preferences;
        COstrelDoc document(&preferences);
        auto* step = document.getRoot().addItem(std::make_unique<Step>(&document, L"s"));
        LoadTestContext& context = test::loadTestOf(document);
        EXPECT_TRUE(document.tickSignal.empty());
        ask(context);
        EXPECT_FALSE(document.tickSignal.empty());
        context.results().queueModified(step->getId());
        ASSERT_EQ(context.results().size(), 1U);
        document.tickSignal();
        EXPECT_EQ(context.results().size(), 0U);
        // The pool is made once and kept; so is the Chromium the sessions share.
        EXPECT_EQ(context.getPool(), context.getPool());
        EXPECT_EQ(context.getSharedChromium(), context.getSharedChromium());
    }
}

// A result a runner process sends (one no worker here started) is queued by the listener and
// reaches the tree on the document's tick, never before; once the document has gone, its
// listener takes no connection any more.
TEST(LoadTestContext, ListenerResultsWaitForTheDocumentsTickAndEndWithIt)
{
    AnyPort preferences;
    auto document = std::make_unique<COstrelDoc>(&preferences);
    auto* step = static_cast<Step*>(document->getRoot().addItem(std::make_unique<Step>(document.get(), L"s")));
    ResultsListener& listener = test::loadTestOf(*document).startListener();
    ASSERT_TRUE(listener.waitUntilStarted(5s));
    const int port = listener.getPort();
    const std::string secret = listener.getSecret();

    COstrelDoc sender;
    auto* sent = static_cast<Step*>(sender.getRoot().addItem(std::make_unique<Step>(&sender, L"s")));
    auto* record = sent->getResponses()->addItem(std::make_unique<Response>(&sender, std::string("<p/>"), 5));
    ASSERT_EQ(sent->getId(), step->getId());
    ThreadResult result(LoadTestWorker::RUNNING, *sent);
    result.setProcessId(static_cast<std::uint32_t>(::getpid()) + 1);
    result.addEntry(std::make_shared<ThreadResultItem>(sender, record->getId()));
    EXPECT_EQ(exchangeResult("127.0.0.1", port, secret, result), nullptr);

    EXPECT_EQ(ResponsesItem::find(*step), nullptr);
    EXPECT_EQ(test::loadTestOf(*document).results().size(), 1U);
    document->tickSignal();
    ASSERT_NE(ResponsesItem::find(*step), nullptr);
    EXPECT_EQ(ResponsesItem::find(*step)->getChildCount(), 1U);
    EXPECT_EQ(test::loadTestOf(*document).results().size(), 0U);

    document.reset();
    EXPECT_THROW(static_cast<void>(exchangeResult("127.0.0.1", port, secret, result)), SocketConnectException);
}

OSTREL_TEST_LABEL(ChildProcess, threads);

// The owner of a runner process kills it unless it ended, and reaps it: no process is left.
TEST(ChildProcess, KilledAndReapedByItsOwner)
{
    int error = 0;
    auto endless = ChildProcess::spawn({ "/bin/sleep", "60" }, error);
    ASSERT_NE(endless, nullptr) << error;
    const pid_t pid = endless->getPid();
    EXPECT_EQ(::kill(pid, 0), 0);
    const auto before = std::chrono::steady_clock::now();
    endless.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
    EXPECT_EQ(::kill(pid, 0), -1); // not even a zombie
    EXPECT_EQ(errno, ESRCH);

    auto quick = ChildProcess::spawn({ "/bin/true" }, error);
    ASSERT_NE(quick, nullptr);
    quick->waitForExit();
    EXPECT_EQ(::kill(quick->getPid(), 0), -1);

    EXPECT_EQ(ChildProcess::spawn({ "/nonexistent/ostrun" }, error), nullptr);
    EXPECT_NE(error, 0);
}

} // namespace
} // namespace ostrel
