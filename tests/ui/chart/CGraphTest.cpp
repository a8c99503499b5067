// The chart model: scale, colours, legends, settings and series ownership.
#include "app/chart/CGraph.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace ostrel {
namespace {

// Points are added in the order given and a group may occur twice, which the lookup tests rely on.
std::unique_ptr<CGraphSeries> series(const std::wstring& label, std::initializer_list<std::pair<int, int>> points)
{
    auto s = std::make_unique<CGraphSeries>();
    s->SetLabel(label);
    for (const auto& [group, value] : points)
        s->SetData(group, value);
    return s;
}

TEST(CGraph, TickCountIsTheCeilingOfRangeOverStep)
{
    struct Case {
        int min, max, step, count;
    };
    // A part step counts as a whole tick: 4500 / 1000 = 4.5 gives 5, and 100 / 30 = 3.3 gives 4.
    const Case cases[] = {
        { 0, 5000, 1000, 5 }, { 0, 4500, 1000, 5 }, { 0, 100, 30, 4 }, { 0, 100, 10, 10 },
        { 100, 100, 10, 0 }, // a zero range: no ticks
        { 0, 100, 0, 0 }, // a zero step would divide by zero: no ticks
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " by " << c.step);
        CGraph graph(LINE_GRAPH);
        graph.SetTickLimits(c.min, c.max, c.step);
        EXPECT_EQ(graph.getTickCount(), c.count);
    }
}

TEST(CGraph, ColoursAreFoundByPositionAndAlwaysAppended)
{
    CGraph graph(LINE_GRAPH);
    graph.SetColor(0, RGB(255, 0, 0));
    graph.SetColor(1, RGB(0, 255, 0));
    graph.SetColor(2, RGB(0, 0, 255));
    EXPECT_EQ(graph.GetColor(2), RGB(0, 0, 255));
    // A position past the end reads as black instead of failing.
    EXPECT_EQ(graph.GetColor(3), RGB(0, 0, 0));
    EXPECT_EQ(graph.GetColor(-1), RGB(255, 0, 0)); // negative positions read the head

    // The position given to SetColor does not replace anything: this fourth call appends, so
    // position 0 stays red and the new colour is found at 3.
    graph.SetColor(0, RGB(9, 9, 9));
    EXPECT_EQ(graph.GetColor(0), RGB(255, 0, 0));
    EXPECT_EQ(graph.GetColor(3), RGB(9, 9, 9));

    // Four colours occupy positions 0 to 3, so 4 is the first invalid one; the failed call leaves
    // the list as it was.
    EXPECT_THROW(graph.RemoveColor(4), std::invalid_argument);
    EXPECT_EQ(graph.GetColor(3), RGB(9, 9, 9));
    // Removal closes the gap, so the second colour moves to position 0.
    graph.RemoveColor(0);
    EXPECT_EQ(graph.GetColor(0), RGB(0, 255, 0));
}

TEST(CGraph, LegendsAreFoundByPositionAndScatterChartsHaveNone)
{
    CGraph scatter(SCATTER_GRAPH);
    scatter.SetLegend(0, L"ignored");
    EXPECT_EQ(scatter.HasLegend(0), 0);
    EXPECT_EQ(scatter.getLegend().GetCount(), 0);

    CGraph graph(LINE_GRAPH);
    EXPECT_EQ(graph.HasLegend(0), 0);
    graph.SetLegend(5, L"first"); // the index is kept but not consulted
    graph.SetLegend(0, L"second, longer");
    // Lookup goes by the order of the calls, so the text set with index 5 is at position 0. A
    // position without a legend gives an empty text.
    EXPECT_EQ(graph.getLegend().GetLegendText(0), L"first");
    EXPECT_EQ(graph.getLegend().GetLegendText(2), L"");
    // The length is that of the longest text: "second, longer" has 14 characters, "first" only 5.
    EXPECT_EQ(graph.getLegend().GetLegendLength(), 14);
    EXPECT_NE(graph.HasLegend(1), 0);
    EXPECT_EQ(graph.HasLegend(2), 0);

    EXPECT_THROW(graph.RemoveLegend(2), std::invalid_argument);
    EXPECT_EQ(graph.getLegend().GetCount(), 2);
    graph.RemoveAllLegends();
    EXPECT_EQ(graph.getLegend().GetCount(), 0);
}

TEST(CGraph, QuadTypeAlignmentAndMarginsFollowTheirRules)
{
    CGraph line(LINE_GRAPH);
    line.SetGraphQuadType(2);
    // A line chart does not accept quad type 2 and ends up with 1; the bar chart below takes 2 but
    // falls back to 1 for the unknown 7.
    EXPECT_EQ(line.getQuadType(), 1);

    CGraph bar(BAR_GRAPH);
    bar.SetGraphQuadType(2);
    EXPECT_EQ(bar.getQuadType(), 2);
    bar.SetGraphQuadType(7);
    EXPECT_EQ(bar.getQuadType(), 1);

    CGraph line3D(LINE_GRAPH_3D);
    line3D.SetGraphAlignment(0);
    // The 3D line chart keeps alignment 1 whatever is asked here, while the flat one accepts 0.
    EXPECT_EQ(line3D.getGraphAlignment(), 1);
    line.SetGraphAlignment(0);
    EXPECT_EQ(line.getGraphAlignment(), 0);

    struct Case {
        int bottom, graphBottom;
    };
    // The bottom margin has a limit: -15000 comes back as -7200, while -5000 lies within it and is
    // kept.
    for (const Case c : { Case { -15000, -7200 }, Case { -5000, -5000 } }) {
        SCOPED_TRACE(c.bottom);
        CGraph graph(LINE_GRAPH);
        graph.SetMargins(0, c.bottom, 1440, 10800, -1440);
        EXPECT_EQ(graph.getGraphBottom(), c.graphBottom);
    }
}

TEST(CGraph, GroupCountIsTakenWhenASeriesIsAdded)
{
    CGraph graph(LINE_GRAPH);
    graph.AddSeries(series(L"1", { { 0, 10 }, { 1, 20 } }));
    auto late = std::make_unique<CGraphSeries>();
    // The graph takes ownership of the series, so this reference is the way to fill it after it
    // has been added.
    CGraphSeries& filledLater = *late;
    graph.AddSeries(std::move(late));
    for (int g = 0; g < 5; ++g)
        filledLater.SetData(g, g);
    // The count stays at 2, from the first series, although the second now holds five groups:
    // filling a series does not update the graph.
    EXPECT_EQ(graph.getLargestDataCount(), 2);

    // A group left without a point still counts up to the highest group used: its line and
    // legend row must not vanish.
    graph.AddSeries(series(L"3", { { 0, 1 }, { 3, 1 } }));
    // The highest group is 3, so the count is 3 + 1 = 4 although only two points were set. It is
    // not 5, so adding a series does not count the earlier ones again.
    EXPECT_EQ(graph.getLargestDataCount(), 4);
}

TEST(CGraphSeries, LookupsFindTheFirstPointOfAGroup)
{
    auto s = series(L"a", { { 1, 10 }, { 1, 20 } });
    EXPECT_EQ(s->GetData(1), 10);
    // A missing group reads as 0, just like a real value of 0; only the null from GetDataSet tells
    // the two apart.
    EXPECT_EQ(s->GetData(0), 0);
    EXPECT_EQ(s->GetDataSet(0), nullptr);
    s->SetSkipDataPoint(2);
    // The skipped group is stored as a point of its own, which makes three with the two of group
    // 1.
    EXPECT_EQ(s->GetDataCount(), 3);
    EXPECT_EQ(s->GetSkip(2), 0);
    // The X and Y values are the group and value of the first point, (1, 10), so a series without
    // points has none to give and throws.
    EXPECT_EQ(s->GetXDataValue(), 1);
    EXPECT_EQ(s->GetYDataValue(), 10);
    s->GetDataSet(1)->AddAnnotation(CGraphDataSet::Error);
    EXPECT_NE(s->GetDataSet(1)->HasAnnotation(CGraphDataSet::Error), 0);

    CGraphSeries empty;
    EXPECT_THROW((void)empty.GetXDataValue(), std::invalid_argument);
    EXPECT_THROW((void)empty.GetYDataValue(), std::invalid_argument);
}

TEST(CGraph, RemoveSeriesRemovesOnlyTheFirstWithThatLabel)
{
    CGraph graph(LINE_GRAPH);
    graph.AddSeries(series(L"same", { { 0, 1 } }));
    graph.AddSeries(series(L"other", { { 0, 2 } }));
    graph.AddSeries(series(L"same", { { 0, 3 } }));
    // An unknown label is ignored without an exception, unlike an invalid colour or legend
    // position.
    graph.RemoveSeries(L"none");
    ASSERT_EQ(graph.getSeries().size(), 3u);
    graph.RemoveSeries(L"same");
    ASSERT_EQ(graph.getSeries().size(), 2u);
    EXPECT_EQ(graph.getSeries()[0]->GetLabel(), L"other");
    // The value 3 identifies the survivor as the later of the two series labelled "same".
    EXPECT_EQ(graph.getSeries()[1]->GetData(0), 3);

    graph.SetColor(0, RGB(1, 2, 3));
    graph.SetLegend(0, L"kept on");
    graph.RemoveAllData();
    EXPECT_TRUE(graph.getSeries().empty());
    // The colours go with the series, so position 0 reads as black again.
    EXPECT_EQ(graph.GetColor(0), RGB(0, 0, 0));
    EXPECT_EQ(graph.getLargestDataCount(), 1); // kept, as the legend flag
}

} // namespace
} // namespace ostrel
