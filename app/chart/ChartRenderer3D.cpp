// The 3D renderers: bar, stacked bar and line ribbons, drawn in front of the 3D axes' depth.
#include "app/chart/ChartRenderer.h"

#include "app/chart/ChartMath.h"
#include "app/chart/ChartScopes.h"

#include <algorithm>

namespace ostrel {

using namespace chart;

// Draws a box as its front, right side and top; the back edges are the front ones moved d right
// and d up. For a front from (10, 50) to (30, 100) and depth 8 the side runs through (30, 50),
// (30, 100), (38, 92) and (38, 42). Callers must pass left before right and top above bottom, or
// the side and top would attach to the wrong edges.
void ChartRenderer::barFaces(int left, int top, int right, int bottom, ChartColour colour)
{
    const int d = m_g.m_depth;
    {
        PenScope pen(m_dc, ChartPen { 1, colour });
        BrushScope brush(m_dc, ChartBrush { colour });
        m_dc.rectangle(left, top, right, bottom);
    }
    const ChartColour darker = shade(colour, -35), lighter = shade(colour, 35);
    {
        PenScope pen(m_dc, ChartPen { 1, darker });
        BrushScope brush(m_dc, ChartBrush { darker });
        m_dc.polygon({ { right, top }, { right, bottom }, { right + d, bottom - d }, { right + d, top - d } });
    }
    PenScope pen(m_dc, ChartPen { 1, lighter });
    BrushScope brush(m_dc, ChartBrush { lighter });
    m_dc.polygon({ { left, top }, { right, top }, { right + d, top - d }, { left + d, top - d } });
}

// In the vertical layout bars are drawn from left to right, so the front of the next bar covers
// the side face that the previous one pushes into its space.
void ChartRenderer::bar3D()
{
    const int ox = m_g.m_originX, oy = m_g.m_originY, pw = m_g.m_plotWidth, ph = m_g.m_plotHeight, m = seriesCount();
    const int groups = m_g.m_largestDataCount, min = m_g.m_minTick;
    const bool vertical = m_g.m_graphAlignment != 0;
    const int slot = idiv(vertical ? pw : ph, m);
    const int bw = trunc(ddiv(slot * 0.8, groups));
    // Only the horizontal layout holds back ten pixels; vertical bars use the full plot height.
    const double scale = vertical ? valueScale(ph) : valueScale(pw - 10);
    for (int j = 1; j <= m; ++j) {
        const int centre = vertical ? ox + j * slot - slot / 2 : oy + slot / 2 - j * slot;
        for (int g = 0; g < groups; ++g) {
            const int v = series(j).GetData(g);
            if (v < 0)
                continue;
            const int h = std::min(valueHeight(v, min, scale, true), vertical ? ph : pw);
            const int start = centre - (groups * bw) / 2 + g * bw;
            if (vertical)
                barFaces(start, oy - h, start + bw, oy, m_g.GetColor(g));
            else
                barFaces(ox, start, ox + h, start + bw, m_g.GetColor(g));
        }
    }
}

// Groups must be drawn in stacking order: the next segment's front and side then paint over the
// end face of the one before it, which would otherwise show inside the stack.
void ChartRenderer::stackedBar3D()
{
    const int ox = m_g.m_originX, oy = m_g.m_originY, pw = m_g.m_plotWidth, ph = m_g.m_plotHeight, m = seriesCount();
    const int groups = m_g.m_largestDataCount, min = m_g.m_minTick;
    const bool vertical = m_g.m_graphAlignment != 0;
    const int slot = idiv(vertical ? pw : ph, m);
    const int bw = trunc(slot * 0.8);
    const double scale = vertical ? valueScale(ph) : valueScale(pw - 10);
    for (int j = 1; j <= m; ++j) {
        const int centre = vertical ? ox + j * slot - slot / 2 : oy + slot / 2 - j * slot;
        int base = vertical ? oy : ox;
        for (int g = 0; g < groups; ++g) {
            const int v = series(j).GetData(g);
            if (v < 0)
                continue;
            // Limits a single segment; the length of the whole stack depends on the ticks covering
            // the category's total.
            const int h = std::min(valueHeight(v, min, scale, true), vertical ? ph : pw);
            if (vertical) {
                barFaces(centre - bw / 2, base - h, centre - bw / 2 + bw, base, m_g.GetColor(g));
                base -= h;
            } else {
                barFaces(base, centre - bw / 2, base + h, centre - bw / 2 + bw, m_g.GetColor(g));
                base += h;
            }
        }
    }
}

void ChartRenderer::line3D()
{
    const int ox = m_g.m_originX, oy = m_g.m_originY, pw = m_g.m_plotWidth, ph = m_g.m_plotHeight, m = seriesCount();
    const int groups = m_g.m_largestDataCount, min = m_g.m_minTick;
    // The depth is shared out in equal lanes, one per group. With depth 30 and three groups each
    // lane is 10 deep: group 0 lies between offsets 30 and 20, group 2 between 10 and 0. Group 0
    // is thus farthest back and is drawn first, so nearer ribbons paint over it.
    const int k = idiv(m_g.m_depth, groups);
    const double scale = valueScale(ph);
    for (int g = 0; g < groups; ++g) {
        const int kf = k * (groups - g), kb = k * (groups - 1 - g);
        const ChartColour colour = m_g.GetColor(g);
        // Every ribbon starts at this common base point, so even the first drawn value has a
        // segment leading to it.
        int px = ox + m_g.m_lineBaseX, py = oy - m_g.m_lineBaseY;
        for (int j = 1; j <= m; ++j) {
            const int v = series(j).GetData(g);
            if (v < 0)
                continue;
            int h = valueHeight(v, min, scale, true);
            // Keeps a point from rising past the top of the canvas, by the same rule as in line().
            if (h > oy)
                h = trunc((static_cast<double>(m_g.m_maxTick) - min) * scale) + 5;
            // Points stand at the end of their step, not in its middle, and the step is one pixel
            // more than the slot: a width of 200 with four categories puts them 51, 102, 153 and
            // 204 from the origin.
            const int x = ox + (idiv(pw, m) + 1) * j, y = oy - h;
            BrushScope brush(m_dc, ChartBrush { colour });
            {
                PenScope edges(m_dc, ChartPen { 2, BLACK });
                chart::line(m_dc, px + kf, py - kf, x + kf, y - kf);
                chart::line(m_dc, px + kb, py - kb, x + kb, y - kb);
                chart::line(m_dc, px + kb, py - kb, px + kf, py - kf);
                chart::line(m_dc, x + kb, y - kb, x + kf, y - kf);
            }
            PenScope thin(m_dc, ChartPen { 1, BLACK });
            const int run = x - px, rise = py - y;
            // The depth offset moves as far up as it moves right, so a segment rising at exactly
            // 45 degrees runs parallel to it. The ribbon is then seen edge-on and has no face to
            // fill.
            if (run == rise) {
                chart::line(m_dc, x + kb, y - kb, x + kf, y - kf);
            } else {
                // A rise steeper than 45 degrees shows the ribbon's underside: darker.
                const bool steep = (0 < run && run < rise) || (rise < run && run < 0);
                BrushScope face(m_dc, ChartBrush { steep ? shade(colour, -55) : shade(colour, 35) });
                m_dc.polygon({ { px + kf, py - kf }, { px + kb, py - kb }, { x + kb, y - kb }, { x + kf, y - kf } });
            }
            // Moves on only after a drawn value, so the ribbon bridges skipped ones.
            px = x;
            py = y;
        }
    }
}

} // namespace ostrel
