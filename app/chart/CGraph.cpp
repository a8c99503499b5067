/*
 * Keeps the settings and data of a chart for the drawing code to read later. Some setters also
 * derive values as they store: group count, label lengths, tick count. SetLegend,
 * SetGraphAlignment and SetGraphQuadType look at the graph type when called, so the type has to be
 * set before them.
 */
#include "app/chart/CGraph.h"

#include "app/chart/ChartMath.h"
#include "base/Logging.h"

#include <algorithm>
#include <stdexcept>

namespace ostrel {

log4cpp::Category& CGraph::log = logCategory("CGraph");

CGraph::CGraph() = default;

// Only a bar chart leaves the quad type open; other types start out fixed at quad type 1.
CGraph::CGraph(int graphType)
    : m_graphType(graphType)
    , m_quadFixed(graphType != BAR_GRAPH ? 1 : 0)
{
}

CGraph::~CGraph() = default;

void CGraph::AddSeries(std::unique_ptr<CGraphSeries> series)
{
    // The group loop must reach the highest group a series uses, not only as many groups as it has
    // points: a caller that leaves a group without a point would otherwise lose its last groups'
    // lines and legend rows. For the usual one point per group 0 ... G - 1 both counts agree.
    const int groups = std::max(series->GetDataCount(), series->highestGroup() + 1);
    // A series with points in groups 0 and 4 only counts max(2, 5) = 5. This must come before the
    // move, which leaves the pointer null.
    m_largestDataCount = std::max(m_largestDataCount, groups);
    m_series.push_back(std::move(series));
}

void CGraph::RemoveSeries(const std::wstring& label)
{
    const auto it
        = std::find_if(m_series.begin(), m_series.end(), [&](const auto& s) { return s->GetLabel() == label; });
    if (it != m_series.end())
        m_series.erase(it);
}

void CGraph::RemoveAllData()
{
    RemoveAllSeries();
    m_legend.RemoveAll();
    RemoveAllColors();
}

void CGraph::SetColor(int group, ChartColour colour)
{
    m_colours.push_back(std::make_unique<CGraphDataColor>(group, colour));
}

ChartColour CGraph::GetColor(int position) const
{
    // A negative position reads as 0, so -1 gives the first colour.
    const auto at = static_cast<std::size_t>(std::max(position, 0));
    return at < m_colours.size() ? m_colours[at]->GetColor() : RGB(0, 0, 0);
}

void CGraph::RemoveColor(int position)
{
    const auto at = static_cast<std::size_t>(std::max(position, 0));
    if (at >= m_colours.size())
        throw std::invalid_argument("colour position past the end");
    m_colours.erase(m_colours.begin() + static_cast<std::ptrdiff_t>(at));
}

void CGraph::SetLegend(int group, const std::wstring& text)
{
    if (m_graphType == SCATTER_GRAPH)
        return;
    m_legend.SetLegendText(group, text);
    m_legendFlag = 1;
    m_largestLegendLength = std::max(m_largestLegendLength, chart::textLength(text));
}

int CGraph::HasLegend(int position) const { return m_legendFlag && !m_legend.GetLegendText(position).empty() ? 1 : 0; }

void CGraph::SetXAxisLabel(const std::wstring& label)
{
    m_xAxisLabel = label;
    m_xAxisLabelLength = chart::textLength(label);
}

void CGraph::SetGraphAlignment(int alignment) { m_graphAlignment = m_graphType == LINE_GRAPH_3D ? 1 : alignment; }

void CGraph::SetTickLimits(int minTick, int maxTick, int tickStep)
{
    m_minTick = minTick;
    m_maxTick = maxTick;
    m_tickStep = tickStep;
    if (tickStep == 0) {
        // Nothing to count ticks by: the axes are drawn without ticks.
        logWarn(log, L"Tick step 0 for the range %d to %d: no value ticks", minTick, maxTick);
        m_tickCount = 0;
        return;
    }
    // Widened first, because the difference of two ints can overflow an int.
    const long long range = static_cast<long long>(maxTick) - minTick;
    // The division truncates, so a remainder adds one more tick: 0 to 95 by 10 gives 9, and 90 <
    // 95 makes it 10.
    long long count = range / tickStep;
    if (count * tickStep < range)
        ++count;
    // A range from 0 to -100 by 10 counts -10 and becomes 0 ticks; the upper bound keeps the cast
    // within int.
    m_tickCount = static_cast<int>(std::clamp<long long>(count, 0, 100000));
}

void CGraph::Set3DLineBase(int x, int y)
{
    m_lineBaseX = x;
    m_lineBaseY = y;
}

void CGraph::SetGraphQuadType(int quadType)
{
    if (m_graphType != BAR_GRAPH)
        return;
    if (quadType >= 1 && quadType <= 4) {
        m_quadType = quadType;
        m_quadFixed = 1;
    } else {
        // The fixed flag is left as it was, so a bar chart that was still open goes on choosing
        // from its data.
        m_quadType = 1;
    }
}

void CGraph::SetMargins(int /*first*/, int bottom, int left, int right, int top)
{
    m_leftMargin = left;
    m_rightMargin = right;
    m_topMargin = top;
    // Vertical positions fall towards the page end, so the larger value is the higher one. With
    // top -1000 and bottom -9000 the result is max(-6760, -9000) = -6760, which limits the graph
    // to 5760 units below the top margin.
    m_graphBottom = std::max(top - 5760, bottom);
}

} // namespace ostrel
