// The printed page plan in twips (y upward), through the recording canvas.
#include "app/chart/CGraph.h"

#include "tests/ui/chart/ChartFixtures.h"
#include "tests/ui/chart/RecordingChartDC.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

using test::ChartOp;
using test::RecordingChartDC;

// Prints small charts to a recording canvas in twips and checks the page plan: drawing area,
// title, legend box, 3D depth and markers. SetMargins has to come before PrintGraph, whose results
// are then read from the graph's getters and the recorded operations. The graph keeps state
// between prints, so this first test prints one graph twice, while the others use a new graph for
// each print.
TEST(ChartPrinting, MarginsSetTheAreaAndEachPrintLowersTheBottom)
{
    CGraph graph(LINE_GRAPH);
    graph.SetGraphTitle(L"Printed");
    test::addRows(graph, { { 10 }, { 20 } });
    graph.SetMargins(0, -15000, 1440, 10800, -1440);
    // Starts in pixels on purpose, so that the mapping check below proves PrintGraph switches to
    // twips itself.
    RecordingChartDC dc(std::nullopt, ChartMapping::Pixels);
    // The area is 5760 high and starts at -1440, which reaches -7200; the print ends 90 lower, at
    // -7290.
    EXPECT_EQ(graph.PrintGraph(dc), -7290);
    EXPECT_EQ(dc.mapping(), ChartMapping::Twips);
    // Right margin minus left margin: 10800 - 1440.
    EXPECT_EQ(graph.getDrawingWidth(), 9360);
    EXPECT_EQ(graph.getDrawingHeight(), 5760);
    EXPECT_EQ(graph.getGraphBottom(), -7290);
    const ChartOp* title = dc.findText(L"Printed");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->font.face, L"Times New Roman");
    EXPECT_EQ(title->points[0].y, -1440 - 50);

    RecordingChartDC again(std::nullopt, ChartMapping::Twips);
    EXPECT_EQ(graph.PrintGraph(again), -7380);
    // The top stays at -1440 while the bottom has moved, so the height is now 5850, 90 more than
    // before.
    EXPECT_EQ(graph.getDrawingHeight(), -1440 + 7290);
}

TEST(ChartPrinting, LegendBoxGrowsByPairsOfGroups)
{
    struct Case {
        int groups, height;
    };
    // Each pair of groups adds 480 and an odd group counts as a pair: 2 groups give 600 + 480 =
    // 1080, 3 give 600 + 2 * 480 = 1560, and 5 give 600 + 3 * 480 = 2040.
    for (const Case c : { Case { 5, 2040 }, Case { 2, 1080 }, Case { 3, 1560 } }) {
        SCOPED_TRACE(c.groups);
        CGraph graph(LINE_GRAPH);
        graph.SetLegend(0, L"group");
        test::addRows(graph, { std::vector<int>(static_cast<std::size_t>(c.groups), 10) });
        graph.SetMargins(0, -15000, 1440, 10800, -1440);
        RecordingChartDC dc(std::nullopt, ChartMapping::Twips);
        graph.PrintGraph(dc);
        const ChartOp* heading = dc.findText(L"Legend");
        ASSERT_NE(heading, nullptr);
        // The box is the rectangle drawn just before its heading.
        const auto& ops = dc.ops();
        // Compares addresses, which works because findText points into the same list that ops()
        // returns.
        const auto at = std::find_if(ops.begin(), ops.end(), [&](const ChartOp& op) { return &op == heading; });
        const ChartOp& box = *(at - 1);
        ASSERT_EQ(box.kind, ChartOp::Rectangle);
        // With y upward the top edge has the larger y, so top minus bottom is the positive height.
        EXPECT_EQ(box.points[0].y - box.points[1].y, c.height);
        EXPECT_EQ(box.points[1].x, 10800 - 100);
    }
}

TEST(ChartPrinting, ThreeDimensionalDepthIsFivePercentWhateverTheRatio)
{
    CGraph graph(BAR_GRAPH_3D);
    // A ratio of 0.2 that printing must ignore; if it were used, the depth would be four times the
    // expected one.
    graph.Set3DDepthRatio(0.2);
    test::addRows(graph, { { 10 }, { 20 } });
    graph.SetMargins(0, -15000, 1440, 10800, -1440);
    RecordingChartDC dc(std::nullopt, ChartMapping::Twips);
    graph.PrintGraph(dc);
    EXPECT_EQ(graph.getDepth(), static_cast<int>(0.05 * graph.getPlotHeight()));
    // Keeps the equality above from passing as 0 == 0.
    EXPECT_GT(graph.getDepth(), 0);
}

TEST(ChartPrinting, SeriesAreDrawnInTwipsAboveTheAxis)
{
    CGraph graph(LINE_GRAPH);
    graph.SetTickLimits(0, 100, 20);
    test::addRows(graph, { { 50 }, { 100 } });
    graph.SetMargins(0, -15000, 1440, 10800, -1440);
    RecordingChartDC dc(std::nullopt, ChartMapping::Twips);
    graph.PrintGraph(dc);
    const auto markers = dc.ofKind(ChartOp::Ellipse);
    ASSERT_EQ(markers.size(), 2u);
    for (const ChartOp& marker : markers) {
        // Upward from the axis and inside the plot, in twips.
        EXPECT_GT(marker.points[1].y, graph.getOriginY());
        // The 90 twips leave room for the part of a marker that reaches past its value's own
        // position.
        EXPECT_LE(marker.points[1].y, graph.getOriginY() + graph.getPlotHeight() + 90);
        EXPECT_GE(marker.points[0].x, graph.getOriginX());
        EXPECT_LE(marker.points[1].x, graph.getOriginX() + graph.getPlotWidth() + 90);
    }
    // The value 100 has to stand higher than 50, which in this mapping means a larger y.
    EXPECT_GT(markers[1].points[1].y, markers[0].points[1].y);
}

} // namespace
} // namespace ostrel
