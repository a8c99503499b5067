/*
 * Turns every drawing call into one ChartOp appended to a list, which a test reads back after the
 * drawing code has run. Selecting a pen, brush or font and moving the position add no entry; they
 * only change the state that later entries pick up. Each entry holds its own copies of pen, brush
 * and font, so selecting others afterwards does not alter what was recorded.
 */
#pragma once
// A chart canvas that records what is drawn, with made-up font metrics (character height = font
// height, average width = half of it, maximum width = all of it), so that layout tests do not
// depend on the fonts of the machine.

#include "app/chart/ChartDC.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ostrel::test {

struct ChartOp {
    enum Kind { Line, Rectangle, Ellipse, Polygon, Pie, Text };
    Kind kind;
    std::vector<ChartPoint>
        points; // line: from, to; rectangle, ellipse: top-left, bottom-right; pie: box, then the radial points
    ChartPen pen;
    ChartBrush brush;
    ChartFont font;
    std::wstring text;
};

class RecordingChartDC : public ChartDC {
public:
    explicit RecordingChartDC(
        std::optional<ChartSize> device = std::nullopt, ChartMapping mapping = ChartMapping::Pixels)
        : m_device(device)
        , m_mapping(mapping)
    {
    }

    [[nodiscard]] std::optional<ChartSize> deviceSize() const override { return m_device; }
    [[nodiscard]] ChartMapping mapping() const override { return m_mapping; }
    void setMapping(ChartMapping mapping) override { m_mapping = mapping; }
    // Like the other select calls, hands back the previous object, so drawing code can restore it
    // by selecting it again.
    ChartPen selectPen(const ChartPen& pen) override { return std::exchange(m_pen, pen); }
    ChartBrush selectBrush(const ChartBrush& brush) override { return std::exchange(m_brush, brush); }
    ChartFont selectFont(const ChartFont& font) override { return std::exchange(m_font, font); }
    ChartColour setTextColour(ChartColour colour) override { return std::exchange(m_textColour, colour); }
    [[nodiscard]] ChartTextMetrics textMetrics() const override
    {
        // The sign of the height is dropped and the halving rounds down: a font height of -13
        // gives 13, 6 and 13.
        const int h = std::abs(m_font.height);
        return { h, h / 2, h };
    }
    void moveTo(int x, int y) override { m_at = { x, y }; }
    void lineTo(int x, int y) override
    {
        // Recorded before the position moves, since the op needs the old one as its start. After
        // moveTo(0, 0), lineTo(5, 0) and lineTo(5, 5) give (0,0)-(5,0) and (5,0)-(5,5).
        record(ChartOp::Line, { m_at, { x, y } });
        m_at = { x, y };
    }
    void rectangle(int l, int t, int r, int b) override { record(ChartOp::Rectangle, { { l, t }, { r, b } }); }
    void ellipse(int l, int t, int r, int b) override { record(ChartOp::Ellipse, { { l, t }, { r, b } }); }
    void polygon(const std::vector<ChartPoint>& points) override { record(ChartOp::Polygon, points); }
    void pie(int l, int t, int r, int b, int x1, int y1, int x2, int y2) override
    {
        record(ChartOp::Pie, { { l, t }, { r, b }, { x1, y1 }, { x2, y2 } });
    }
    void textOut(int x, int y, const std::wstring& text) override
    {
        record(ChartOp::Text, { { x, y } });
        // record() leaves the text empty and has just appended this op, so the last entry is the
        // one to fill.
        m_ops.back().text = text;
    }

    [[nodiscard]] const std::vector<ChartOp>& ops() const { return m_ops; }
    [[nodiscard]] std::vector<ChartOp> ofKind(ChartOp::Kind kind) const
    {
        // Copies, so unlike the reference from ops() the result outlives clear() and further
        // drawing.
        std::vector<ChartOp> found;
        std::copy_if(m_ops.begin(), m_ops.end(), std::back_inserter(found),
            [kind](const ChartOp& op) { return op.kind == kind; });
        return found;
    }
    // The texts drawn, in order.
    [[nodiscard]] std::vector<std::wstring> texts() const
    {
        std::vector<std::wstring> found;
        for (const ChartOp& op : m_ops)
            if (op.kind == ChartOp::Text)
                found.push_back(op.text);
        return found;
    }
    // The first text op with that text, or null.
    [[nodiscard]] const ChartOp* findText(const std::wstring& text) const
    {
        const auto it = std::find_if(
            m_ops.begin(), m_ops.end(), [&](const ChartOp& op) { return op.kind == ChartOp::Text && op.text == text; });
        // Points into m_ops: a later drawing call may reallocate the list and clear() empties it,
        // so use the pointer before either.
        return it == m_ops.end() ? nullptr : &*it;
    }
    [[nodiscard]] const ChartPen& currentPen() const { return m_pen; }
    [[nodiscard]] const ChartBrush& currentBrush() const { return m_brush; }
    [[nodiscard]] const ChartFont& currentFont() const { return m_font; }
    // Drops only the ops; the selected pen, brush, font, text colour, mapping and position carry
    // over.
    void clear() { m_ops.clear(); }

private:
    void record(ChartOp::Kind kind, std::vector<ChartPoint> points)
    {
        m_ops.push_back(ChartOp { kind, std::move(points), m_pen, m_brush, m_font, {} });
    }

    std::optional<ChartSize> m_device;
    ChartMapping m_mapping;
    ChartPen m_pen;
    ChartBrush m_brush;
    ChartFont m_font;
    // Not copied into the ops, so a test cannot read a text's colour from them.
    ChartColour m_textColour = 0;
    ChartPoint m_at;
    std::vector<ChartOp> m_ops;
};

} // namespace ostrel::test
