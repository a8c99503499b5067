// What the series renderers draw, through the recording canvas.
#include "app/chart/CGraph.h"
#include "app/chart/ChartMath.h"

#include "tests/ui/chart/ChartFixtures.h"
#include "tests/ui/chart/RecordingChartDC.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace ostrel {
namespace {

using test::ChartOp;
using test::RecordingChartDC;

// Draws charts on a recording canvas and compares the recorded shapes with positions worked out
// again from the graph's own layout. The helpers draw a one-group line chart, find a category's
// centre and pick lines by pen colour; the tests then go through line, bar, 3D bar, pie and
// scatter charts, while the box statistics are checked as a plain calculation. Expected
// coordinates are read from the graph after DrawGraph, because drawing sets the layout. The scale
// formula leaves 10 pixels of the plot height unused.
constexpr ChartColour BLUE = RGB(0, 0, 255);

// Keeps the graph next to its recording, since the expected positions need the layout left behind
// by that drawing.
struct Drawn {
    std::unique_ptr<CGraph> graph;
    RecordingChartDC dc;
};

// A one-group line chart of these values, one category each, drawn at 800 x 450 (plot height 320).
std::unique_ptr<Drawn> drawLine(const std::vector<int>& values, int min = 0, int max = 500, bool noPoints = false)
{
    auto drawn = std::make_unique<Drawn>();
    drawn->graph = std::make_unique<CGraph>(LINE_GRAPH);
    CGraph& graph = *drawn->graph;
    graph.SetTickLimits(min, max, 100);
    graph.SetColor(0, BLUE);
    graph.SetNoPoints(noPoints ? 1 : 0);
    for (std::size_t i = 0; i < values.size(); ++i)
        graph.AddSeries(test::chartSeries(std::to_wstring(i + 1), { values[i] }));
    const ChartSize size { 800, 450 };
    graph.DrawGraph(drawn->dc, &size);
    return drawn;
}

// j counts from 1: the slot's right edge, less half a slot. With a plot width of 300 and three
// series a slot is 100, so category 1 is at the origin plus 50 and category 3 at plus 250. The
// graph must have at least one series, or the slot width divides by zero.
int categoryX(const CGraph& graph, int j)
{
    const int slot = graph.getPlotWidth() / static_cast<int>(graph.getSeries().size());
    return graph.getOriginX() + j * slot - slot / 2;
}

// The pen colour separates the series from axes and frame, so a test must give its series a colour
// that those do not use.
std::vector<ChartOp> linesOf(const RecordingChartDC& dc, ChartColour colour)
{
    std::vector<ChartOp> found;
    for (const ChartOp& op : dc.ofKind(ChartOp::Line))
        if (op.pen.colour == colour)
            found.push_back(op);
    return found;
}

TEST(ChartLineRenderer, BridgesOverValuesOfZeroOrLess)
{
    for (const int gap : { 0, -1 }) {
        SCOPED_TRACE(gap);
        const auto drawn = drawLine({ 100, gap, 300 });
        const CGraph& g = *drawn->graph;
        // At a plot height of 320 this is 310 / 500 = 0.62 pixels per unit, which puts 100 at 62
        // pixels and 300 at 186 above the axis.
        const double scale = (g.getPlotHeight() - 10) / 500.0;
        const int y1 = g.getOriginY() - chart::trunc(100 * scale), y3 = g.getOriginY() - chart::trunc(300 * scale);
        const int x1 = categoryX(g, 1), x3 = categoryX(g, 3);
        const auto markers = drawn->dc.ofKind(ChartOp::Ellipse);
        // Three categories but two markers: the value in the middle gets none.
        ASSERT_EQ(markers.size(), 2u);
        // A marker's box reaches 3 pixels from its centre each way, so points[0] is its upper left
        // corner and points[1] its lower right.
        EXPECT_EQ(markers[0].points[0], (ChartPoint { x1 - 3, y1 - 3 }));
        EXPECT_EQ(markers[1].points[1], (ChartPoint { x3 + 3, y3 + 3 }));
        EXPECT_EQ(markers[0].brush.colour, BLUE);
        const auto segments = linesOf(drawn->dc, BLUE);
        // One segment runs straight from category 1 to category 3; a line broken at the gap would
        // leave none, and one drawn through it would leave two.
        ASSERT_EQ(segments.size(), 1u);
        // With markers the line does not join the centres: it starts 2 pixels right of the first,
        // ends 3 before the second and lies 1 pixel higher.
        EXPECT_EQ(segments[0].points[0], (ChartPoint { x1 + 2, y1 - 1 }));
        EXPECT_EQ(segments[0].points[1], (ChartPoint { x3 - 3, y3 - 1 }));
    }
}

TEST(ChartLineRenderer, ClampsAValueAboveTheDrawingAndKeepsSmallValuesVisible)
{
    const auto high = drawLine({ 1000000 });
    const CGraph& g = *high->graph;
    const double scale = (g.getPlotHeight() - 10) / 500.0;
    // A value above the maximum is held 5 pixels above the top tick: 310 + 5 = 315, still inside
    // the plot height of 320.
    const int y = g.getOriginY() - (chart::trunc(500 * scale) + 5);
    ASSERT_EQ(high->dc.ofKind(ChartOp::Ellipse).size(), 1u);
    EXPECT_EQ(high->dc.ofKind(ChartOp::Ellipse)[0].points[0].y, y - 3);

    // Minimum 100: a value at the minimum sits on the axis, one just above it at least trunc(scale) up.
    const auto low = drawLine({ 100, 101 }, 100, 200);
    const CGraph& l = *low->graph;
    // 310 pixels over a range of 100 are 3.1 per unit, cut to 3, so the value 101 stands 3 pixels
    // above the axis.
    const int minimumHeight = chart::trunc((l.getPlotHeight() - 10) / 100.0);
    // Without this the two marker positions could be too close to tell the cases apart.
    ASSERT_GT(minimumHeight, 1);
    const auto markers = low->dc.ofKind(ChartOp::Ellipse);
    ASSERT_EQ(markers.size(), 2u);
    // Adding 3 turns the top of the marker's box back into its centre.
    EXPECT_EQ(markers[0].points[0].y + 3, l.getOriginY());
    EXPECT_EQ(markers[1].points[0].y + 3, l.getOriginY() - minimumHeight);
}

TEST(ChartLineRenderer, NoPointsJoinsCentresWithoutMarkers)
{
    const auto drawn = drawLine({ 100, 200 }, 0, 500, true);
    const CGraph& g = *drawn->graph;
    EXPECT_TRUE(drawn->dc.ofKind(ChartOp::Ellipse).empty());
    const auto segments = linesOf(drawn->dc, BLUE);
    ASSERT_EQ(segments.size(), 1u);
    const double scale = (g.getPlotHeight() - 10) / 500.0;
    // Without markers the segment joins the exact centres, here 62 and 124 pixels up, with none of
    // the small offsets used beside a marker.
    EXPECT_EQ(segments[0].points[0], (ChartPoint { categoryX(g, 1), g.getOriginY() - chart::trunc(100 * scale) }));
    EXPECT_EQ(segments[0].points[1], (ChartPoint { categoryX(g, 2), g.getOriginY() - chart::trunc(200 * scale) }));
}

TEST(ChartLineRenderer, OutlinesAnErrorSampleInRed)
{
    CGraph graph(LINE_GRAPH);
    graph.SetTickLimits(0, 500, 100);
    graph.SetColor(0, BLUE);
    for (int i = 0; i < 3; ++i) {
        auto s = test::chartSeries(L"s", { 100 * (i + 1) });
        // The annotation is put on the data set of group 0 before the series is moved into the
        // graph, after which s is empty.
        if (i == 1)
            s->GetDataSet(0)->AddAnnotation(CGraphDataSet::Error);
        graph.AddSeries(std::move(s));
    }
    RecordingChartDC dc;
    graph.DrawGraph(dc);
    const auto markers = dc.ofKind(ChartOp::Ellipse);
    ASSERT_EQ(markers.size(), 3u);
    EXPECT_EQ(markers[0].pen.colour, RGB(0, 0, 0));
    EXPECT_EQ(markers[1].pen.colour, RGB(255, 0, 0));
    EXPECT_EQ(markers[2].pen.colour, RGB(0, 0, 0));
    EXPECT_EQ(dc.currentPen(), ChartPen {}); // everything selected was put back
    EXPECT_EQ(dc.currentBrush(), ChartBrush {});
}

TEST(ChartBarRenderer, GroupsStandSideBySideCentredOnTheirCategory)
{
    CGraph graph(BAR_GRAPH);
    graph.SetGraphQuadType(1);
    graph.SetTickLimits(0, 100, 10);
    const ChartColour colours[] = { RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255) };
    for (const ChartColour c : colours)
        graph.SetColor(0, c);
    test::addRows(graph, { { 10, 20, 30 }, { 40, 50, 60 }, { 70, 80, 90 } });
    RecordingChartDC dc;
    const ChartSize size { 378, 400 };
    graph.DrawGraph(dc, &size);
    // The x positions below rest on this width, so a layout change stops the test here with a
    // clear cause.
    ASSERT_EQ(graph.getPlotWidth(), 300); // three 100-pixel slots
    std::vector<ChartOp> bars;
    // Leaves out rectangles filled with white, so that only the bars in group colours are counted.
    for (const ChartOp& op : dc.ofKind(ChartOp::Rectangle))
        if (op.brush.colour != RGB(255, 255, 255))
            bars.push_back(op);
    ASSERT_EQ(bars.size(), 9u);
    // Half of the first 100-pixel slot.
    const int centre = graph.getOriginX() + 50;
    for (int g = 0; g < 3; ++g) {
        SCOPED_TRACE(g);
        // Bars are 20 pixels wide and touch: group 0 covers 20 to 40 from the origin, group 1 40
        // to 60 and group 2 60 to 80, which together is centred on 50.
        EXPECT_EQ(bars[static_cast<std::size_t>(g)].points[0].x, centre - 30 + 20 * g);
        EXPECT_EQ(bars[static_cast<std::size_t>(g)].points[1].x, centre - 10 + 20 * g);
        EXPECT_EQ(bars[static_cast<std::size_t>(g)].points[1].y, graph.getOriginY());
        EXPECT_EQ(bars[static_cast<std::size_t>(g)].brush.colour, colours[g]);
    }
}

TEST(ChartBoxStatistics, MedianAndQuartilesFollowTheHalvesRule)
{
    // Quartiles are the medians of the lower and upper half, with the middle value left out when
    // the count is odd. Means are cut to whole numbers: 1 to 8 has the median (4 + 5) / 2 = 4, a
    // lower quartile of (2 + 3) / 2 = 2 and an upper one of (6 + 7) / 2 = 6. The values 7 down to
    // 1 show that the input need not be sorted.
    struct Case {
        std::vector<int> values;
        chart::BoxStatistics expected;
    };
    const Case cases[] = {
        { { 1, 2, 3, 4, 5, 6, 7, 8 }, { 1, 2, 4, 6, 8 } },
        { { 7, 6, 5, 4, 3, 2, 1 }, { 1, 2, 4, 6, 7 } },
        { { 1, 4 }, { 1, 1, 2, 4, 4 } },
        { { 9 }, { 9, 9, 9, 9, 9 } }, // a single value is its own box
        { { -5, 10 }, { 0, 0, 5, 10, 10 } }, // negative values count as 0
        { {}, { 0, 0, 0, 0, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.values));
        const chart::BoxStatistics s = chart::boxStatistics(c.values);
        EXPECT_EQ(s.minimum, c.expected.minimum);
        EXPECT_EQ(s.lowerQuartile, c.expected.lowerQuartile);
        EXPECT_EQ(s.median, c.expected.median);
        EXPECT_EQ(s.upperQuartile, c.expected.upperQuartile);
        EXPECT_EQ(s.maximum, c.expected.maximum);
    }
}

TEST(Chart3DBarRenderer, SideIsDarkerAndTopLighter)
{
    CGraph graph(BAR_GRAPH_3D);
    graph.SetColor(0, RGB(20, 100, 250));
    test::addRows(graph, { { 50 } });
    RecordingChartDC dc;
    graph.DrawGraph(dc);
    const auto faces = dc.ofKind(ChartOp::Polygon);
    ASSERT_EQ(faces.size(), 2u);
    // The side is 35 darker in each channel and stops at 0: (20, 100, 250) becomes (0, 65, 215).
    EXPECT_EQ(faces[0].brush.colour, RGB(0, 65, 215));
    // The top is 35 lighter and stops at 255: (20, 100, 250) becomes (55, 135, 255).
    EXPECT_EQ(faces[1].brush.colour, RGB(55, 135, 255));
    EXPECT_EQ(faces[0].points[2].x - faces[0].points[1].x, graph.getDepth());
}

TEST(ChartPieRenderer, SlicesShareTheTotalFromTheLeftMostPoint)
{
    CGraph graph(PIE_GRAPH);
    // The total is 4, so the shares are 1/4, 1/4 and 2/4.
    test::addRows(graph, { { 1, 1, 2 } });
    RecordingChartDC dc;
    const ChartSize size { 800, 600 };
    graph.DrawGraph(dc, &size);
    std::vector<std::wstring> percentages;
    for (const std::wstring& text : dc.texts())
        if (text.ends_with(L"%"))
            percentages.push_back(text);
    EXPECT_EQ(percentages, (std::vector<std::wstring> { L"25%", L"25%", L"50%" }));
    const auto slices = dc.ofKind(ChartOp::Pie);
    ASSERT_EQ(slices.size(), 3u);
    const ChartPoint boxTopLeft = slices[0].points[0];
    // Half the width of the box around the pie, which is its radius.
    const int r = (slices[0].points[1].x - boxTopLeft.x) / 2;
    // points[2] is where a slice starts and points[3] where it ends. The first starts at the left
    // edge, one pixel above the middle of the box.
    EXPECT_EQ(slices[0].points[2], (ChartPoint { boxTopLeft.x, boxTopLeft.y + r - 1 }));
    EXPECT_EQ(slices[1].points[2], slices[0].points[3]); // each slice starts where the last ended
    // The last slice ends exactly where the first began, so rounding leaves no gap in the circle.
    EXPECT_EQ(slices[2].points[3], (ChartPoint { boxTopLeft.x, boxTopLeft.y + r - 1 }));
}

TEST(ChartPieRenderer, OverlappingLabelsMoveALineApart)
{
    CGraph graph(PIE_GRAPH);
    // Twenty equal slices of 5% crowd the labels enough to need moving.
    test::addRows(graph, { { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 } });
    RecordingChartDC dc;
    const ChartSize size { 800, 600 };
    graph.DrawGraph(dc, &size);
    std::vector<ChartPoint> labels;
    for (const ChartOp& op : dc.ofKind(ChartOp::Text))
        if (op.text == L"5%")
            labels.push_back(op.points[0]);
    ASSERT_EQ(labels.size(), 20u);
    // The space taken by one label: 18 high and 22 wide.
    const int lh = 12 + 6, lw = 12 + 10; // the recording font: height 12, widest character 12
    for (std::size_t i = 0; i < labels.size(); ++i)
        for (std::size_t k = 0; k < i; ++k) {
            // Tests only whether a label's starting corner lies within an earlier label's space;
            // one that starts exactly on the edge does not count as inside.
            const bool inside = labels[k].x < labels[i].x && labels[i].x < labels[k].x + lw && labels[k].y < labels[i].y
                && labels[i].y < labels[k].y + lh;
            EXPECT_FALSE(inside) << "label " << i << " starts inside label " << k;
        }
}

TEST(ChartScatterRenderer, AnEmptySeriesEndsTheDrawing)
{
    CGraph graph(SCATTER_GRAPH);
    graph.AddSeries(std::make_unique<CGraphSeries>());
    RecordingChartDC dc;
    // The exception has to leave DrawGraph, so whoever calls it must be ready to catch it.
    EXPECT_THROW(graph.DrawGraph(dc), std::invalid_argument);
}

} // namespace
} // namespace ostrel
