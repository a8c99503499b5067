// The response-time graphs the handlers give the Graph pane: an item's own responses, the marked
// items beside it, and a thread item's statistics from its history.
#include "app/chart/CGraph.h"
#include "app/items/http/Request.h"
#include "app/loadtest/ThreadItem.h"
#include "app/loadtest/ThreadItemHandler.h"
#include "core/browser/Response.h"
#include "core/engine/ResponsesItem.h"
#include "core/model/Summary.h"
#include "tests/app/TreeTestDocument.h"

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// Adds a request with one response per time, in order. The errors list may be shorter than the
// times: a missing flag counts as no error. Times { 15, 25 } with errors { false, true } mark the
// second response alone.
Request& addRequest(
    TreeTestDocument& document, ScriptItem& parent, const std::vector<int>& times, const std::vector<bool>& errors = {})
{
    auto& request = document.add<Request>(parent);
    for (std::size_t i = 0; i < times.size(); ++i) {
        auto response = std::make_unique<Response>(&document, std::string("<p/>"), times[i]);
        response->setErrorFlag(i < errors.size() && errors[i]);
        request.getResponses()->addItem(std::move(response));
    }
    return request;
}

// Makes one history snapshot with a summary for each id in plays. An id with an empty list still
// gets a summary, one with nothing played in it, which is not the same as having no summary at
// all. Failures are looked up inside that loop, so a failure count for an id missing from plays
// has no effect.
std::shared_ptr<HistoryEntry> entryOf(
    std::int64_t time, const std::map<long, std::vector<double>>& plays, const std::map<long, int>& failures = {})
{
    auto entry = std::make_shared<HistoryEntry>();
    entry->time = time;
    for (const auto& [id, times] : plays) {
        auto summary = std::make_shared<Summary>();
        for (const double t : times)
            summary->played(t, true);
        // Each failure is recorded as a play of 1 ms, so it pulls the average down as well as
        // marking an error: { 3000 } with one failure averages (3000 + 1) / 2, shown as 1500.
        if (const auto failed = failures.find(id); failed != failures.end())
            for (int i = 0; i < failed->second; ++i)
                summary->played(1, false);
        entry->summaries[id] = summary;
    }
    return entry;
}

} // namespace

// Builds a fresh document per case, since the scale depends on all the responses the graph holds.
TEST(ItemGraph, ScaleFitsTheLongestResponse)
{
    struct Case {
        std::vector<int> times;
        int top;
        int step;
    };
    // The tops of the filled cases fit one rule: whole hundreds of the longest time, at least one,
    // times 101, rounded up to a multiple of the step. 40 gives 1 * 101 = 101 and so 200; 49600
    // gives 496 * 101 = 50096 and so 100000.
    const Case cases[] = {
        { { 40 }, 200, 100 }, // the maximum stays 100: 101 gives a step of 100
        { { 40, 499 }, 500, 100 }, // 4 * 101 = 404: five steps of 100 { { 990 }, 1000, 200 }, { { 4000 }, 4500, 500 },
        { { 49600 }, 100000, 50000 }, // 50096 is past 50000: a step of ten thousands
        { {}, 5000, 1000 }, // no series: the empty chart's scale
    };
    for (const Case& c : cases) {
        // The empty case is traced as -1, because back() on an empty vector is undefined.
        SCOPED_TRACE(testing::Message() << (c.times.empty() ? -1 : c.times.back()));
        TreeTestDocument document;
        Request& request = addRequest(document, *document.script, c.times);
        document.build();
        ItemHandler* handler = document.factory->getHandler(request.getId());
        ASSERT_NE(handler, nullptr);
        const std::shared_ptr<CGraph> graph = handler->getGraph();
        ASSERT_NE(graph, nullptr);
        EXPECT_EQ(graph->getGraphTitle(), L"Response Times");
        // There is a series per response, not per item: the n-th series holds the n-th sample of
        // each item drawn.
        EXPECT_EQ(graph->getSeries().size(), c.times.size());
        EXPECT_EQ(graph->getMaxTick(), c.top);
        EXPECT_EQ(graph->getTickStep(), c.step);
    }
}

// The series index is the sample number and the data set index is the item. The marked item takes
// data set 0 and the item whose handler was asked takes 1, whatever sample is looked at.
TEST(ItemGraph, MarkedItemsComeFirstEachWithItsDataSetAndErrorsMarked)
{
    TreeTestDocument document;
    Request& marked = addRequest(document, *document.script, { 10, 20, 30 });
    Request& shown = addRequest(document, *document.script, { 15, 25 }, { false, true });
    marked.setItemName(L"first");
    document.build();
    // The host keeps marks as item ids; this has to be set before getGraph(), which builds the
    // graph from them.
    document.host.selected.insert(marked.getId());
    ItemHandler* handler = document.factory->getHandler(shown.getId());
    ASSERT_NE(handler, nullptr);
    const std::shared_ptr<CGraph> graph = handler->getGraph();
    ASSERT_NE(graph, nullptr);
    const auto& series = graph->getSeries();
    ASSERT_EQ(series.size(), 3u);
    EXPECT_EQ(series[0]->GetLabel(), L"0");
    EXPECT_EQ(series[2]->GetLabel(), L"2");
    EXPECT_EQ(series[0]->GetData(0), 10);
    EXPECT_EQ(series[2]->GetData(0), 30);
    EXPECT_EQ(series[0]->GetData(1), 15);
    EXPECT_EQ(series[1]->GetData(1), 25);
    // The lists differ in length, 3 and 2, so the longer one sets the number of series and the
    // shorter one leaves a gap, read as a null data set.
    EXPECT_EQ(series[2]->GetDataSet(1), nullptr); // the shown item has two samples only
    EXPECT_FALSE(series[0]->GetDataSet(1)->HasAnnotation(CGraphDataSet::Error));
    EXPECT_TRUE(series[1]->GetDataSet(1)->HasAnnotation(CGraphDataSet::Error));
    EXPECT_EQ(graph->getLegend().GetLegendText(0), document.factory->getHandler(marked.getId())->getGraphLegend());
    EXPECT_EQ(graph->getLegend().GetLegendText(1), handler->getGraphLegend());

    // Kept until released: new results show only in a graph built afresh.
    shown.getResponses()->addItem(std::make_unique<Response>(&document, std::string("<p/>"), 35));
    // Compares the pointers: the same graph object comes back although a response was added.
    EXPECT_EQ(handler->getGraph(), graph);
    handler->releaseGraph();
    const std::shared_ptr<CGraph> rebuilt = handler->getGraph();
    // The old graph is still held by this test's pointer, so its address cannot be reused and the
    // comparison really tells a new object.
    ASSERT_NE(rebuilt, graph);
    EXPECT_EQ(rebuilt->getSeries()[2]->GetData(1), 35);
}

// The responses item has a handler of its own, so the null result below comes from that handler
// and not from a failed lookup.
TEST(ItemGraph, ItemsThatAreNotPlayableHaveNoGraph)
{
    TreeTestDocument document;
    Request& request = addRequest(document, *document.script, { 10 });
    document.build();
    ScriptItem& responses = *request.getResponses();
    ItemHandler* handler = document.factory->getHandler(responses.getId());
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler->getGraph(), nullptr);
}

// Three snapshots become three series, labelled by the time since the first one, and each item
// taking part keeps one data set index through all of them.
TEST(ItemGraph, ThreadItemDrawsItsHistoryPerItem)
{
    TreeTestDocument document;
    auto& threads = document.add<ThreadItem>(*document.script);
    Request& slow = addRequest(document, threads, {});
    Request& quiet = addRequest(document, threads, {});
    Request& idle = addRequest(document, threads, {}); // never played: no data set of its own
    slow.setItemName(L"slow");
    // Only items whose counters hold a time take part.
    threads.getSummary().played(300, true);
    slow.getSummary().played(2500, true);
    quiet.getSummary().played(5, true);
    document.build();

    const long t = 1'700'000'000;
    // The average for "slow" is (2400 + 2600) / 2 = 2500. The start time itself does not show; the
    // later labels come from the differences, 65 s as 1:05 and 3725 s as 01:02:05.
    threads.getHistory().push_back(entryOf(t, { { threads.getId(), { 100 } }, { slow.getId(), { 2400, 2600 } } }));
    threads.getHistory().push_back(
        entryOf(t + 65, { { threads.getId(), {} }, { slow.getId(), { 3000 } }, { quiet.getId(), { 0.0001 } } },
            { { slow.getId(), 1 } }));
    threads.getHistory().push_back(entryOf(t + 3725, { { slow.getId(), { 7000 } } }));

    auto* handler = dynamic_cast<ThreadItemHandler*>(document.factory->getHandler(threads.getId()));
    ASSERT_NE(handler, nullptr);
    const std::shared_ptr<CGraph> all = handler->getGraph();
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->getGraphType(), LINE_GRAPH);
    EXPECT_EQ(all->getGraphTitle(), L"Thread Statistics");
    const auto& series = all->getSeries();
    // One series per history entry, including the last, in which the thread item has no summary.
    ASSERT_EQ(series.size(), 3u);
    EXPECT_EQ(series[0]->GetLabel(), L"0");
    EXPECT_EQ(series[1]->GetLabel(), L"1:05");
    EXPECT_EQ(series[2]->GetLabel(), L"01:02:05");
    // Data sets: 0 the thread item, 1 "slow", 2 the quiet request; the idle one has none.
    EXPECT_EQ(series[0]->GetData(0), 100);
    EXPECT_EQ(series[0]->GetData(1), 2500);
    EXPECT_EQ(series[0]->GetDataSet(2), nullptr); // no counters for it in that snapshot
    EXPECT_EQ(series[1]->GetData(0), -1); // counters, but nothing played in that interval
    EXPECT_EQ(series[1]->GetData(1), 1500);
    EXPECT_EQ(series[1]->GetData(2), 1); // below a thousandth of a millisecond counts as 1
    EXPECT_TRUE(series[1]->GetDataSet(1)->HasAnnotation(CGraphDataSet::Error));
    EXPECT_FALSE(series[0]->GetDataSet(1)->HasAnnotation(CGraphDataSet::Error));
    // The highest data set index in use, not a count: 0, 1 and 2 are taken.
    EXPECT_EQ(series[1]->highestGroup(), 2);
    EXPECT_EQ(all->getLegend().GetLegendText(0), L"All Items");
    EXPECT_EQ(all->getLegend().GetLegendText(1), L"slow");
    // The quiet request was given no name, so its legend is made from its id.
    EXPECT_EQ(all->getLegend().GetLegendText(2), format(L"Item %d", quiet.getId()));
    EXPECT_EQ(all->getMaxTick(), 10000); // the largest average is 7000
    EXPECT_EQ(all->getTickStep(), 1000);
    // The request matters by being in the script; the cast merely marks the variable as used.
    static_cast<void>(idle);

    // An item inside the thread item shows its own line of the same statistics.
    ItemHandler* slowHandler = document.factory->getHandler(slow.getId());
    ASSERT_NE(slowHandler, nullptr);
    const std::shared_ptr<CGraph> one = slowHandler->getGraph();
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->getGraphTitle(), L"Thread Statistics");
    ASSERT_EQ(one->getSeries().size(), 3u);
    // The same 2500 stood in data set 1 of the thread item's graph. With a single item drawn it
    // moves to 0.
    EXPECT_EQ(one->getSeries()[0]->GetData(0), 2500);
    EXPECT_EQ(one->getSeries()[1]->GetData(0), 1500); // 3000 and a failure of 1 ms
    EXPECT_EQ(one->getSeries()[1]->highestGroup(), 0);
    EXPECT_EQ(one->getLegend().GetLegendText(0), L"slow");
}

// Below a minute the label is bare seconds, below an hour m:ss, and from an hour on hh:mm:ss with
// the hours padded to two digits. 330 s is 5 * 60 + 30, so 5:30; 86405 s loses its full day and
// leaves 5.
TEST(ItemGraph, ElapsedLabels)
{
    const std::pair<std::int64_t, const wchar_t*> cases[] = {
        { 0, L"0" }, { 59, L"59" }, { 60, L"1:00" }, { 330, L"5:30" }, { 600, L"10:00" }, { 3600, L"01:00:00" },
        { 86400 + 5, L"5" }, // the span within a day
    };
    for (const auto& [seconds, label] : cases) {
        SCOPED_TRACE(seconds);
        EXPECT_EQ(ThreadItemHandler::elapsedLabel(seconds), label);
    }
}
