/*
 * Keeps the legend entries in the order they were added and looks them up by that position; the
 * stored index plays no part in finding or removing one. The largest length only grows, so
 * removing an entry leaves it as it was.
 */
#include "app/chart/CGraphLegend.h"

#include <algorithm>
#include <stdexcept>

namespace ostrel {

void CGraphLegend::SetLegendText(int index, const std::wstring& text)
{
    auto entry = std::make_unique<CGraphLegendSet>();
    entry->SetLegendLabel(index, text);
    m_entries.push_back(std::move(entry));
    m_largestLength = std::max(m_largestLength, static_cast<int>(text.size()));
}

std::wstring CGraphLegend::GetLegendText(int position) const
{
    if (m_entries.empty())
        return {};
    // Clamped before the cast, since a negative number would turn into a huge unsigned position.
    const auto at = static_cast<std::size_t>(std::max(position, 0));
    return at < m_entries.size() ? m_entries[at]->GetLegendLabel() : std::wstring();
}

void CGraphLegend::Remove(int position)
{
    // As every position walk here, a negative position stands for the head.
    const auto at = static_cast<std::size_t>(std::max(position, 0));
    if (at >= m_entries.size())
        throw std::invalid_argument("legend position past the end");
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(at));
}

} // namespace ostrel
