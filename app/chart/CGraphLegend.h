#pragma once
// The legend texts of a chart's groups. Entries are found by list position, not by the index they
// were given with, so callers set them in group order.

#include <memory>
#include <string>
#include <vector>

namespace ostrel {

class CGraphLegendSet {
public:
    void SetLegendLabel(int index, const std::wstring& label)
    {
        m_index = index;
        m_label = label;
    }
    [[nodiscard]] int GetIndex() const { return m_index; }
    [[nodiscard]] std::wstring GetLegendLabel() const { return m_label; }

private:
    int m_index = 0;
    std::wstring m_label;
};

class CGraphLegend {
public:
    // Appends an entry and raises the largest label length.
    void SetLegendText(int index, const std::wstring& text);
    // The text at that list position; empty past the end. Negative positions read the head.
    [[nodiscard]] std::wstring GetLegendText(int position) const;
    [[nodiscard]] int GetLegendLength() const { return m_largestLength; }
    [[nodiscard]] int GetCount() const { return static_cast<int>(m_entries.size()); }
    // Throws std::invalid_argument for a position at or past the end; the list is then unchanged.
    void Remove(int position);
    void RemoveAll() { m_entries.clear(); }

private:
    int m_largestLength = 0;
    std::vector<std::unique_ptr<CGraphLegendSet>> m_entries;
};

} // namespace ostrel
