/*
 * Keeps a series' points in insertion order and finds a group by a linear scan. The int lookups go
 * through GetDataSet and turn its null into 0, so only GetDataSet tells a missing point from a
 * stored zero.
 */
#include "app/chart/CGraphSeries.h"

#include <algorithm>
#include <stdexcept>

namespace ostrel {

void CGraphSeries::SetData(int group, int value)
{
    auto point = std::make_unique<CGraphDataSet>();
    point->SetXPosition(group);
    point->SetYValue(value);
    // Each point is its own heap object, so a pointer from GetDataSet stays valid when the vector
    // grows.
    m_data.push_back(std::move(point));
}

CGraphDataSet* CGraphSeries::GetDataSet(int group) const
{
    const auto it
        = std::find_if(m_data.begin(), m_data.end(), [group](const auto& p) { return p->GetXData() == group; });
    return it == m_data.end() ? nullptr : it->get();
}

int CGraphSeries::GetData(int group) const
{
    const CGraphDataSet* point = GetDataSet(group);
    return point ? point->GetYData() : 0;
}

int CGraphSeries::GetSkip(int group) const
{
    const CGraphDataSet* point = GetDataSet(group);
    return point ? point->GetSkip() : 0;
}

int CGraphSeries::GetXDataValue() const
{
    if (m_data.empty())
        throw std::invalid_argument("chart series without data points");
    return m_data.front()->GetXData();
}

int CGraphSeries::GetYDataValue() const
{
    if (m_data.empty())
        throw std::invalid_argument("chart series without data points");
    return m_data.front()->GetYData();
}

int CGraphSeries::highestGroup() const
{
    // Starting at -1 lets the result plus 1 serve as a count: 0 without points, 3 for groups 0 and
    // 2.
    int highest = -1;
    for (const auto& point : m_data)
        highest = std::max(highest, point->GetXData());
    return highest;
}

} // namespace ostrel
