// Charts that leave nothing to divide by, and charts of an unknown type: they still draw (and
// print), and nothing asks the user anything from inside a drawing.
#include "app/chart/CGraph.h"

#include "core/model/MiscUtils.h"
#include "tests/ui/chart/ChartFixtures.h"
#include "tests/ui/chart/RecordingChartDC.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace ostrel {
namespace {

using test::ChartOp;
using test::RecordingChartDC;

// Builds charts from data that could leave a drawing with a zero divisor or nothing to show, and
// checks that drawing and printing still finish. A named fixture fills a fresh graph, a recording
// canvas takes the output, and the tests look up texts and shapes in that record. mayRefuse picks
// the combinations where std::invalid_argument is expected instead. Two narrower tests pin down
// the one-slice pie and the unknown type number, which has to put its message on the canvas and
// leave the message presenter untouched.
constexpr int ALL_TYPES[] = { BAR_GRAPH, LINE_GRAPH, PIE_GRAPH, SCATTER_GRAPH, BOX_WHISKER_GRAPH, STACKED_BAR_GRAPH,
    XY_LINE_GRAPH, BAR_GRAPH_3D, LINE_GRAPH_3D, PIE_GRAPH_3D, STACKED_BAR_GRAPH_3D };

struct Fixture {
    const char* name;
    std::function<void(CGraph&)> build;
    // Tells mayRefuse which kind of empty series build adds. A new fixture with an empty series
    // must set this to match, or the wrong outcome is expected of it.
    enum { NoEmptySeries, EmptySeriesAlone, EmptySeriesAmongFull } emptySeries;
};

const std::vector<Fixture>& fixtures()
{
    // Built once and shared; the lambdas keep no state, so they can fill one graph after another.
    static const std::vector<Fixture> all = {
        { "no series", [](CGraph&) {}, Fixture::NoEmptySeries },
        { "an empty series", [](CGraph& g) { g.AddSeries(std::make_unique<CGraphSeries>()); },
            Fixture::EmptySeriesAlone },
        { "an empty series among full ones",
            [](CGraph& g) {
                test::addRows(g, { { 5, 6 } });
                g.AddSeries(std::make_unique<CGraphSeries>());
            },
            Fixture::EmptySeriesAmongFull },
        { "a single point", [](CGraph& g) { test::addRows(g, { { 42 } }); }, Fixture::NoEmptySeries },
        { "a zero range",
            [](CGraph& g) {
                // Maximum minus minimum is 0 here, while the values lie below, on and above that
                // single limit.
                g.SetTickLimits(50, 50, 10);
                test::addRows(g, { { 50, 60 }, { 40, 50 } });
            },
            Fixture::NoEmptySeries },
        { "a zero step",
            [](CGraph& g) {
                // A range of 100 with a step of 0 would make a tick count of 100 / 0.
                g.SetTickLimits(0, 100, 0);
                test::addRows(g, { { 10 }, { 20 } });
            },
            Fixture::NoEmptySeries },
        { "a single slice of 100 %", [](CGraph& g) { test::addRows(g, { { 7 } }); }, Fixture::NoEmptySeries },
        { "values that cancel out",
            [](CGraph& g) {
                // 5 + -5 = 0, so a share of the total would be divided by zero although there are
                // points.
                test::addRows(g, { { 5, -5 } });
            },
            Fixture::NoEmptySeries },
        { "no values",
            [](CGraph& g) {
                // -1 stands for a missing value, so the series have points but nothing to plot.
                test::addRows(g, { { -1, -1 }, { -1, -1 } });
            },
            Fixture::NoEmptySeries },
        { "a long legend",
            [](CGraph& g) {
                // 400 characters against a chart at most 800 pixels wide leave two pixels for
                // each.
                g.SetLegend(0, std::wstring(400, L'x'));
                test::addRows(g, { { 10 } });
            },
            Fixture::NoEmptySeries },
    };
    return all;
}

// Scatter charts read every series' first point; bar charts choosing their quad type read them
// too, but only once some series has a point.
bool mayRefuse(int type, const Fixture& fixture)
{
    // A bar chart whose only series is empty is not listed: no series has a point, so the first
    // points are not read and the drawing goes through.
    return (type == SCATTER_GRAPH && fixture.emptySeries != Fixture::NoEmptySeries)
        || (type == BAR_GRAPH && fixture.emptySeries == Fixture::EmptySeriesAmongFull);
}

// Under the undefined-behaviour sanitizer an integer division by zero or an out-of-range cast ends
// the test program, so getting through is the assertion.
TEST(ChartFaults, EveryTypeDrawsAndPrintsWhateverItsData)
{
    // At 1 x 1 and 0 x 0 the space left after titles and margins can be zero or negative.
    const ChartSize sizes[] = { { 800, 600 }, { 1, 1 }, { 0, 0 } };
    for (const int type : ALL_TYPES) {
        for (const Fixture& fixture : fixtures()) {
            for (const ChartSize& size : sizes) {
                for (const int alignment : { 1, 0 }) {
                    SCOPED_TRACE(testing::Message() << "type " << type << ", " << fixture.name << ", " << size.cx << "x"
                                                    << size.cy << (alignment ? ", vertical" : ", horizontal"));
                    // A new graph for each combination, because the fixtures add series and would
                    // otherwise pile up on the previous ones.
                    CGraph graph(type);
                    graph.SetGraphTitle(L"Faults");
                    graph.SetGraphAlignment(alignment);
                    fixture.build(graph);
                    RecordingChartDC dc;
                    if (mayRefuse(type, fixture)) {
                        EXPECT_THROW(graph.DrawGraph(dc, &size), std::invalid_argument);
                        continue;
                    }
                    EXPECT_NO_THROW(graph.DrawGraph(dc, &size));
                    // The title has to be recorded even at size 0 x 0, which shows that the
                    // drawing was not simply skipped.
                    EXPECT_NE(dc.findText(L"Faults"), nullptr);
                }
            }
            SCOPED_TRACE(testing::Message() << "printing type " << type << ", " << fixture.name);
            CGraph graph(type);
            fixture.build(graph);
            graph.SetMargins(0, -15000, 1440, 10800, -1440);
            RecordingChartDC printer(std::nullopt, ChartMapping::Twips);
            // Narrower than mayRefuse: a bar chart with an empty series among full ones refuses to
            // draw but is expected to print.
            if (type == SCATTER_GRAPH && fixture.emptySeries != Fixture::NoEmptySeries)
                EXPECT_THROW(graph.PrintGraph(printer), std::invalid_argument);
            else
                EXPECT_NO_THROW(graph.PrintGraph(printer));
        }
    }
}

TEST(ChartFaults, WholePieIsOneSliceBetweenEqualPoints)
{
    for (const int type : { PIE_GRAPH, PIE_GRAPH_3D }) {
        SCOPED_TRACE(type);
        CGraph graph(type);
        // One value of 7 out of a total of 7 is 100%, so the slice ends at the point where it
        // began.
        test::addRows(graph, { { 7 } });
        RecordingChartDC dc;
        graph.DrawGraph(dc);
        std::vector<ChartOp> slices = dc.ofKind(ChartOp::Pie);
        ASSERT_FALSE(slices.empty());
        // The 3D pie may record several pies for its depth, so the last one, drawn on top, is
        // taken as the face.
        const ChartOp& face = slices.back();
        EXPECT_EQ(face.points[2], face.points[3]);
        EXPECT_NE(dc.findText(L"100%"), nullptr);
    }
}

TEST(ChartFaults, UnknownTypeIsWrittenOnTheChartAndNeverAsked)
{
    const auto presenter = std::make_shared<test::CountingPresenter>();
    MiscUtils::setMessagePresenter(presenter);
    // Puts the presenter back to null when the test ends, also when an exception leaves it early,
    // so later tests do not reach this counter.
    struct Restore {
        ~Restore() { MiscUtils::setMessagePresenter(nullptr); }
    } restore;

    // 99 is none of the types in ALL_TYPES.
    CGraph graph(99);
    graph.SetGraphTitle(L"Odd");
    graph.SetLegend(0, L"kept");
    test::addRows(graph, { { 1 } });
    for (int paint = 0; paint < 3; ++paint) { // as repeated paint events would
        RecordingChartDC dc;
        graph.DrawGraph(dc);
        EXPECT_NE(dc.findText(NO_GRAPH_TYPE_TO_DISPLAY), nullptr);
        EXPECT_NE(dc.findText(L"Odd"), nullptr);
        // The title and the legend are still drawn around the message; only the series are
        // replaced by it.
        EXPECT_NE(dc.findText(L"Legend"), nullptr);
    }
    graph.SetMargins(0, -15000, 1440, 10800, -1440);
    RecordingChartDC printer(std::nullopt, ChartMapping::Twips);
    graph.PrintGraph(printer);
    EXPECT_NE(printer.findText(NO_GRAPH_TYPE_TO_PRINT), nullptr);
    // Checked last, so it covers the three drawings and the print together.
    EXPECT_EQ(presenter->shown, 0);
}

} // namespace
} // namespace ostrel
