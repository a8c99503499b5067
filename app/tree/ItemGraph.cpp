/*
 * Draws the response times of items as a graph in which each series is a sample number and each
 * data set within it is an item. getGraph first offers the item to its ancestors' handlers and
 * otherwise has buildGraph put it together with the selected items. buildGraph passes one list of
 * series and one maximum through fillResponseSeries of each handler, then sets legends and the
 * time scale from what they gathered. The finished graph is kept in m_graph.
 */
#include "app/tree/ItemHandler.h"

#include "app/chart/CGraph.h"
#include "app/tree/HandlerFactory.h"
#include "base/Text.h"
#include "core/browser/Response.h"
#include "core/engine/Playable.h"
#include "core/engine/ResponsesItem.h"
#include "core/model/ScriptItem.h"

#include <algorithm>

namespace ostrel {

namespace {

constexpr int FIRST_MAXIMUM_MS = 100;

// The first responses container among the item and its children.
const ResponsesItem* firstResponses(const ScriptItem& item)
{
    if (const auto* responses = dynamic_cast<const ResponsesItem*>(&item))
        return responses;
    for (const auto& child : item.getSubItems())
        if (const auto* responses = dynamic_cast<const ResponsesItem*>(child.get()))
            return responses;
    return nullptr;
}

// The tick step of a scale whose top is about `top`.
int tickStepFor(int top)
{
    if (top <= 500)
        return 100;
    if (top <= 1000)
        return 200;
    if (top <= 5000)
        return 500;
    if (top <= 10000)
        return 1000;
    if (top <= 20000)
        return 2500;
    if (top <= 50000)
        return 5000;
    return (top / 5000) * 5000;
}

} // namespace

// Makes an empty graph with the common titles, axes and colours for three data sets. Its scale of
// 0 to 5000 ms stands when buildGraph finds no sample.
std::shared_ptr<CGraph> ItemHandler::createGraph()
{
    auto graph = std::make_shared<CGraph>();
    graph->SetGraphTitle(L"Response Times");
    graph->SetTickLimits(0, 5000, 1000);
    graph->SetXAxisAlignment(0);
    graph->SetXAxisLabel(L"Sample");
    graph->SetYAxisLabel(L"Time (ms)");
    graph->SetColor(0, RGB(0, 192, 0));
    graph->SetColor(1, RGB(0, 0, 255));
    graph->SetColor(2, RGB(199, 177, 255));
    return graph;
}

std::shared_ptr<CGraph> ItemHandler::getGraph()
{
    if (m_graph)
        return m_graph;
    if (!getPlayable())
        return nullptr;
    // The nearest ancestor is asked first, and the first graph given wins. An ancestor that has no
    // handler or returns null passes the question further up.
    for (const ScriptItem* up = m_item->getParent(); up; up = up->getParent()) {
        if (ItemHandler* container = m_factory->getHandler(up->getId())) {
            if (std::shared_ptr<CGraph> graph = container->createDescendantGraph(m_itemId)) {
                m_graph = std::move(graph);
                return m_graph;
            }
        }
    }
    std::vector<long> ids = getHost().getSelectedItemIds();
    ids.push_back(m_itemId);
    m_graph = buildGraph(ids);
    return m_graph;
}

std::shared_ptr<CGraph> ItemHandler::buildGraph(const std::vector<long>& ids)
{
    std::vector<std::unique_ptr<CGraphSeries>> series;
    std::vector<ItemHandler*> filled;
    int maximum = FIRST_MAXIMUM_MS;
    for (const long id : ids) {
        ItemHandler* handler = m_factory->getHandler(id);
        if (!handler)
            continue;
        // The data set number is the count of handlers found so far, not the position in ids. An
        // id without a handler thus leaves no gap, and the legends below use the same numbers. A
        // handler without responses still takes a number.
        handler->fillResponseSeries(static_cast<int>(filled.size()), series, maximum);
        filled.push_back(handler);
    }
    std::shared_ptr<CGraph> graph = createGraph();
    const bool any = !series.empty();
    for (auto& one : series)
        graph->AddSeries(std::move(one));
    if (any) {
        for (std::size_t k = 0; k < filled.size(); ++k)
            graph->SetLegend(static_cast<int>(k), filled[k]->getGraphLegend());
        // The scale ends on the tick above the top. A maximum of 1234 gives 12 * 101 = 1212, a
        // step of 500 and an end of 500 * (2 + 1) = 1500.
        const int top = (maximum / 100) * 101;
        const int step = tickStepFor(top);
        graph->SetTickLimits(0, step * (top / step + 1), step);
    }
    return graph;
}

void ItemHandler::fillResponseSeries(int dataSet, std::vector<std::unique_ptr<CGraphSeries>>& series, int& maximum)
{
    const ResponsesItem* responses = firstResponses(*m_item);
    if (!responses)
        return;
    std::size_t sample = 0;
    for (const auto& child : responses->getSubItems()) {
        const auto* response = dynamic_cast<const Response*>(child.get());
        if (!response)
            continue;
        // Series are shared by all items and grow only when an item has more samples than those
        // before it. After an item with three responses and one with two, series 0 and 1 hold both
        // items and series 2 only the first.
        if (series.size() <= sample)
            series.push_back(std::make_unique<CGraphSeries>());
        CGraphSeries& one = *series[sample];
        one.SetLabel(format(L"%d", static_cast<long>(sample)));
        const int time = response->getTimeMs();
        one.SetData(dataSet, time);
        if (response->getErrorFlag())
            if (CGraphDataSet* point = one.GetDataSet(dataSet))
                point->AddAnnotation(CGraphDataSet::Error);
        maximum = std::max(maximum, time);
        ++sample;
    }
}

} // namespace ostrel
