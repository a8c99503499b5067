// The document's side of load tests: Stop reaches every thread item, the sessions of the tree are
// counted, and clearing results also empties the thread items' histories.

#include "app/items/checks/Assertion.h"
#include "app/items/checks/AssertionFailure.h"
#include "app/loadtest/ThreadItem.h"
#include "tests/app/LoadTestSupport.h"
#include "app/shell/DocumentCommands.h"
#include "app/shell/OstrelDoc.h"
#include "core/browser/Response.h"
#include "core/engine/ResponseError.h"
#include "core/engine/ResponsesItem.h"
#include "core/engine/ScriptEngine.h"
#include "core/model/Summary.h"

#include "tests/app/FakeLoadWorker.h"
#include "tests/support/FakeBrowse.h"
#include "tests/support/FakeBrowser.h"
#include "tests/support/TestLabels.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

// A document with a thread item inside a step and another at the top, each with fake workers;
// the views' hints are kept.
class DocumentLoadTest : public ::testing::Test {
protected:
    DocumentLoadTest()
    {
        preferences.ints[std::wstring(Playable::ADVANCED_TRACING)] = 1; // execution records are kept
        document.setViewsUpdater([this](long hint, Persistent*) { hints.push_back(hint); });
        document.getEngine().setClock(clock);
        step = static_cast<Step*>(document.getRoot().addItem(std::make_unique<Step>(&document, L"outer")));
        inner = addThreadItem(*step, innerFakes);
        top = addThreadItem(document.getRoot(), topFakes);
    }
    ThreadItem* addThreadItem(ScriptItem& parent, test::FakeWorkers& fakes)
    {
        auto* item = static_cast<ThreadItem*>(parent.addItem(std::make_unique<ThreadItem>(&document)));
        fakes.install(item->getThreadController());
        return item;
    }
    template <typename T> static int countOf(ScriptItem& root)
    {
        int count = dynamic_cast<T*>(&root) ? 1 : 0;
        for (const auto& child : root.getSubItems())
            count += countOf<T>(*child);
        return count;
    }

    test::FakeWorkers innerFakes;
    test::FakeWorkers topFakes;
    std::shared_ptr<test::FakeClock> clock = std::make_shared<test::FakeClock>();
    std::vector<long> hints;
    test::FakePreferences preferences;
    COstrelDoc document { &preferences };
    Step* step = nullptr;
    ThreadItem* inner = nullptr;
    ThreadItem* top = nullptr;
};

} // namespace

OSTREL_TEST_LABEL(DocumentLoadTest, threads);

TEST_F(DocumentLoadTest, StopMarksEveryThreadItemAlsoWhenIdle)
{
    ASSERT_FALSE(document.getEngine().isPlaying());
    EXPECT_FALSE(inner->isStopping());
    document.stop();
    EXPECT_TRUE(inner->isStopping());
    EXPECT_TRUE(top->isStopping());
    EXPECT_EQ(hints, std::vector<long> { hints::PLAY_STOPPED });
}

// Pending, running and stopping sessions count; those that ended do not.
TEST_F(DocumentLoadTest, CountsTheSessionsOfItsThreadItems)
{
    EXPECT_EQ(document.play().getThreadCount(), 0);
    EXPECT_FALSE(document.isPlaying());
    inner->setMaxThreads(3);
    top->setMaxThreads(2);
    ASSERT_TRUE(inner->execute());
    ASSERT_TRUE(top->execute());
    EXPECT_EQ(document.play().getThreadCount(), 5);
    EXPECT_TRUE(document.isPlaying());
    innerFakes.workers[0]->stop();
    innerFakes.workers[1]->end();
    EXPECT_EQ(document.play().getThreadCount(), 4);
    inner->getThreadController().stopAll();
    top->getThreadController().stopAll();
    EXPECT_EQ(document.play().getThreadCount(), 0);
}

// Clear results takes out the recorded results and the containers left empty, resets the
// assertions and empties summaries, execution records and the thread items' histories.
TEST_F(DocumentLoadTest, ClearResultsAlsoEmptiesTheHistories)
{
    auto* assertion = static_cast<Assertion*>(step->addItem(std::make_unique<Assertion>(&document)));
    assertion->setChecked(true);
    assertion->addItem(std::make_unique<AssertionFailure>(&document, L"x > 1"));
    step->getResponses()->addItem(std::make_unique<Response>(&document, "<html/>", 12));
    step->warning(L"slow page");
    step->getSummary().played(100, true);
    ASSERT_NE(step->createExecutionRecord(), nullptr);
    // A thread item's results posted by a worker, then a snapshot of its history.
    auto* request = static_cast<Step*>(inner->addItem(std::make_unique<Step>(&document, L"inside")));
    test::loadTestOf(document).results().queueResult(
        request->getId(), std::make_unique<Response>(&document, "<p/>", 3));
    ASSERT_TRUE(inner->execute());
    clock->advance(ThreadItem::HISTORY_INTERVAL_MS);
    inner->poll();
    ASSERT_EQ(inner->getHistory().size(), 1U);
    ASSERT_EQ(countOf<Response>(document.getRoot()), 2);
    ASSERT_EQ(countOf<ResponseError>(document.getRoot()), 1);
    hints.clear();

    DocumentCommands(document).removeResponses(&document.getRoot());

    EXPECT_EQ(countOf<Response>(document.getRoot()), 0);
    EXPECT_EQ(countOf<AssertionFailure>(document.getRoot()), 0);
    EXPECT_EQ(countOf<ResponseError>(document.getRoot()), 0);
    EXPECT_EQ(countOf<ResponsesItem>(document.getRoot()), 0);
    EXPECT_FALSE(assertion->getChecked());
    EXPECT_EQ(assertion->getSummary().getAssertions(), 0);
    EXPECT_EQ(step->getSummary().getPlayed(), 0);
    EXPECT_EQ(document.getRoot().getSummary().getPlayed(), 0);
    EXPECT_TRUE(step->getExecutions().empty());
    EXPECT_TRUE(inner->getHistory().empty());
    EXPECT_EQ(hints.back(), hints::RESPONSES_CLEARED);
    // The tree's other items stay.
    EXPECT_EQ(document.getRoot().find(request->getId()), request);
    EXPECT_EQ(document.getRoot().find(assertion->getId()), assertion);
}

} // namespace ostrel
