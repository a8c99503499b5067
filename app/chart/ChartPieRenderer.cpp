// The pie renderers: one pie per series side by side, percentage labels on leader lines moved
// apart when they overlap, and the 3D pie's wall under its face.
#include "app/chart/ChartRenderer.h"

#include "app/chart/ChartMath.h"
#include "app/chart/ChartScopes.h"

#include <algorithm>
#include <cmath>

namespace ostrel {

using namespace chart;

namespace {

// Degrees of a cumulative sum's end: trunc(c / total x 100 x 360 / 100).
int endAngle(double cumulative, double total) { return trunc(ddiv(cumulative, total) * 100.0 * 360.0 / 100.0); }

// The end point of an angle on the diamond through the circle's four extreme points; only its
// direction from the centre matters to the pie.
ChartPoint diamondPoint(int a, int left, int cy, int r)
{
    // e is the way along the diamond, r per quarter turn, and each branch folds it back into the
    // box. With r = 90 and a = 135, e is 135 and the point is left + 135, cy + 45, on the lower
    // right side because y grows downward.
    const int e = r * a / 90;
    if (a < 90)
        return { left + e, cy + e };
    if (a < 180)
        return { left + e, cy + 2 * r - e };
    if (a < 270)
        return { left + 4 * r - e, cy + 2 * r - e };
    if (a < 360)
        return { left + 4 * r - e, cy + e - 4 * r };
    // A full turn stops one pixel above the 0-degree point, so that a sweep from 0 to 360 has two
    // distinct ends unless its start is raised too.
    return { left, cy - 1 };
}

// The point of an angle on a circle of radius r, counted counterclockwise from the left-most point.
ChartPoint rimPoint(int a, int x0, int y0, int r)
{
    // The same one-pixel gap as in diamondPoint, set outright instead of left to the rounding of
    // the sine.
    if (a >= 360)
        return { x0 - r, y0 - 1 };
    const double radians = a * 3.14159 / 180.0;
    // Adding the sine goes down first: 0 is left, 90 bottom, 180 right and 270 top.
    return { trunc(x0 - r * std::cos(radians)), trunc(y0 + r * std::sin(radians)) };
}

} // namespace

ChartRenderer::PieGeometry ChartRenderer::pieGeometry() const
{
    // These are the metrics of whatever font is selected at the call, so the label font has to be
    // selected first.
    const ChartTextMetrics tm = m_dc.textMetrics();
    PieGeometry geometry;
    geometry.lineHeight = tm.height + 6;
    geometry.labelWidth = tm.maxCharWidth + 10;
    const int d = std::min(m_g.m_plotWidth, m_g.m_plotHeight);
    // Each pie gets an equal share of the shorter plot side, less room for labels. A third of that
    // is the radius, because leader lines reach half a radius past the rim on either side. With a
    // side of 400, two series and a widest character of 20: (200 - 60 - 30) / 3 = 36.
    geometry.radius = (idiv(d, seriesCount()) - 3 * tm.maxCharWidth - 30) / 3;
    geometry.centreY = (m_g.m_plotHeight + 60) / 2;
    return geometry;
}

int ChartRenderer::pieLeft(int j, int radius) const
{
    const int m = seriesCount(), pw = m_g.m_plotWidth, ox = m_g.m_originX;
    if (m == 1)
        return pw / 2 + ox - radius;
    // j counts from 1, and odd multiples of half a slot are slot centres. With a width of 600,
    // three series, origin 50 and radius 40, the second pie's left edge is 100 * 3 + 50 - 40 + 15
    // = 325.
    return (pw / m / 2) * (2 * j - 1) + ox - radius + 15;
}

void ChartRenderer::pieSeriesLabel(int j, int left, const PieGeometry& p)
{
    const std::wstring label = series(j).GetLabel();
    // Taking 4 pixels per character as half the width centres the text under the pie. Lower leader
    // lines first end at most 1.5 radii below the centre, so a line height and 15 pixels more put
    // the name under their labels.
    m_dc.textOut(left + p.radius - 4 * textLength(label), p.centreY + p.lineHeight + trunc(1.5 * p.radius) + 15, label);
}

void ChartRenderer::placeLabel(PieLabel& label, int quadrant, int endX, int endY, const PieGeometry& p) const
{
    label.quadrant = quadrant;
    label.lineX2 = endX;
    label.lineY2 = endY;
    // Quadrants count from the left-most point: 0 lower left, 1 lower right, 2 upper right, 3
    // upper left. The text goes on the outer side of the line's end, and a whole line higher in
    // the upper half so that it stands above that end.
    label.textX = (quadrant == 0 || quadrant == 3) ? endX - p.labelWidth : endX + 5;
    label.textY = (quadrant == 0 || quadrant == 1) ? endY : endY - p.lineHeight;
}

void ChartRenderer::drawPieLabels(std::vector<PieLabel>& labels, const PieGeometry& p)
{
    // A label that starts inside an earlier one moves a line away from it (down in the lower
    // quadrants, up in the upper ones); it only ever moves one way, so the restarts end.
    for (std::size_t i = 0; i < labels.size(); ++i) {
        PieLabel& own = labels[i];
        for (std::size_t k = 0; k < i; ++k) {
            const PieLabel& other = labels[k];
            // The comparisons are strict, so a label exactly one line off counts as clear and is
            // not moved again by the same neighbour. With a line height of 20, a lower label at
            // 108 beside one at 100 goes to 120.
            if (other.textX < own.textX && own.textX < other.textX + p.labelWidth && other.textY < own.textY
                && own.textY < other.textY + p.lineHeight) {
                const int shift = own.quadrant <= 1 ? p.lineHeight : -p.lineHeight;
                own.textY = other.textY + shift;
                own.lineY2 = other.lineY2 + shift;
                // The loop's ++k wraps this back to 0. The new place may lie inside a label that
                // was already passed.
                k = static_cast<std::size_t>(-1); // compare again from the first label
            }
        }
        chart::line(m_dc, own.lineX1, own.lineY1, own.lineX2, own.lineY2);
        m_dc.textOut(own.textX, own.textY, own.text);
    }
}

void ChartRenderer::pie()
{
    const PieGeometry p = pieGeometry();
    const int r = p.radius, cy = p.centreY, groups = m_g.m_largestDataCount;
    for (int j = 1; j <= seriesCount(); ++j) {
        const CGraphSeries& s = series(j);
        const int left = pieLeft(j, r);
        pieSeriesLabel(j, left, p);
        double total = 0;
        for (int g = 0; g < groups; ++g)
            total += s.GetData(g);
        // Without a positive total there are no shares to draw (negative values can cancel out).
        if (total <= 0)
            continue;
        // Labels wait until all slices of the pie are painted: their leader lines start inside it,
        // and a later slice could cover them.
        std::vector<PieLabel> labels;
        double cumulative = 0;
        ChartPoint start { left, cy };
        bool first = true;
        for (int g = 0; g < groups; ++g) {
            const int v = s.GetData(g);
            if (v <= 0)
                continue;
            // Matches the raised 360-degree end: if group 0 holds the whole total, both radial
            // points coincide and the pie is a whole circle.
            if (first && g == 0)
                start.y = cy - 1;
            first = false;
            cumulative += v;
            // Ends come from the running sum, so truncation does not build up: seven equal values
            // end at 51, 102 and so on up to 360, where seven times 51 would stop at 357. The
            // clamp is for negative values, which lower the total but not the sum: 50 and -10
            // would give 450 degrees.
            const ChartPoint end = diamondPoint(std::clamp(endAngle(cumulative, total), 0, 360), left, cy, r);
            {
                const ChartColour colour = m_g.GetColor(g);
                PenScope pen(m_dc, ChartPen { 1, colour });
                BrushScope brush(m_dc, ChartBrush { colour });
                m_dc.pie(left, cy - r, left + 2 * r, cy + r, start.x, start.y, end.x, end.y);
            }
            start = end;

            PieLabel label;
            label.text = std::to_wstring(trunc(v * 100.0 / total)) + L"%";
            // The label belongs at the middle of its slice. The cap at 359 keeps the quadrant
            // within 0 ... 3.
            const int b = std::clamp(endAngle(cumulative - v / 2.0, total), 0, 359);
            const int q = b / 90, e = r * b / 90;
            int x2 = 0, y2 = 0;
            // Each case starts the leader line halfway between the centre and the slice's middle
            // on the diamond, and ends it half a radius outward from the diamond on both axes.
            // With r = 90 and b = 45, e is 45 and the line runs from left + 67, cy + 23 to left,
            // cy + 90.
            switch (q) {
            case 0:
                label.lineX1 = left + e + (r - e) / 2, label.lineY1 = cy + e - e / 2;
                x2 = left + e - r / 2, y2 = cy + e + r / 2;
                break;
            case 1:
                label.lineX1 = left + e - (e - r) / 2, label.lineY1 = cy + 2 * r - e - (2 * r - e) / 2;
                x2 = left + e + r / 2, y2 = cy + 2 * r - e + r / 2;
                break;
            case 2:
                label.lineX1 = left + 4 * r - e - (4 * r - e - r) / 2, label.lineY1 = cy + 2 * r - e + (e - 2 * r) / 2;
                x2 = left + 4 * r - e + r / 2, y2 = cy + 2 * r - e - r / 2;
                break;
            default:
                label.lineX1 = left + 4 * r - e + (e - 3 * r) / 2, label.lineY1 = cy + e - 4 * r + (4 * r - e) / 2;
                x2 = left + 4 * r - e - r / 2, y2 = cy + e - 4 * r - r / 2;
                break;
            }
            placeLabel(label, q, x2, y2, p);
            labels.push_back(std::move(label));
        }
        drawPieLabels(labels, p);
    }
}

void ChartRenderer::pie3D()
{
    PenScope blackPen(m_dc, ChartPen { 1, BLACK });
    BrushScope whiteBrush(m_dc, ChartBrush { WHITE });
    const PieGeometry p = pieGeometry();
    const int r = p.radius, cy = p.centreY, groups = m_g.m_largestDataCount;
    // The wall is the same disc moved right and down by this much.
    const int d3 = trunc(r * m_g.m_depthRatio);
    for (int j = 1; j <= seriesCount(); ++j) {
        const CGraphSeries& s = series(j);
        const int left = pieLeft(j, r), cx = left + r;
        pieSeriesLabel(j, left, p);
        double total = 0;
        for (int g = 0; g < groups; ++g)
            total += s.GetData(g);
        if (total <= 0)
            continue;
        struct Slice {
            int group, startAngle, endAngle, value;
            double cumulative;
        };
        std::vector<Slice> slices;
        double cumulative = 0;
        int startAngle = 0;
        for (int g = 0; g < groups; ++g) {
            const int v = s.GetData(g);
            if (v <= 0)
                continue;
            cumulative += v;
            const int end = std::clamp(endAngle(cumulative, total), 0, 360);
            slices.push_back({ g, startAngle, end, v, cumulative });
            startAngle = end;
        }
        auto startPoint = [&](const Slice& slice, int x0, int y0) {
            ChartPoint point = rimPoint(slice.startAngle, x0, y0, r);
            if (slice.startAngle == 0 && slice.group == 0)
                point.y -= 1;
            return point;
        };
        // The wall: each slice's side below its face, the part in the lower half as a band.
        ChartColour crossing = 0;
        bool haveCrossing = false;
        for (const Slice& slice : slices) {
            const ChartColour darker = shade(m_g.GetColor(slice.group), -35);
            PenScope pen(m_dc, ChartPen { 1, darker });
            BrushScope brush(m_dc, ChartBrush { darker });
            // P and Q lie on the moved disc, P2 and Q2 on the face; the area between them is the
            // slice's side.
            const ChartPoint P = startPoint(slice, cx + d3, cy + d3), Q = rimPoint(slice.endAngle, cx + d3, cy + d3, r);
            const ChartPoint P2 = startPoint(slice, cx, cy), Q2 = rimPoint(slice.endAngle, cx, cy, r);
            // Below 180 degrees is the lower half. Slices run on from 0 without gaps, so the one
            // that reaches 180 has been met before any slice wholly in the upper half, and its
            // colour is ready for the branch that draws those.
            if (slice.startAngle / 90 < 2 && slice.endAngle / 90 >= 2) {
                crossing = darker;
                haveCrossing = true;
            }
            if (slice.endAngle / 90 < 2 || slice.startAngle / 90 < 2) {
                m_dc.polygon({ P, Q, Q2, P2 });
                m_dc.pie(left + d3, cy - r + d3, left + 2 * r + d3, cy + r + d3, P.x, P.y, Q.x, Q.y);
            } else {
                const ChartColour colour = haveCrossing ? crossing : darker;
                PenScope crossingPen(m_dc, ChartPen { 1, colour });
                BrushScope crossingBrush(m_dc, ChartBrush { colour });
                m_dc.pie(left + d3, cy - r + d3, left + 2 * r + d3, cy + r + d3, P.x, P.y, Q.x, Q.y);
                m_dc.polygon({ Q, Q2, P2 });
            }
        }
        std::vector<PieLabel> labels;
        // Faces come in a second pass, after the whole wall, so that no slice's side paints over a
        // neighbour's face.
        for (const Slice& slice : slices) {
            const ChartColour colour = m_g.GetColor(slice.group);
            {
                PenScope pen(m_dc, ChartPen { 1, colour });
                BrushScope brush(m_dc, ChartBrush { colour });
                const ChartPoint P = startPoint(slice, cx, cy), Q = rimPoint(slice.endAngle, cx, cy, r);
                m_dc.pie(left, cy - r, left + 2 * r, cy + r, P.x, P.y, Q.x, Q.y);
            }
            PieLabel label;
            label.text = std::to_wstring(trunc(slice.value * 100.0 / total)) + L"%";
            const int b = std::clamp(endAngle(slice.cumulative - slice.value / 2.0, total), 0, 359);
            const int q = b / 90;
            const ChartPoint rim = rimPoint(b, cx, cy, r);
            // The leader line follows the plan of pie(), but from the true rim point instead of
            // the diamond.
            label.lineX1 = cx + (rim.x - cx) / 2;
            label.lineY1 = cy + (rim.y - cy) / 2;
            const int dx = (q == 0 || q == 3) ? -r / 2 : r / 2;
            const int dy = (q == 0 || q == 1) ? r / 2 : -r / 2;
            placeLabel(label, q, rim.x + dx, rim.y + dy, p);
            labels.push_back(std::move(label));
        }
        drawPieLabels(labels, p);
    }
}

} // namespace ostrel
