#pragma once
// One category of a chart (CGraphSeries) and its data points (CGraphDataSet): a point carries its
// group, which picks its colour, legend and line, and an integer value.

#include <memory>
#include <string>
#include <vector>

namespace ostrel {

class CGraphDataSet {
public:
    // Bits OR-ed into a point's annotations; the line chart outlines an Error point in red.
    enum Annotation : int { Error = 1 };

    void SetXPosition(int group) { m_group = group; }
    [[nodiscard]] int GetXData() const { return m_group; }
    void SetYValue(int value) { m_value = value; }
    [[nodiscard]] int GetYData() const { return m_value; }
    // Kept and read back, but no drawing consults it.
    void SetSkip(int skip) { m_skip = skip; }
    [[nodiscard]] int GetSkip() const { return m_skip; }
    void AddAnnotation(Annotation a) { m_annotations |= a; }
    [[nodiscard]] int HasAnnotation(Annotation a) const { return m_annotations & a; }

private:
    int m_group = 0;
    int m_value = 0;
    int m_skip = 0;
    int m_annotations = 0;
};

class CGraphSeries {
public:
    void SetLabel(const std::wstring& label) { m_label = label; }
    [[nodiscard]] std::wstring GetLabel() const { return m_label; }

    // Appends a point; a second point of the same group is kept but lookups find the first.
    void SetData(int group, int value);
    void SetSkipDataPoint(int group) { SetData(group, 0); }
    // The first point of the group, or null.
    [[nodiscard]] CGraphDataSet* GetDataSet(int group) const;
    // The first point's value of the group; 0 when the series has none.
    [[nodiscard]] int GetData(int group) const;
    [[nodiscard]] int GetSkip(int group) const;
    [[nodiscard]] int GetDataCount() const { return static_cast<int>(m_data.size()); }
    // Group and value of the first point. Throw std::invalid_argument on an empty series.
    [[nodiscard]] int GetXDataValue() const;
    [[nodiscard]] int GetYDataValue() const;
    // The highest group of any point, or -1 without points.
    [[nodiscard]] int highestGroup() const;

private:
    std::wstring m_label;
    std::vector<std::unique_ptr<CGraphDataSet>> m_data;
};

} // namespace ostrel
