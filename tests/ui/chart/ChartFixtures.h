#pragma once
// Small charts the chart tests share.

#include "app/chart/CGraph.h"
#include "core/model/MessagePresenter.h"

#include <memory>
#include <string>
#include <vector>

namespace ostrel::test {

// A series with one point per group, groups 0, 1, ... in order.
inline std::unique_ptr<CGraphSeries> chartSeries(const std::wstring& label, const std::vector<int>& values)
{
    auto s = std::make_unique<CGraphSeries>();
    s->SetLabel(label);
    for (std::size_t g = 0; g < values.size(); ++g)
        s->SetData(static_cast<int>(g), values[g]);
    return s;
}

// One category per row of `rows`, labelled 1, 2, ...
inline void addRows(CGraph& graph, const std::vector<std::vector<int>>& rows)
{
    for (std::size_t i = 0; i < rows.size(); ++i)
        graph.AddSeries(chartSeries(std::to_wstring(i + 1), rows[i]));
}

// The program's own kind of chart: response times of three items over a few samples, with a
// missing value (-1) and an error sample.
inline std::unique_ptr<CGraph> responseTimesChart()
{
    auto graph = std::make_unique<CGraph>(LINE_GRAPH);
    graph->SetGraphTitle(L"Response Times");
    graph->SetTickLimits(0, 5000, 1000);
    graph->SetXAxisAlignment(0);
    graph->SetXAxisLabel(L"Sample");
    graph->SetYAxisLabel(L"Time (ms)");
    const ChartColour colours[] = { RGB(255, 0, 0), RGB(0, 128, 0), RGB(0, 0, 255) };
    const wchar_t* legends[] = { L"Login", L"Search", L"Checkout" };
    for (int g = 0; g < 3; ++g) {
        graph->SetColor(g, colours[g]);
        graph->SetLegend(g, legends[g]);
    }
    const std::vector<std::vector<int>> rows = {
        { 1200, 800, 2500 },
        { 1500, -1, 2700 },
        { 900, 1100, 3100 },
        { 2000, 1300, 2900 },
        { 1700, 1000, 4800 },
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto s = chartSeries(std::to_wstring(i + 1), rows[i]);
        if (i == 2)
            s->GetDataSet(1)->AddAnnotation(CGraphDataSet::Error);
        graph->AddSeries(std::move(s));
    }
    return graph;
}

// Counts the messages the chart shows and answers each with OK.
class CountingPresenter : public MessagePresenter {
public:
    int show(const std::wstring&, unsigned long) override { return ++shown, IDOK; }
    int shown = 0;
};

} // namespace ostrel::test
