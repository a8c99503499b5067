// Where the chart's frame, title, plot, axes, ticks and legend go, through the recording canvas.
#include "app/chart/CGraph.h"

#include "tests/ui/chart/ChartFixtures.h"
#include "tests/ui/chart/RecordingChartDC.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace ostrel {
namespace {

using test::ChartOp;
using test::RecordingChartDC;

// Lines from (x1, y1) to (x2, y2) as drawn.
int countLines(const RecordingChartDC& dc, auto&& predicate)
{
    // The predicate gets the end points in their recorded order, so a test that names both ends
    // also fixes the direction of drawing.
    const auto lines = dc.ofKind(ChartOp::Line);
    return static_cast<int>(std::count_if(
        lines.begin(), lines.end(), [&](const ChartOp& op) { return predicate(op.points[0], op.points[1]); }));
}

TEST(CGraphLayout, DrawingAreaComesFromSizeDeviceOrDefault)
{
    struct Case {
        std::optional<ChartSize> size, device;
        int width, height;
    };
    // The drawing area is the canvas less 5 across and 20 down: 800 by 600 gives 795 by 580. With
    // neither a size nor a device size, the result is that of a canvas of 640 by 480.
    const Case cases[] = {
        { ChartSize { 800, 600 }, std::nullopt, 795, 580 }, { std::nullopt, std::nullopt, 635, 460 },
        { std::nullopt, ChartSize { 400, 300 }, 395, 280 },
        { ChartSize { 800, 600 }, ChartSize { 400, 300 }, 795, 580 }, // a given size wins
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        CGraph graph(LINE_GRAPH);
        RecordingChartDC dc(c.device);
        graph.DrawGraph(dc, c.size ? &*c.size : nullptr);
        EXPECT_EQ(graph.getDrawingWidth(), c.width);
        EXPECT_EQ(graph.getDrawingHeight(), c.height);
        // The frame must be the first operation, as its white fill would cover whatever was drawn
        // before it. Its far corner adds the 5 and 20 back and so lies at the full canvas size.
        const ChartOp& frame = dc.ops().front();
        ASSERT_EQ(frame.kind, ChartOp::Rectangle);
        EXPECT_EQ(frame.points[1], (ChartPoint { c.width + 5, c.height + 20 }));
        EXPECT_EQ(frame.brush.colour, RGB(255, 255, 255));
    }
}

TEST(CGraphLayout, TitleShrinksUntilItFits)
{
    struct Case {
        int length, width, height;
    };
    // A character is reckoned as half the font height wide: 60 characters at height 12 take 60 * 6
    // = 360 of 400, while height 14 would take 420. Ten characters stay at 20, and 200 characters
    // in a width of 10 stop at 2 instead of shrinking to nothing.
    const Case cases[] = { { 60, 400, 12 }, { 10, 400, 20 }, { 200, 10, 2 } }; // the last can never fit
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        CGraph graph(LINE_GRAPH);
        graph.SetGraphTitle(std::wstring(static_cast<std::size_t>(c.length), L'T'));
        RecordingChartDC dc;
        const ChartSize size { c.width, 300 };
        graph.DrawGraph(dc, &size);
        const ChartOp* title = dc.findText(std::wstring(static_cast<std::size_t>(c.length), L'T'));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->font.height, c.height);
        // The title is centred on the given width, not on the smaller drawing width: 60 characters
        // at height 12 start at 200 - 30 * 6 = 20. The one that cannot fit starts at 5 - 100 * 1 =
        // -95, left of the canvas.
        EXPECT_EQ(title->points[0], (ChartPoint { c.width / 2 - (c.length / 2) * (c.height / 2), 10 }));
    }
}

TEST(CGraphLayout, ValueTicksSplitThePlotHeightWithoutALabelAtTheOrigin)
{
    CGraph graph(LINE_GRAPH);
    // These limits give five ticks, which stand 80 apart and so take 400 of the 410 plot height
    // checked below.
    graph.SetTickLimits(0, 5000, 1000);
    test::addRows(graph, { { 100 }, { 200 } });
    RecordingChartDC dc;
    const ChartSize size { 800, 520 };
    graph.DrawGraph(dc, &size);
    ASSERT_EQ(graph.getPlotHeight(), 410);
    const int ox = graph.getOriginX(), oy = graph.getOriginY();
    // The 24 matches a four-character label at 6 a character, so the origin is at 74 and each
    // label starts at 74 - 24 - 10 = 40.
    EXPECT_EQ(ox, 4 * 6 + 50);
    for (int i = 1; i <= 5; ++i) {
        const std::wstring label = std::to_wstring(1000 * i);
        SCOPED_TRACE(label);
        const ChartOp* text = dc.findText(label);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->points[0], (ChartPoint { ox - 4 * 6 - 10, oy - 80 * i - 6 }));
        const int y = oy - 80 * i;
        EXPECT_EQ(countLines(dc,
                      [&](ChartPoint a, ChartPoint b) {
                          return a == ChartPoint { ox - 3, y } && b == ChartPoint { ox + 3, y };
                      }),
            1);
    }
    EXPECT_EQ(dc.findText(L"0"), nullptr);
}

TEST(CGraphLayout, BarChartWithNegativeGroupAndValueCrossesItsAxesInTheMiddle)
{
    CGraph graph; // chooses its quad type from the data
    graph.SetTickLimits(-100, 100, 20);
    auto s = std::make_unique<CGraphSeries>();
    // A negative group together with a negative value calls for all four quadrants, hence quad
    // type 4 below.
    s->SetData(-1, -50);
    graph.AddSeries(std::move(s));
    test::addRows(graph, { { 30 } });
    RecordingChartDC dc;
    const ChartSize size { 800, 600 };
    graph.DrawGraph(dc, &size);
    EXPECT_EQ(graph.getQuadType(), 4);

    // A chart with the same tick limits and size but no data gives the origin before any shift, so
    // the checks below need no fixed margins.
    CGraph unshifted(LINE_GRAPH);
    unshifted.SetTickLimits(-100, 100, 20);
    RecordingChartDC plain;
    unshifted.DrawGraph(plain, &size);
    EXPECT_EQ(graph.getOriginX(), unshifted.getOriginX() + graph.getPlotWidth() / 2);
    EXPECT_EQ(graph.getOriginY(), unshifted.getOriginY() - graph.getPlotHeight() / 2);
    const int ox = graph.getOriginX(), oy = graph.getOriginY(), pw = graph.getPlotWidth(), ph = graph.getPlotHeight();
    const auto lines = dc.ofKind(ChartOp::Line);
    // The pen width of 2 is part of the match, so a thinner line between the same points does not
    // pass for an axis.
    auto drawnWide = [&](ChartPoint a, ChartPoint b) {
        return std::any_of(lines.begin(), lines.end(),
            [&](const ChartOp& op) { return op.points[0] == a && op.points[1] == b && op.pen.width == 2; });
    };
    EXPECT_TRUE(drawnWide({ ox, oy + ph / 2 }, { ox, oy - ph / 2 }));
    EXPECT_TRUE(drawnWide({ ox - pw / 2, oy }, { ox + pw / 2, oy }));
}

TEST(CGraphLayout, OverlappingCategoryLabelsAreLeftOutButEveryTickIsDrawn)
{
    CGraph graph(LINE_GRAPH);
    for (int i = 0; i < 40; ++i)
        graph.AddSeries(test::chartSeries(L"Category label " + std::to_wstring(i), { 10 }));
    RecordingChartDC dc;
    const ChartSize size { 800, 600 };
    graph.DrawGraph(dc, &size);
    const int oy = graph.getOriginY();
    // A category tick is a vertical line reaching 3 above and 3 below the axis; there is one per
    // series, whether or not its label is drawn.
    EXPECT_EQ(
        countLines(dc, [&](ChartPoint a, ChartPoint b) { return a.x == b.x && a.y == oy - 3 && b.y == oy + 3; }), 40);
    std::vector<int> starts;
    for (const ChartOp& op : dc.ofKind(ChartOp::Text))
        if (op.text.starts_with(L"Category label "))
            starts.push_back(op.points[0].x);
    // Bounds rather than an exact count: more than one label proves that later ones still appear,
    // fewer than 40 that some were left out.
    EXPECT_GT(starts.size(), 1u);
    EXPECT_LT(starts.size(), 40u);
    EXPECT_EQ(dc.findText(L"Category label 0")->text, L"Category label 0"); // the first always shows
}

TEST(CGraphLayout, LegendListsEveryGroupWithEmptyAndBlackFallbacks)
{
    CGraph graph(LINE_GRAPH);
    graph.SetLegend(0, L"only");
    graph.SetColor(0, RGB(255, 0, 0));
    graph.SetColor(1, RGB(0, 255, 0));
    // Three groups meet one legend text and two colours, so the second and third rows lack a text
    // and the third also lacks a colour.
    test::addRows(graph, { { 10, 20, 30 } });
    RecordingChartDC dc;
    const ChartSize size { 800, 600 };
    graph.DrawGraph(dc, &size);

    const auto texts = dc.texts();
    const auto heading = std::find(texts.begin(), texts.end(), L"Legend");
    ASSERT_NE(heading, texts.end());
    // Guards the three reads past the heading, which would otherwise run off the end if rows were
    // missing.
    ASSERT_GE(texts.end() - heading, 4);
    EXPECT_EQ(*(heading + 1), L"only");
    EXPECT_EQ(*(heading + 2), L"");
    EXPECT_EQ(*(heading + 3), L"");

    std::vector<ChartColour> swatches;
    std::optional<ChartOp> box;
    for (const ChartOp& op : dc.ofKind(ChartOp::Rectangle)) {
        // Rectangles that are not white are taken as swatches, in drawing order. Of the white
        // ones, the frame starts at (0, 0) and is passed over, which leaves the legend box.
        if (op.brush.colour != RGB(255, 255, 255))
            swatches.push_back(op.brush.colour);
        else if (op.points[0] != ChartPoint { 0, 0 })
            box = op;
    }
    EXPECT_EQ(swatches, (std::vector<ChartColour> { RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 0) }));
    ASSERT_TRUE(box);
    // Each row adds 18 to a fixed 26, so three rows make a box 80 high. Its right edge is at 790,
    // 5 inside the drawing width of 795.
    EXPECT_EQ(box->points[1].y - box->points[0].y, 18 * 3 + 26);
    EXPECT_EQ(box->points[1].x, 795 - 5);
    // The plot gives way to the legend: it ends 10 to the left of the box.
    EXPECT_EQ(graph.getPlotWidth(), box->points[0].x - graph.getOriginX() - 10);
}

TEST(CGraphLayout, ThreeDimensionalDepthIsAShareOfThePlotHeight)
{
    CGraph graph(BAR_GRAPH_3D);
    test::addRows(graph, { { 10 } });
    RecordingChartDC dc;
    const ChartSize size { 600, 410 }; // plot height 300
    graph.DrawGraph(dc, &size);
    // The depth is a twentieth of the flat plot height, 300 / 20 = 15, and is taken out of that
    // height, which leaves 285.
    EXPECT_EQ(graph.getDepth(), 15);
    EXPECT_EQ(graph.getPlotHeight(), 285);
}

TEST(CGraphLayout, HorizontalQuadThreeLabelsHalfAsManyValueTicksFromZero)
{
    CGraph graph(BAR_GRAPH);
    graph.SetGraphQuadType(3);
    graph.SetGraphAlignment(0);
    graph.SetTickLimits(50, 150, 10); // the labels ignore the minimum
    test::addRows(graph, { { 1 }, { 2 } });
    RecordingChartDC dc;
    const ChartSize size { 800, 600 };
    graph.DrawGraph(dc, &size);
    // The value labels are picked out by their y, 8 below the lower edge of the plot, as the
    // horizontal chart has its origin at mid-height.
    const int labelY = graph.getOriginY() + graph.getPlotHeight() / 2 + 8;
    std::vector<std::wstring> labels;
    for (const ChartOp& op : dc.ofKind(ChartOp::Text))
        if (op.points[0].y == labelY)
            labels.push_back(op.text);
    // The range of 100 by 10 makes ten steps and every second one is labelled, so the labels go up
    // by 20. Counting starts at 0, not at the minimum of 50, and so ends at 100 instead of 150.
    EXPECT_EQ(labels, (std::vector<std::wstring> { L"0", L"20", L"40", L"60", L"80", L"100" }));
}

TEST(CGraphLayout, HorizontalCentredCategoriesFillEqualSlotsFromTheTop)
{
    // An odd and an even count are both needed, because only an odd one has a middle category
    // lying on the axis.
    for (const int m : { 4, 5 }) {
        for (const int quad : { 3, 4 }) {
            SCOPED_TRACE(testing::Message() << m << " categories, quad type " << quad);
            CGraph graph(BAR_GRAPH);
            graph.SetGraphQuadType(quad);
            graph.SetGraphAlignment(0);
            for (int i = 0; i < m; ++i)
                graph.AddSeries(test::chartSeries(L"c", { 5 }));
            RecordingChartDC dc;
            const ChartSize size { 800, 600 };
            graph.DrawGraph(dc, &size);
            const int ox = graph.getOriginX(), oy = graph.getOriginY(), ph = graph.getPlotHeight(), slot = ph / m;
            std::vector<int> ys;
            // Keeps the horizontal lines that reach 3 to either side of the vertical axis, which
            // are the category ticks, in the order they were drawn.
            for (const ChartOp& op : dc.ofKind(ChartOp::Line))
                if (op.points[0] == ChartPoint { ox - 3, op.points[0].y }
                    && op.points[1] == ChartPoint { ox + 3, op.points[0].y })
                    ys.push_back(op.points[0].y);
            // Must stop the test on a mismatch, since the loop below indexes ys up to m - 1.
            ASSERT_EQ(static_cast<int>(ys.size()), m);
            for (int i = 1; i <= m; ++i) {
                // A tick sits in the middle of its slot. With ph 400 and m 4 the slot is 100 and
                // the ticks are at oy - 150, - 50, + 50 and + 150. The middle one of an odd count
                // is put exactly on oy, because integer division can miss it: ph 403 and m 5 would
                // give -201 - 40 + 240 = -1.
                const int expected = (m % 2 == 1 && i == m / 2 + 1) ? oy : oy - ph / 2 - slot / 2 + i * slot;
                EXPECT_EQ(ys[static_cast<std::size_t>(i - 1)], expected) << "category " << i;
            }
        }
    }
}

TEST(CGraphLayout, ScatterInQuadFourTicksAlongTheBottomEdge)
{
    CGraph graph(BAR_GRAPH);
    graph.SetGraphQuadType(4);
    // The type changes only after the quad type is set. SetGraphQuadType does not take every value
    // for every type: a line chart turns 2 into 1.
    graph.SetGraphType(SCATTER_GRAPH);
    graph.SetTickLimits(0, 100, 20);
    test::addRows(graph, { { 10 }, { 20 } });
    RecordingChartDC dc;
    const ChartSize size { 800, 600 };
    graph.DrawGraph(dc, &size);
    // In quad type 4 the origin is in the middle of the plot, so the bottom edge is half the plot
    // height below it. The range of 100 by 20 gives the five ticks expected there.
    const int bottom = graph.getOriginY() + graph.getPlotHeight() / 2;
    EXPECT_EQ(countLines(
                  dc, [&](ChartPoint a, ChartPoint b) { return a.x == b.x && a.y == bottom - 3 && b.y == bottom + 3; }),
        5);
    // No vertical line may start 3 above the horizontal axis, which shows that the ticks moved to
    // the edge and were not drawn in both places.
    EXPECT_EQ(
        countLines(dc, [&](ChartPoint a, ChartPoint b) { return a.x == b.x && a.y == graph.getOriginY() - 3; }), 0);
}

TEST(CGraphLayout, ScatterOriginMakesRoomOnlyForAStandingTitle)
{
    auto originFor = [](const std::wstring& yLabel) {
        CGraph graph(SCATTER_GRAPH);
        graph.SetYAxisLabel(yLabel);
        graph.SetXAxisLabel(L"Load");
        RecordingChartDC dc;
        const ChartSize size { 800, 600 };
        graph.DrawGraph(dc, &size);
        return graph.getOriginX();
    };
    // Both charts share the size and the x label, so the other margins cancel out and the
    // difference is the room for the y title alone: 26, or nothing when the label is empty.
    EXPECT_EQ(originFor(L"Time (ms)") - originFor(L""), 16 + 10);
}

} // namespace
} // namespace ostrel
