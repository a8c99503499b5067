#pragma once
// Arithmetic shared by the chart's layout and renderers. Every division of the chart goes through
// these: a chart with no series, a single value, a zero value range or a zero total must still
// draw, so a zero divisor yields 0 instead of a trap or an infinity cast to int.

#include "app/chart/ChartDC.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace ostrel::chart {

[[nodiscard]] inline int idiv(int a, int b) { return b == 0 ? 0 : a / b; }

[[nodiscard]] inline double ddiv(double a, double b) { return b == 0.0 ? 0.0 : a / b; }

// Truncation toward zero, saturated to the int range (casting an out-of-range double is undefined).
[[nodiscard]] inline int trunc(double v)
{
    if (std::isnan(v))
        return 0;
    constexpr double lo = std::numeric_limits<int>::min();
    constexpr double hi = std::numeric_limits<int>::max();
    return static_cast<int>(std::clamp(v, lo, hi));
}

// Each channel moved by `delta` and held within 0 ... 255.
[[nodiscard]] inline ChartColour shade(ChartColour c, int delta)
{
    auto ch = [delta](int v) { return std::clamp(v + delta, 0, 255); };
    return RGB(ch(getRValue(c)), ch(getGValue(c)), ch(getBValue(c)));
}

// Pixel height of a value: trunc((v - min) * scale); a value above the minimum that would stay
// below one pixel is raised to trunc(scale).
[[nodiscard]] inline int valueHeight(int v, int min, double scale, bool minimumHeightRule)
{
    const double delta = static_cast<double>(v) - min;
    int h = trunc(delta * scale);
    if (minimumHeightRule && delta > 0 && h < 1)
        h = trunc(scale);
    return h;
}

[[nodiscard]] inline int textLength(const std::wstring& text) { return static_cast<int>(text.size()); }

// Minimum, quartiles, median and maximum of a box-and-whisker box.
struct BoxStatistics {
    int minimum = 0;
    int lowerQuartile = 0;
    int median = 0;
    int upperQuartile = 0;
    int maximum = 0;
};
// Negative values count as 0; an empty list gives all zeros.
[[nodiscard]] BoxStatistics boxStatistics(std::vector<int> values);

} // namespace ostrel::chart
