// Chart drawing speed on the QPainter canvas (offscreen): a line chart of 100,000 points into an
// 800 x 600 image, and a redraw of a load test's history chart (one hour of 5-second entries for
// five requests). The time column is the time per frame.
#include "app/chart/CGraph.h"
#include "ui/chart/ChartPainting.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <cwchar>
#include <memory>

namespace {

using namespace ostrel;

// Both benchmarks call this before they draw. The function-local static makes the first call
// create the one QGuiApplication a process may have, and later calls do nothing.
void ensureApplication()
{
    // The final 0 keeps a platform already set in the environment; offscreen is only the default.
    static std::unique_ptr<QGuiApplication> app = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // Static because QGuiApplication keeps references to argc and argv, which must stay valid
        // as long as it lives.
        static int argc = 1;
        static char name[] = "bench_chart";
        static char* argv[] = { name, nullptr };
        return std::make_unique<QGuiApplication>(argc, argv);
    }();
}

// The graph and the image are built outside the loop, so a frame's time covers the white fill, the
// painter's set-up and the drawing.
void drawFrames(benchmark::State& state, CGraph& graph)
{
    QImage image(800, 600, QImage::Format_RGB32);
    const ChartSize size { 800, 600 };
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        drawChart(painter, graph, &size);
        // Ends painting before the pixels are read; the destructor would do so only after the next
        // line.
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_LineChart100kPoints(benchmark::State& state)
{
    ensureApplication();
    CGraph graph(LINE_GRAPH);
    graph.SetGraphTitle(L"Response Times");
    graph.SetTickLimits(0, 5000, 1000);
    graph.SetYAxisLabel(L"Time (ms)");
    graph.SetXAxisLabel(L"Sample");
    graph.SetColor(0, RGB(255, 0, 0));
    graph.SetLegend(0, L"Request");
    for (int i = 0; i < 100000; ++i) {
        // One series object is one position on the x axis, here with a single value at index 0.
        auto series = std::make_unique<CGraphSeries>();
        series->SetLabel(std::to_wstring(i + 1));
        // Values run from 500 to 4499, inside the axis limits; i = 109 gives 4033 % 4000 = 33, so
        // 533.
        series->SetData(0, 500 + (i * 37) % 4000);
        graph.AddSeries(std::move(series));
    }
    drawFrames(state, graph);
}
BENCHMARK(BM_LineChart100kPoints)->Unit(benchmark::kMillisecond);

void BM_LoadTestHistoryRedraw(benchmark::State& state)
{
    ensureApplication();
    CGraph graph(LINE_GRAPH);
    graph.SetGraphTitle(L"Thread Statistics");
    graph.SetTickLimits(0, 5000, 1000);
    graph.SetYAxisLabel(L"Time (ms)");
    graph.SetXAxisLabel(L"Time");
    const ChartColour colours[]
        = { RGB(255, 0, 0), RGB(0, 128, 0), RGB(0, 0, 255), RGB(128, 0, 128), RGB(0, 128, 128) };
    for (int g = 0; g < 5; ++g) {
        graph.SetColor(g, colours[g]);
        graph.SetLegend(g, L"Request " + std::to_wstring(g + 1));
    }
    for (int entry = 0; entry < 3600 / 5; ++entry) {
        // Starts at 09:00:00; the last entry, 719, gives 35995 seconds, labelled 09:59:55.
        const int seconds = 9 * 3600 + entry * 5;
        wchar_t label[16];
        std::swprintf(label, 16, L"%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
        auto series = std::make_unique<CGraphSeries>();
        series->SetLabel(label);
        // The index g ties each value to the colour and legend set above. Entry 0 gets 459 for g =
        // 0 and 671 for g = 4.
        for (int g = 0; g < 5; ++g)
            series->SetData(g, 300 + ((entry + 1) * (g + 3) * 53) % 3500);
        graph.AddSeries(std::move(series));
    }
    drawFrames(state, graph);
}
BENCHMARK(BM_LoadTestHistoryRedraw)->Unit(benchmark::kMillisecond);

} // namespace
