// The two-dimensional renderers: line, bar, stacked bar, XY line, scatter, box and whisker.
#include "app/chart/ChartRenderer.h"

#include "app/chart/ChartMath.h"
#include "app/chart/ChartScopes.h"

#include <algorithm>
#include <optional>

namespace ostrel {

using namespace chart;

namespace chart {

namespace {

// The median rule of the box: the middle value, or for an even count the lower middle value plus
// half (rounded down) the distance to the upper one.
int medianOf(const std::vector<int>& a, std::size_t from, std::size_t count)
{
    // An odd count has a true middle element: from 3 with count 5 reads index 3 + 2 = 5.
    if (count % 2 == 1)
        return a[from + count / 2];
    // Here count must be at least 2. It is unsigned, so with a count of 0 the index count / 2 - 1
    // would wrap round; boxStatistics therefore passes only ranges it knows to hold a value.
    const int low = a[from + count / 2 - 1];
    return low + (a[from + count / 2] - low) / 2;
}

} // namespace

// Works on its own copy, because it clamps and sorts the values. An empty list returns the default
// statistics. For 1, 2, 3, 4, 5 the median is 3, the lower quartile comes from 1, 2 as 1 + 1 / 2 =
// 1, and the upper one from 4, 5 as 4.
BoxStatistics boxStatistics(std::vector<int> values)
{
    BoxStatistics stats;
    if (values.empty())
        return stats;
    // Negative values count as zero instead of being left out, so they still shift the median and
    // quartiles: -1, 4, 6 is treated as 0, 4, 6, with minimum 0 and median 4.
    for (int& v : values)
        v = std::max(v, 0);
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    stats.minimum = values.front();
    stats.maximum = values.back();
    stats.median = medianOf(values, 0, n);
    // A single value has no halves: its quartiles are the value itself.
    const std::size_t half = n / 2;
    stats.lowerQuartile = half > 0 ? medianOf(values, 0, half) : stats.median;
    // With an odd count the middle value belongs to neither half: for n = 5, half is 2 and the
    // upper half starts at index 3. For n = 1 it would start past the end, which the next test
    // catches.
    const std::size_t upperFrom = n % 2 == 0 ? half : half + 1;
    stats.upperQuartile = n > upperFrom ? medianOf(values, upperFrom, n - upperFrom) : stats.median;
    return stats;
}

} // namespace chart

// The result tells only whether the type was recognised. A line graph whose values are all
// negative draws nothing and still returns true.
bool ChartRenderer::draw(int graphType)
{
    switch (graphType) {
    case BAR_GRAPH:
        bar();
        return true;
    case LINE_GRAPH:
        line();
        return true;
    case PIE_GRAPH:
        pie();
        return true;
    case SCATTER_GRAPH:
        scatter();
        return true;
    case BOX_WHISKER_GRAPH:
        boxWhisker();
        return true;
    case STACKED_BAR_GRAPH:
        stackedBar();
        return true;
    case XY_LINE_GRAPH:
        xyLine();
        return true;
    case BAR_GRAPH_3D:
        bar3D();
        return true;
    case LINE_GRAPH_3D:
        line3D();
        return true;
    case PIE_GRAPH_3D:
        pie3D();
        return true;
    case STACKED_BAR_GRAPH_3D:
        stackedBar3D();
        return true;
    default:
        return false;
    }
}

double ChartRenderer::valueScale(int extent) const
{
    // The cast comes before the subtraction, so the range is computed in double and two distant
    // int ticks cannot overflow. An extent of 190 over ticks 0 to 50 gives 3.8 pixels per unit.
    return ddiv(extent, static_cast<double>(m_g.m_maxTick) - m_g.m_minTick);
}

int ChartRenderer::centredCategoryX(int j, int slot) const
{
    // The origin lies in the middle of the plot here. With an odd number of categories the middle
    // one takes the origin itself, because integer halves could miss it: for width 104, five
    // categories and slot 20, category 3 would come out at -52 + 60 - 10, two pixels to its left.
    const int m = seriesCount();
    if (m % 2 == 1 && j == m / 2 + 1)
        return m_g.m_originX;
    return m_g.m_originX - m_g.m_plotWidth / 2 + j * slot - slot / 2;
}

// The series are the categories along the axis, and each data index g forms one line across them.
// That is why the group loop is the outer one and the previous point starts afresh for each group.
void ChartRenderer::line()
{
    const int ox = m_g.m_originX, oy = m_g.m_originY, m = seriesCount(), groups = m_g.m_largestDataCount;
    const int min = m_g.m_minTick;
    if (m_g.m_graphAlignment == 0) {
        const int pw = m_g.m_plotWidth;
        const int slot = idiv(m_g.m_plotHeight, m);
        const double scale = valueScale(pw);
        for (int g = 0; g < groups; ++g) {
            const ChartColour colour = m_g.GetColor(g);
            BrushScope brush(m_dc, ChartBrush { colour });
            // Stays empty until the first drawn point, so no segment leads into that one. A
            // skipped value leaves it unchanged, and the next segment spans the gap.
            std::optional<ChartPoint> previous;
            for (int j = 1; j <= m; ++j) {
                const int v = series(j).GetData(g);
                if (v < 0)
                    continue;
                const int x = ox + valueHeight(v, min, scale, true);
                // Category 1 sits half a slot above the origin and later ones climb from there, as
                // y grows downward on the screen: with oy 300 and slot 40 the centres are 280, 240
                // and so on.
                const int y = oy + slot / 2 - j * slot;
                if (previous) {
                    PenScope pen(m_dc, ChartPen { 1, colour });
                    chart::line(m_dc, previous->x + 2, previous->y - 1, x - 3, y - 1);
                }
                m_dc.ellipse(x - 3, y - 3, x + 3, y + 3);
                previous = ChartPoint { x, y };
            }
        }
        return;
    }
    const int slot = idiv(m_g.m_plotWidth, m);
    // Ten pixels are kept out of the scale as headroom: a plot 200 high spreads the tick range
    // over 190.
    const double scale = valueScale(m_g.m_plotHeight - 10);
    const bool noPoints = m_g.m_noPoints != 0;
    for (int g = 0; g < groups; ++g) {
        const ChartColour colour = m_g.GetColor(g);
        std::optional<ChartPoint> previous;
        for (int j = 1; j <= m; ++j) {
            const CGraphDataSet* point = series(j).GetDataSet(g);
            // A missing, zero or negative value (-1 marks "no value") is bridged by the line.
            if (!point || point->GetYData() <= 0)
                continue;
            int h = valueHeight(point->GetYData(), min, scale, true);
            // A height above oy would put the point at a negative y, off the top of the canvas. It
            // is placed 5 pixels beyond the height of the whole tick range instead, so it still
            // shows as being above the last tick.
            if (h > oy)
                h = trunc((static_cast<double>(m_g.m_maxTick) - min) * scale) + 5;
            const int y = oy - h;
            const int x = ox + j * slot - slot / 2;
            BrushScope brush(m_dc, ChartBrush { colour });
            if (previous) {
                PenScope pen(m_dc, ChartPen { 1, colour });
                if (noPoints)
                    chart::line(m_dc, previous->x, previous->y, x, y);
                else
                    chart::line(m_dc, previous->x + 2, previous->y - 1, x - 3, y - 1);
            }
            if (!noPoints) {
                // Only the outline turns red for a point marked as an error; the fill stays in the
                // group's colour, since its brush is still selected.
                if (point->HasAnnotation(CGraphDataSet::Error)) {
                    PenScope red(m_dc, ChartPen { 1, RED });
                    m_dc.ellipse(x - 3, y - 3, x + 3, y + 3);
                } else {
                    m_dc.ellipse(x - 3, y - 3, x + 3, y + 3);
                }
            }
            previous = ChartPoint { x, y };
        }
    }
}

void ChartRenderer::bar()
{
    if (m_g.m_graphAlignment == 0)
        horizontalBars();
    else
        verticalBars(valueScale(m_g.m_plotHeight - 10));
}

// Each category's bars form a cluster that fills 60 percent of its slot. With slot 50 and three
// groups each bar is 10 wide, and their left edges lie at centre - 15, - 5 and + 5.
void ChartRenderer::verticalBars(double scale)
{
    const int ox = m_g.m_originX, oy = m_g.m_originY, ph = m_g.m_plotHeight, m = seriesCount();
    const int groups = m_g.m_largestDataCount, quad = m_g.m_quadType, min = m_g.m_minTick;
    const int slot = idiv(m_g.m_plotWidth, m);
    const int bw = trunc(ddiv(slot * 0.6, groups));
    for (int j = 1; j <= m; ++j) {
        const int centre = (quad == 2 || quad == 4) ? centredCategoryX(j, slot) : ox + j * slot - slot / 2;
        for (int g = 0; g < groups; ++g) {
            const int v = series(j).GetData(g);
            int h = 0;
            if (quad == 1) {
                if (v < 0)
                    continue;
                h = std::min(valueHeight(v, min, scale, true), ph);
            } else if (quad == 2) {
                // Raises the height to at least one value unit, so a value equal to the minimum
                // tick still gets a bar when a unit is a pixel or more. The cap is half the plot,
                // as the categories are centred on the origin.
                h = std::min(std::max(trunc((static_cast<double>(v) - min) * scale), trunc(scale)), ph / 2);
            } else {
                // Unlike quad type 1, negative heights are kept here, and half the plot is
                // available on either side of the origin. std::clamp needs its lower bound not to
                // exceed the upper one, so the plot height must not be negative.
                h = std::clamp(valueHeight(v, min, scale, true), -ph / 2, ph / 2);
            }
            const int left = centre - (groups * bw) / 2 + g * bw;
            BrushScope brush(m_dc, ChartBrush { m_g.GetColor(g) });
            // A negative height puts the bar's far end below the axis, so the two y values are
            // ordered to keep top above bottom.
            m_dc.rectangle(left, std::min(oy - h, oy), left + bw, std::max(oy - h, oy));
        }
    }
}

void ChartRenderer::horizontalBars()
{
    const int ox = m_g.m_originX, oy = m_g.m_originY, pw = m_g.m_plotWidth, ph = m_g.m_plotHeight, m = seriesCount();
    const int groups = m_g.m_largestDataCount, quad = m_g.m_quadType, min = m_g.m_minTick;
    const int slot = idiv(ph, m);
    const int bt = trunc(ddiv(slot * 0.6, groups));
    const double scale = valueScale(pw - 10);
    // With the origin in the middle only half the width lies on each side of it.
    const int limit = (quad == 2 || quad == 4) ? pw / 2 : pw;
    for (int j = 1; j <= m; ++j) {
        // Quad types 1 and 2 count categories upward from the origin; the others count downward
        // from half the plot height above it. With oy 300, height 200 and slot 50, category 1 is
        // centred at 275 or at 225.
        int centre = (quad == 1 || quad == 2) ? oy + slot / 2 - j * slot : oy - ph / 2 + j * slot - slot / 2;
        if (quad == 4 && m % 2 == 1 && j == m / 2 + 1)
            centre = oy;
        for (int g = 0; g < groups; ++g) {
            const double delta = static_cast<double>(series(j).GetData(g)) - min;
            int w = trunc(delta * scale);
            if (delta >= 1)
                w = std::max(w, trunc(scale));
            // The sign is kept, so a value below the minimum tick gives a bar running left from
            // the origin.
            w = std::clamp(w, -limit, limit);
            const int top = centre - (groups * bt) / 2 + g * bt;
            BrushScope brush(m_dc, ChartBrush { m_g.GetColor(g) });
            m_dc.rectangle(std::min(ox, ox + w), top, std::max(ox, ox + w), top + bt);
        }
    }
}

void ChartRenderer::stackedBar()
{
    const int ox = m_g.m_originX, oy = m_g.m_originY, pw = m_g.m_plotWidth, ph = m_g.m_plotHeight, m = seriesCount();
    const int groups = m_g.m_largestDataCount, min = m_g.m_minTick;
    const bool vertical = m_g.m_graphAlignment != 0;
    const int slot = idiv(vertical ? pw : ph, m);
    const int bw = trunc(slot * 0.6);
    const double scale = valueScale((vertical ? ph : pw) - 10);
    for (int j = 1; j <= m; ++j) {
        // The running end of the stack: each segment starts where the one before it ended, and a
        // skipped negative value leaves it in place. Going up from 300, heights 40 and 25 fill 260
        // to 300 and then 235 to 260.
        int base = vertical ? oy : ox;
        for (int g = 0; g < groups; ++g) {
            const int v = series(j).GetData(g);
            if (v < 0)
                continue;
            // The cap holds for one segment, not for the stack, so the ticks must allow for a
            // category's total.
            const int h = std::min(valueHeight(v, min, scale, true), vertical ? ph : pw);
            BrushScope brush(m_dc, ChartBrush { m_g.GetColor(g) });
            if (vertical) {
                const int left = ox + j * slot - slot / 2 - bw / 2;
                m_dc.rectangle(left, base - h, left + bw, base);
                base -= h;
            } else {
                const int top = oy + slot / 2 - j * slot - bw / 2;
                m_dc.rectangle(base, top, base + h, top + bw);
                base += h;
            }
        }
    }
}

// Draws bare lines without markers, and the pen stays selected for a whole group. Zero values are
// plotted here, while the vertical line graph skips them.
void ChartRenderer::xyLine()
{
    const int ox = m_g.m_originX, oy = m_g.m_originY, pw = m_g.m_plotWidth, ph = m_g.m_plotHeight, m = seriesCount();
    const int groups = m_g.m_largestDataCount, min = m_g.m_minTick;
    const bool vertical = m_g.m_graphAlignment != 0;
    const int slot = idiv(vertical ? pw : ph, m);
    // No headroom is held back, unlike in line(): the tick range spans the full extent.
    const double scale = valueScale(vertical ? ph : pw);
    for (int g = 0; g < groups; ++g) {
        PenScope pen(m_dc, ChartPen { 2, m_g.GetColor(g) });
        std::optional<ChartPoint> previous;
        for (int j = 1; j <= m; ++j) {
            const int v = series(j).GetData(g);
            if (v < 0)
                continue;
            int h = valueHeight(v, min, scale, true);
            ChartPoint p;
            if (vertical) {
                if (h > oy)
                    h = trunc((static_cast<double>(m_g.m_maxTick) - min) * scale) + 5;
                p = { ox + j * slot - slot / 2, oy - h };
            } else {
                p = { ox + h, oy + slot / 2 - j * slot };
            }
            if (previous)
                chart::line(m_dc, previous->x, previous->y, p.x, p.y);
            previous = p;
        }
    }
}

void ChartRenderer::scatter()
{
    const int ox = m_g.m_originX, oy = m_g.m_originY, max = m_g.m_maxTick;
    // The scale runs from the origin to the last tick and divides by the maximum alone, so zero
    // falls on the origin and the minimum tick plays no part. With the origin at 300, the last
    // tick at 100 and a maximum of 50, one unit is 4 pixels and a value of 10 lands at y 260.
    const double yScale = ddiv((m_g.m_quadType <= 2) ? oy - m_g.m_lastYTick : m_g.m_lastYTick - oy, max);
    const double xScale = ddiv(m_g.m_lastXTick - ox, max);
    BrushScope black(m_dc, ChartBrush { BLACK });
    for (const auto& s : m_g.m_series) {
        const int x = ox + trunc(s->GetXDataValue() * xScale);
        const int y = oy - trunc(s->GetYDataValue() * yScale);
        m_dc.ellipse(x - 3, y - 3, x + 3, y + 3);
    }
}

void ChartRenderer::boxWhisker()
{
    const int ox = m_g.m_originX, oy = m_g.m_originY, pw = m_g.m_plotWidth, ph = m_g.m_plotHeight, m = seriesCount();
    const bool vertical = m_g.m_graphAlignment != 0;
    const int slot = idiv(vertical ? pw : ph, m);
    // Pixels per tick. The statistics are multiplied by it directly, so a tick stands for one
    // value unit counted from zero: 210 pixels and 20 ticks give 10, and a maximum of 12 is drawn
    // 120 from the origin.
    const int u = idiv((vertical ? ph : pw) - 10, m_g.m_tickCount);
    const int bw = trunc(slot * 0.8);
    BrushScope black(m_dc, ChartBrush { BLACK });
    for (int j = 1; j <= m; ++j) {
        const CGraphSeries& s = series(j);
        m_g.m_largestDataCount = s.GetDataCount();
        std::vector<int> values;
        for (int g = 0; g < s.GetDataCount(); ++g)
            values.push_back(s.GetData(g));
        const BoxStatistics b = boxStatistics(values);
        if (vertical) {
            const int c = ox + j * slot - slot / 2, left = c - bw / 2, right = left + bw;
            m_dc.rectangle(left, oy - b.maximum * u, right, oy - b.maximum * u + 3);
            m_dc.rectangle(left, oy - b.minimum * u - 3, right, oy - b.minimum * u);
            // The stem runs the whole way between the end bars, and the box must be drawn after it
            // to cover its middle part.
            m_dc.rectangle(c - 2, oy - b.maximum * u, c + 2, oy - b.minimum * u - 3);
            m_dc.rectangle(left, oy - b.upperQuartile * u, right, oy - b.lowerQuartile * u);
            // The median comes last, or the filled box would hide it.
            PenScope red(m_dc, ChartPen { 1, RED });
            chart::line(m_dc, left, oy - b.median * u, right, oy - b.median * u);
        } else {
            // The same figure turned on its side, in the same drawing order, with values growing
            // to the right and categories climbing from the origin.
            const int c = oy + slot / 2 - j * slot, top = c - bw / 2, bottom = top + bw;
            m_dc.rectangle(ox + b.maximum * u - 3, top, ox + b.maximum * u, bottom);
            m_dc.rectangle(ox + b.minimum * u, top, ox + b.minimum * u + 3, bottom);
            m_dc.rectangle(ox + b.minimum * u + 3, c - 2, ox + b.maximum * u, c + 2);
            m_dc.rectangle(ox + b.lowerQuartile * u, top, ox + b.upperQuartile * u, bottom);
            PenScope red(m_dc, ChartPen { 1, RED });
            chart::line(m_dc, ox + b.median * u, top, ox + b.median * u, bottom);
        }
    }
}

} // namespace ostrel
