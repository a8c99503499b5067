// The Graph page of the main window: the graph of the item selected in the tree, with its series,
// following new results; the empty page for an item without a graph.
#include "ui/shell/PlotView.h"

#include "app/chart/CGraph.h"
#include "app/loadtest/ThreadItem.h"
#include "app/shell/DocumentHints.h"
#include "app/tree/HandlerFactory.h"
#include "app/tree/ItemHandler.h"
#include "core/browser/Response.h"
#include "core/engine/ResponsesItem.h"
#include "core/model/Summary.h"
#include "ui/tree/ScriptTreeModel.h"
#include "ui/tree/ScriptTreeView.h"

#include "tests/ui/support/WindowTestSupport.h"

#include <QTabWidget>

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

class PlotViewTest : public ::testing::Test {
protected:
    PlotViewTest()
    {
        const auto script = writeRequestScript(env.folder.file("graph.ox"), L"127.0.0.1:9", L"/", 2);
        EXPECT_TRUE(env.frame->openDocument(script.wstring()));
        Step& step = static_cast<Step&>(*document().getRoot().getSubItems().front());
        first = static_cast<Request*>(step.getSubItems().at(0).get());
        second = static_cast<Request*>(step.getSubItems().at(1).get());
        env.frame->show();
        auto* tabs = env.frame->findChild<QTabWidget*>(QStringLiteral("TabView"));
        tabs->setCurrentWidget(&env.frame->plotView());
    }

    COstrelDoc& document() { return env.frame->document(); }

    void addResponse(Request& request, int timeMs)
    {
        request.getResponses()->addItem(std::make_unique<Response>(&document(), std::string("<p/>"), timeMs));
        env.frame->scriptTree().onViewHint(hints::GENERAL_REFRESH, nullptr);
        env.frame->scriptTree().refreshNow();
    }

    // Selects the item's node in the tree, as a click does.
    void select(const ScriptItem& item)
    {
        // The tree makes a closed node's children only when it opens: this makes the item's.
        ASSERT_TRUE(env.frame->scriptTree().editor().selectItem(item.getId()));
        ItemHandler* handler = document().getHandlerFactory()->getHandler(item.getId());
        ASSERT_NE(handler, nullptr);
        CScriptTreeView& tree = env.frame->scriptTree();
        const QModelIndex index = tree.treeModel().indexOf(handler->getTreeItem());
        ASSERT_TRUE(index.isValid());
        tree.selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    }

    FrameEnvironment env;
    Request* first = nullptr;
    Request* second = nullptr;
};

} // namespace

TEST_F(PlotViewTest, SelectedItemShowsItsSeriesAndFollowsNewResults)
{
    addResponse(*first, 120);
    addResponse(*first, 80);
    addResponse(*second, 30);
    PlotView& pane = env.frame->plotView();
    ASSERT_TRUE(pane.isVisible());

    select(*first);
    ASSERT_NE(pane.graph(), nullptr);
    EXPECT_EQ(pane.shownItemId(), first->getId());
    ASSERT_EQ(pane.graph()->getSeries().size(), 2u);
    EXPECT_EQ(pane.graph()->getSeries()[0]->GetData(0), 120);
    EXPECT_EQ(pane.graph()->getSeries()[1]->GetData(0), 80);

    select(*second);
    ASSERT_NE(pane.graph(), nullptr);
    ASSERT_EQ(pane.graph()->getSeries().size(), 1u);
    EXPECT_EQ(pane.graph()->getSeries()[0]->GetData(0), 30);

    // A result played for the item shown reaches the page through the document's view update.
    addResponse(*second, 45);
    document().updateViews(hints::ITEM_PLAYED, second);
    ASSERT_EQ(pane.graph()->getSeries().size(), 2u);
    EXPECT_EQ(pane.graph()->getSeries()[1]->GetData(0), 45);

    // A played item that is neither shown nor marked leaves the page as it is.
    const std::shared_ptr<CGraph> before = pane.graph();
    addResponse(*first, 10);
    document().updateViews(hints::ITEM_PLAYED, first);
    EXPECT_EQ(pane.graph(), before);
}

// A step's graph shows its children's response times under the step's name.
TEST_F(PlotViewTest, AStepShowsTheResponseTimesOfItsChildren)
{
    addResponse(*first, 120);
    addResponse(*second, 30);
    PlotView& pane = env.frame->plotView();
    auto& step = static_cast<Step&>(*first->getParent());
    step.setName(L"Checkout");
    select(step);
    ASSERT_NE(pane.graph(), nullptr);
    EXPECT_EQ(pane.shownItemId(), step.getId());
    EXPECT_EQ(pane.graph()->getGraphTitle(), L"Response Times for Step - Checkout");
    std::vector<int> values;
    for (const auto& series : pane.graph()->getSeries())
        for (int k = 0; k < series->GetDataCount(); ++k)
            values.push_back(series->GetData(k));
    EXPECT_NE(std::find(values.begin(), values.end(), 120), values.end());
    EXPECT_NE(std::find(values.begin(), values.end(), 30), values.end());
}

TEST_F(PlotViewTest, ItemWithoutGraphLeavesThePageEmpty)
{
    addResponse(*first, 120);
    PlotView& pane = env.frame->plotView();
    select(*first);
    ASSERT_NE(pane.graph(), nullptr);

    select(*first->getResponses()); // a container of responses has no graph of its own
    EXPECT_EQ(pane.graph(), nullptr);
    EXPECT_EQ(pane.shownItemId(), first->getResponses()->getId());

    select(*first);
    ASSERT_NE(pane.graph(), nullptr);
    env.frame->newDocument(); // another script: nothing of the old one stays on the page
    EXPECT_EQ(pane.graph(), nullptr);
    EXPECT_EQ(pane.shownItemId(), 0);
}

TEST_F(PlotViewTest, HiddenPageFetchesTheGraphWhenShown)
{
    addResponse(*first, 70);
    auto* tabs = env.frame->findChild<QTabWidget*>(QStringLiteral("TabView"));
    tabs->setCurrentIndex(0); // the summary
    PlotView& pane = env.frame->plotView();
    ASSERT_FALSE(pane.isVisible());
    select(*first);
    EXPECT_EQ(pane.graph(), nullptr);
    tabs->setCurrentWidget(&pane);
    ASSERT_NE(pane.graph(), nullptr);
    EXPECT_EQ(pane.graph()->getSeries()[0]->GetData(0), 70);
}

TEST_F(PlotViewTest, LoadTestResultsRedrawTheThreadItemsGraph)
{
    auto& threads = static_cast<ThreadItem&>(*document().getRoot().addItem(std::make_unique<ThreadItem>(&document())));
    threads.getSummary().played(200, true);
    env.frame->scriptTree().onViewHint(hints::GENERAL_REFRESH, nullptr);
    env.frame->scriptTree().refreshNow();
    const auto snapshot = [&threads](std::int64_t time, double average) {
        auto entry = std::make_shared<HistoryEntry>();
        entry->time = time;
        entry->summaries[threads.getId()] = std::make_shared<Summary>();
        entry->summaries[threads.getId()]->played(average, true);
        threads.getHistory().push_back(entry);
    };
    snapshot(1000, 150);
    PlotView& pane = env.frame->plotView();
    select(threads);
    ASSERT_NE(pane.graph(), nullptr);
    ASSERT_EQ(pane.graph()->getSeries().size(), 1u);

    // Each snapshot the thread item takes while its workers run reaches the page.
    snapshot(1005, 250);
    document().updateViews(hints::LOAD_TEST_CHANGED, &threads);
    ASSERT_EQ(pane.graph()->getSeries().size(), 2u);
    EXPECT_EQ(pane.graph()->getSeries()[1]->GetData(0), 250);
    EXPECT_EQ(pane.graph()->getSeries()[1]->GetLabel(), L"5");
}
