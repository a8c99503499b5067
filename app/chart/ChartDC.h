#pragma once
// The drawing surface a chart paints on. It keeps the rules of a Windows device context, because
// the chart's layout arithmetic is written in them: the selected pen, brush and font stay until
// replaced, text is placed by the top-left corner of its cell, rectangles and ellipses leave out
// their right and bottom edge, and a pie whose two radial points coincide is a whole circle.
// The QPainter implementation lives with the windows; tests use a recording one.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

// A colour as the chart's callers write it: 0x00bbggrr.
using ChartColour = std::uint32_t;
[[nodiscard]] constexpr ChartColour RGB(int r, int g, int b)
{
    return static_cast<ChartColour>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
[[nodiscard]] constexpr int getRValue(ChartColour c) { return static_cast<int>(c & 0xFF); }
[[nodiscard]] constexpr int getGValue(ChartColour c) { return static_cast<int>((c >> 8) & 0xFF); }
[[nodiscard]] constexpr int getBValue(ChartColour c) { return static_cast<int>((c >> 16) & 0xFF); }

struct ChartPoint {
    int x = 0;
    int y = 0;
    friend bool operator==(const ChartPoint&, const ChartPoint&) = default;
};

struct ChartSize {
    int cx = 0;
    int cy = 0;
};

struct ChartPen {
    int width = 1;
    ChartColour colour = 0;
    friend bool operator==(const ChartPen&, const ChartPen&) = default;
};

struct ChartBrush {
    ChartColour colour = RGB(255, 255, 255);
    friend bool operator==(const ChartBrush&, const ChartBrush&) = default;
};

// Height is the cell height in logical units; escapement is in tenths of a degree, counterclockwise.
// Pitch-and-family is kept for the record only: honouring it would pull serif or monospace
// fallbacks for faces that are named explicitly.
struct ChartFont {
    std::wstring face = L"Arial";
    int height = 12;
    int escapement = 0;
    int weight = 700;
    int pitchAndFamily = 16;
    friend bool operator==(const ChartFont&, const ChartFont&) = default;
};

struct ChartTextMetrics {
    int height = 0;
    int aveCharWidth = 0;
    int maxCharWidth = 0;
};

// Pixels with y growing downward (screen, image) or twips with y growing upward (printer).
enum class ChartMapping { Pixels, Twips };

class ChartDC {
public:
    virtual ~ChartDC() = default;

    // The size of the surface in logical units, or nothing when the context has no device of its own.
    [[nodiscard]] virtual std::optional<ChartSize> deviceSize() const = 0;
    [[nodiscard]] virtual ChartMapping mapping() const = 0;
    virtual void setMapping(ChartMapping mapping) = 0;

    // Each select returns what was selected before, so that a caller can put it back.
    virtual ChartPen selectPen(const ChartPen& pen) = 0;
    virtual ChartBrush selectBrush(const ChartBrush& brush) = 0;
    virtual ChartFont selectFont(const ChartFont& font) = 0;
    virtual ChartColour setTextColour(ChartColour colour) = 0;
    // The metrics of the selected font.
    [[nodiscard]] virtual ChartTextMetrics textMetrics() const = 0;

    virtual void moveTo(int x, int y) = 0;
    virtual void lineTo(int x, int y) = 0;
    virtual void rectangle(int left, int top, int right, int bottom) = 0;
    virtual void ellipse(int left, int top, int right, int bottom) = 0;
    virtual void polygon(const std::vector<ChartPoint>& points) = 0;
    // Counterclockwise from the direction of (x1, y1) to that of (x2, y2) seen from the box's centre.
    virtual void pie(int left, int top, int right, int bottom, int x1, int y1, int x2, int y2) = 0;
    virtual void textOut(int x, int y, const std::wstring& text) = 0;
};

} // namespace ostrel
