#pragma once
// Select a pen, brush, font or text colour for one scope and put the previous one back after it,
// as every chart drawing step must leave the canvas as it found it.

#include "app/chart/ChartDC.h"

namespace ostrel::chart {

class PenScope {
public:
    PenScope(ChartDC& dc, const ChartPen& pen)
        : m_dc(dc)
        , m_old(dc.selectPen(pen))
    {
    }
    ~PenScope() { m_dc.selectPen(m_old); }
    PenScope(const PenScope&) = delete;
    PenScope& operator=(const PenScope&) = delete;

private:
    ChartDC& m_dc;
    ChartPen m_old;
};

class BrushScope {
public:
    BrushScope(ChartDC& dc, const ChartBrush& brush)
        : m_dc(dc)
        , m_old(dc.selectBrush(brush))
    {
    }
    ~BrushScope() { m_dc.selectBrush(m_old); }
    BrushScope(const BrushScope&) = delete;
    BrushScope& operator=(const BrushScope&) = delete;

private:
    ChartDC& m_dc;
    ChartBrush m_old;
};

class FontScope {
public:
    FontScope(ChartDC& dc, const ChartFont& font)
        : m_dc(dc)
        , m_old(dc.selectFont(font))
    {
    }
    ~FontScope() { m_dc.selectFont(m_old); }
    FontScope(const FontScope&) = delete;
    FontScope& operator=(const FontScope&) = delete;

private:
    ChartDC& m_dc;
    ChartFont m_old;
};

// Face, height and escapement of a chart font; bold, pitch-and-family 16 unless named.
[[nodiscard]] inline ChartFont font(
    const wchar_t* face, int height, int escapement = 0, int weight = 700, int pitch = 16)
{
    return ChartFont { face, height, escapement, weight, pitch };
}

inline void line(ChartDC& dc, int x1, int y1, int x2, int y2)
{
    dc.moveTo(x1, y1);
    dc.lineTo(x2, y2);
}

// The title-fitting rule: from `start`, lower the height by 2 while length x (height / 2) exceeds
// the limit. It stops at 2, so that a target too small for any text cannot drive it below zero.
[[nodiscard]] inline int fitHeight(int start, int length, int limit)
{
    int height = start;
    while (height > 2 && length * (height / 2) > limit)
        height -= 2;
    return height;
}

constexpr ChartColour BLACK = RGB(0, 0, 0);
constexpr ChartColour GREY = RGB(128, 128, 128);
constexpr ChartColour LIGHT_GREY = RGB(225, 225, 225);
constexpr ChartColour RED = RGB(255, 0, 0);
constexpr ChartColour WHITE = RGB(255, 255, 255);

} // namespace ostrel::chart
