// The axes of a drawn chart: lines, titles, value and category ticks with their labels, and grid
// lines, for the four quad types in both orientations, and the 3D axes.
#include "app/chart/CGraph.h"

#include "app/chart/ChartMath.h"
#include "app/chart/ChartScopes.h"

namespace ostrel {

using namespace chart;

namespace {

// The text is bold (weight 700) and flat, and the font is held just for this one call, so callers
// need not restore anything between the ticks of a loop.
void tickLabel(ChartDC& dc, int fontSize, int x, int y, const std::wstring& text, int pitch = 16)
{
    FontScope scope(dc, font(L"Arial", fontSize, 0, 700, pitch));
    dc.textOut(x, y, text);
}

void gridLine(ChartDC& dc, ChartColour colour, int x1, int y1, int x2, int y2)
{
    // The thin pen ends with the call, so the tick marks that callers draw next do not take on the
    // grid colour.
    PenScope pen(dc, ChartPen { 1, colour });
    line(dc, x1, y1, x2, y2);
}

} // namespace

// Pie charts and unknown types fall to the default and get no axes. The 3D types go to a method
// that ignores m_quadType, while the flat ones depend on it throughout.
void CGraph::DrawAxis(ChartDC& dc)
{
    dc.setTextColour(BLACK);
    switch (m_graphType) {
    case BAR_GRAPH_3D:
    case LINE_GRAPH_3D:
    case STACKED_BAR_GRAPH_3D:
        drawAxis3D(dc);
        break;
    case BAR_GRAPH:
    case LINE_GRAPH:
    case SCATTER_GRAPH:
    case BOX_WHISKER_GRAPH:
    case STACKED_BAR_GRAPH:
    case XY_LINE_GRAPH:
        drawAxis2D(dc);
        break;
    default:
        break;
    }
}

void CGraph::drawAxis2D(ChartDC& dc)
{
    const int ox = m_originX, oy = m_originY, pw = m_plotWidth, ph = m_plotHeight;
    {
        // The two-wide pen is confined to this block so that the ticks drawn further down do not
        // inherit it.
        PenScope axisPen(dc, ChartPen { 2, BLACK });
        // In quads 3 and 4 the origin lies halfway up the plot, so the upright axis runs half the
        // plot height each way; otherwise it starts at the bottom.
        if (m_quadType == 3 || m_quadType == 4)
            line(dc, ox, oy + ph / 2, ox, oy - ph / 2);
        else
            line(dc, ox, oy, ox, oy - ph);
        // In quads 2 and 4 the origin lies in the middle of the width, so the lying axis reaches
        // half the plot width to each side.
        if (m_quadType == 2 || m_quadType == 4)
            line(dc, ox - pw / 2, oy, ox + pw / 2, oy);
        else
            line(dc, ox, oy, ox + pw, oy);
    }
    // Titles must come before the ticks: this call refreshes m_titleMetrics, from which the
    // horizontal tick methods take their character width and height.
    drawAxisTitles(dc, m_quadType);
    if (m_graphAlignment != 0) {
        drawValueTicksVertical(dc);
        if (m_graphType == SCATTER_GRAPH)
            drawScatterTicksVertical(dc);
        else
            drawCategoryTicksVertical(dc);
    } else {
        if (m_graphType == SCATTER_GRAPH)
            drawScatterTicksHorizontal(dc);
        else
            drawCategoryTicksHorizontal(dc);
        drawValueTicksHorizontal(dc);
    }
}

void CGraph::drawAxisTitles(ChartDC& dc, int quad)
{
    // The size is fitted along the shorter side of the drawing. layOutPlot uses the same
    // expression to reserve room for the titles, so a change here has to be made there too.
    const int size = m_drawingWidth > m_drawingHeight ? fitHeight(16, textLength(m_yAxisLabel), m_drawingHeight)
                                                      : fitHeight(16, m_xAxisLabelLength, m_drawingWidth);
    const bool vertical = m_graphAlignment != 0;
    // With horizontal alignment the categories run up the left side, so the two titles swap
    // places: the x title stands and the y title lies along the bottom.
    const std::wstring& standing = vertical ? m_yAxisLabel : m_xAxisLabel;
    const std::wstring& lying = vertical ? m_xAxisLabel : m_yAxisLabel;
    {
        FontScope scope(dc, font(L"Arial", size, 900));
        const int aw = dc.textMetrics().aveCharWidth;
        const int half = (textLength(standing) * aw) / 2;
        // At 90 degrees the text runs upwards from its start, so it starts half its estimated
        // length below the middle. Ten characters of 7 px give half = 35. In quads 3 and 4 the
        // origin already is the middle.
        dc.textOut(10, (quad == 1 || quad == 2) ? m_originY - m_plotHeight / 2 + half : m_originY + half, standing);
    }
    FontScope scope(dc, font(L"Arial", size));
    m_titleMetrics = dc.textMetrics();
    // Quads 1 and 3 have their origin at the left edge, so half the width is added; in quads 2 and
    // 4 the origin is already the centre.
    const int centre = (quad == 1 || quad == 3) ? m_originX + m_plotWidth / 2 : m_originX;
    dc.textOut(centre - (textLength(lying) / 2) * m_titleMetrics.aveCharWidth, m_drawingHeight - 11, lying);
}

void CGraph::drawValueTicksVertical(ChartDC& dc)
{
    const int ox = m_originX, oy = m_originY, pw = m_plotWidth, ph = m_plotHeight, n = m_tickCount;
    // This guards the division by n just below; a chart without ticks keeps its bare axis lines.
    if (n <= 0)
        return;
    const int fs = m_yTickFontSize;
    // The spacing stays a double so that rounding does not add up from tick to tick. With ph = 300
    // and n = 7 the sixth offset is 248.57, where a whole-number step of 41 would give 246.
    const double s = static_cast<double>(ph - 10) / n;
    const bool centred = m_quadType == 2 || m_quadType == 4;
    // When the upright axis stands in the middle of the plot, the labels still go to the plot's
    // left edge, clear of the drawn data.
    const int leftEdge = centred ? ox - pw / 2 : ox;
    const int gridLeft = centred ? ox - pw / 2 : ox;
    const int gridRight = centred ? ox + pw / 2 : ox + pw;
    // Draws the mark across the axis, the label and, if wanted, the grid line for one value. Grid
    // lines span the full plot width even when the axis is centred.
    auto tick = [&](int y, int value, ChartColour grid = GREY) {
        line(dc, ox - 3, y, ox + 3, y);
        const std::wstring label = std::to_wstring(value);
        // Labels are right-aligned by estimate, counting half the font size per character: three
        // digits at size 12 start 3 * 6 + 10 = 28 px left of the edge.
        tickLabel(dc, fs, leftEdge - textLength(label) * (fs / 2) - 10, y - 6, label);
        if (m_gridLines)
            gridLine(dc, grid, gridLeft, y, gridRight, y);
        // Each tick overwrites this, so the member ends up holding the y of the tick drawn last,
        // not of the highest one.
        m_lastYTick = y;
    };
    auto zeroLabel = [&] { dc.textOut(ox - pw / 2 - fs / 2 - 10, oy - 6, L"0"); };

    switch (m_quadType) {
    case 2:
        if (m_graphType == SCATTER_GRAPH) {
            // Scatter charts get half as many ticks at twice the distance and twice the step. With
            // n = 10, a step of 5 and a minimum of 0 the labels are 10, 20 up to 50.
            for (int i = 1; i <= n / 2; ++i)
                tick(trunc(oy - i * 2 * s), m_minTick + 2 * m_tickStep * i, LIGHT_GREY);
        } else {
            for (int i = 1; i <= n; ++i)
                tick(trunc(oy - i * s), m_minTick + m_tickStep * i);
        }
        zeroLabel();
        break;
    case 3:
        // The upper half counts down from m_maxTick, starting 5 px below the plot's top. With ph =
        // 310, n = 10, a maximum of 50 and a step of 10, s is 30: 50 sits at oy - 150 and i = 5
        // lands on the axis with 0.
        for (int i = 0; i <= n / 2; ++i)
            tick(trunc(oy - ph / 2 + 5 + i * s), m_maxTick - m_tickStep * i);
        zeroLabel();
        // The lower half is valued from the bottom up. Continuing that example with a minimum of
        // -50, i = 6 gives 4 * 10 - 50 = -10 at oy + 30, and i = 10 gives -50 at oy + 150.
        for (int i = n / 2 + 1; i <= n; ++i)
            tick(trunc(oy - ph / 2 + 5 + i * s), (n - i) * m_tickStep + m_minTick);
        break;
    case 4:
        for (int i = 1; i <= n / 2; ++i)
            tick(trunc(oy - i * s), m_minTick + m_tickStep * i);
        zeroLabel();
        for (int i = n / 2 + 1; i <= n; ++i)
            tick(trunc(oy - ph / 2 + i * s), (n - i) * m_tickStep + m_minTick);
        break;
    default:
        // The loop starts at 1, so the origin itself gets neither a mark nor a label; the first
        // tick is one step above m_minTick.
        for (int i = 1; i <= n; ++i)
            tick(trunc(oy - i * s), m_minTick + m_tickStep * i);
        break;
    }
}

void CGraph::drawRotatedLabel(ChartDC& dc, int x, int labelY, const std::wstring& text)
{
    // m_xLabelAngle is in degrees, while the font takes tenths of a degree, as the 900 for the
    // upright titles shows.
    FontScope scope(dc, font(L"Arial", m_xTickFontSize, m_xLabelAngle * 10));
    const int aw = dc.textMetrics().aveCharWidth;
    // Below 180 degrees the text climbs from its starting point, so it is started lower by
    // m_xAxisLabelLength characters; from 180 on it descends and can start at labelY. The same
    // length is used for each label, so all of them start level.
    if (m_xLabelAngle < 180)
        dc.textOut(x - 8, labelY + m_xAxisLabelLength * aw, text);
    else
        dc.textOut(x + 2, labelY, text);
}

void CGraph::drawCategoryTicksVertical(ChartDC& dc)
{
    const int ox = m_originX, oy = m_originY, pw = m_plotWidth, ph = m_plotHeight, m = seriesCount();
    const int slot = idiv(pw, m);
    const bool centred = m_quadType == 2 || m_quadType == 4;
    const int labelY = (m_quadType == 3 || m_quadType == 4) ? oy + ph / 2 + 8 : oy + 8;
    // Far enough left that the first label can never count as overlapping.
    int previousEnd = -10000000;
    for (int i = 1; i <= m; ++i) {
        // Each series gets one slot and its mark sits in the slot's middle: pw = 400 with four
        // series gives offsets 50, 150, 250 and 350 from the left edge.
        int x = (centred ? ox - pw / 2 : ox) + i * slot - slot / 2;
        // With an odd count the middle series belongs exactly on the upright axis. It is pinned
        // there because rounding in slot and pw / 2 could leave it slightly beside it.
        if (centred && m % 2 == 1 && i == m / 2 + 1)
            x = ox;
        line(dc, x, oy - 3, x, oy + 3);
        m_lastXTick = x;
        const std::wstring label = m_series[static_cast<std::size_t>(i - 1)]->GetLabel();
        const int length = textLength(label);
        if (m_xLabelAngle != 0) {
            drawRotatedLabel(dc, x, labelY, label);
            continue;
        }
        FontScope scope(dc, font(L"Arial", m_xTickFontSize));
        if (m_quadType == 1) {
            // Long labels would run into each other: leave out one that starts inside the last.
            if (x <= previousEnd)
                continue;
            // Reserves the label's width plus one character, measured from its tick. Ten
            // characters of 7 px block ticks up to 77 px further on; those keep their mark but
            // lose their label. A label left out does not move previousEnd.
            previousEnd = x + (length + 1) * dc.textMetrics().aveCharWidth;
        }
        dc.textOut(x - (length * 8) / 2, labelY, label);
    }
}

// Both axes of a scatter chart carry numbers, so this labels the lying axis with multiples of the
// tick step instead of series names. Grid lines are left to drawValueTicksVertical.
void CGraph::drawScatterTicksVertical(ChartDC& dc)
{
    const int ox = m_originX, oy = m_originY, pw = m_plotWidth, ph = m_plotHeight, n = m_tickCount;
    if (n <= 0)
        return;
    // One font is held for the whole method, which lets the width measured from it centre each
    // label.
    FontScope scope(dc, font(L"Arial", m_xTickFontSize));
    const int aw = dc.textMetrics().aveCharWidth;
    auto label = [&](int x, int y, int value) {
        const std::wstring text = std::to_wstring(value);
        dc.textOut(x - (textLength(text) * aw) / 2, y, text);
    };
    auto tick = [&](int x, int axisY, int labelY, int value) {
        line(dc, x, axisY - 3, x, axisY + 3);
        label(x, labelY, value);
        m_lastXTick = x;
    };
    switch (m_quadType) {
    case 2: {
        const int step = pw / n;
        for (int i = 0; i <= n / 2; ++i)
            tick(ox - pw / 2 + 5 + i * step, oy, oy + 8, m_minTick + m_tickStep * i);
        dc.textOut(ox - aw / 2, oy + 8, L"0");
        for (int i = n / 2 + 1; i <= n; ++i)
            tick(ox - pw / 2 + i * step, oy, oy + 8, m_tickStep * (i / 2));
        break;
    }
    case 4: {
        const int step = (pw - 20) / n;
        for (int i = 1; i <= n; ++i)
            tick(ox - pw / 2 + i * step, oy + ph / 2, oy + ph / 2 + 8, m_tickStep * i);
        break;
    }
    default: { // 1 and 3
        const int step = (pw - 20) / n;
        // In quad 3 the marks stay on the axis halfway up, while the numbers move below the plot
        // so that they do not cover the data.
        const int labelY = m_quadType == 3 ? oy + ph / 2 + 8 : oy + 8;
        for (int i = 1; i <= n; ++i)
            tick(ox + i * step, oy, labelY, m_tickStep * i);
        break;
    }
    }
}

// Relies on m_titleMetrics as set by drawAxisTitles, for both the label offset and the vertical
// centring.
void CGraph::drawCategoryTicksHorizontal(ChartDC& dc)
{
    const int ox = m_originX, oy = m_originY, pw = m_plotWidth, ph = m_plotHeight, m = seriesCount();
    const int fs = m_yTickFontSize;
    const int aw = m_titleMetrics.aveCharWidth, ch = m_titleMetrics.height;
    const int slot = idiv(ph, m);
    for (int i = 1; i <= m; ++i) {
        // Quads 1 and 2 stack the series upwards from the origin, 3 and 4 downwards from the top.
        // With ph = 300 and three series, the offsets are -50, -150, -250 in the first case and
        // -100, 0, 100 in the second.
        int y = (m_quadType == 1 || m_quadType == 2) ? oy + slot / 2 - i * slot : oy - ph / 2 - slot / 2 + i * slot;
        if ((m_quadType == 3 || m_quadType == 4) && m % 2 == 1 && i == m / 2 + 1)
            y = oy;
        line(dc, ox - 3, y, ox + 3, y);
        m_lastYTick = y;
        const std::wstring label = m_series[static_cast<std::size_t>(i - 1)]->GetLabel();
        if (m_quadType == 3) {
            tickLabel(dc, fs, ox - textLength(label) * (fs / 2) - 5, y - 6, label, 17);
        } else {
            const int leftEdge = m_quadType == 1 ? ox : ox - pw / 2;
            // These labels share one left edge, set by m_xAxisLabelLength, whereas those of quad 3
            // are each placed by their own length so as to end near the axis.
            tickLabel(dc, fs, leftEdge - 5 - m_xAxisLabelLength * aw, y - ch / 2, label, 17);
        }
    }
}

void CGraph::drawScatterTicksHorizontal(ChartDC& dc)
{
    const int ox = m_originX, oy = m_originY, pw = m_plotWidth, ph = m_plotHeight, n = m_tickCount;
    const int fs = m_yTickFontSize;
    if (n <= 0)
        return;
    auto tick = [&](int y, int value, int x) {
        line(dc, ox - 3, y, ox + 3, y);
        tickLabel(dc, fs, x, y - 6, std::to_wstring(value));
        m_lastYTick = y;
    };
    auto len = [](int value) { return textLength(std::to_wstring(value)); };
    switch (m_quadType) {
    case 2: {
        const int h = n / 2;
        const int step = idiv(ph - 10, h);
        for (int i = 0; i <= h; ++i)
            tick(oy - i * step, m_tickStep * i, ox - pw / 2 - len(m_tickStep * i) * (fs / 2) - 6);
        break;
    }
    case 3: {
        const int t = (ph - 10) / n;
        for (int i = 0; i <= n / 2 - 1; ++i) {
            const int v = m_maxTick - m_tickStep * i;
            tick(oy - ph / 2 + 5 + i * t, v, ox - len(v) * (fs / 2) - 8);
        }
        // Zero is drawn on the axis itself and not by the loops, because the whole-number spacing
        // can miss it: with ph = 317 and n = 10, t is 30 and i = 5 would land 3 px above.
        tick(oy, 0, ox - fs / 2 - 8);
        for (int i = n / 2 + 1; i <= n; ++i) {
            const int v = m_maxTick - m_tickStep * i;
            tick(oy - ph / 2 + 5 + i * t, v, ox - len(v) * (fs / 2) - 5);
        }
        break;
    }
    case 4:
        for (int i = 1; i <= n; ++i)
            tick(oy - ph / 2 + i * ((ph - 10) / n), m_tickStep * i, ox - pw / 2 - len(m_tickStep * i) * (fs / 2));
        break;
    default:
        for (int i = 1; i <= n; ++i)
            tick(oy - i * ((ph - 10) / n), m_tickStep * i, ox - len(m_tickStep * i) * (fs / 2) - 10);
        break;
    }
}

void CGraph::drawValueTicksHorizontal(ChartDC& dc)
{
    const int ox = m_originX, oy = m_originY, pw = m_plotWidth, ph = m_plotHeight, n = m_tickCount;
    if (n <= 0)
        return;
    const int aw = m_titleMetrics.aveCharWidth;
    const bool lower = m_quadType == 3 || m_quadType == 4;
    // Quads 3 and 4 have the axis halfway up, so the labels go below the plot's bottom edge and
    // not directly under the axis.
    const int labelY = lower ? oy + ph / 2 + 8 : oy + 8;
    auto label = [&](int x, const std::wstring& text) {
        if (m_xLabelAngle != 0) {
            drawRotatedLabel(dc, x, labelY, text);
            return;
        }
        tickLabel(dc, m_xTickFontSize, x - (textLength(text) * aw) / 2, labelY, text);
    };
    auto grid = [&](int x) {
        if (!m_gridLines)
            return;
        // Here the grid line has to cross both halves of the plot; with the axis at the bottom it
        // runs upwards only.
        if (lower)
            gridLine(dc, GREY, x, oy - ph / 2, x, oy + ph / 2);
        else
            gridLine(dc, GREY, x, oy, x, oy - ph);
    };
    auto tick = [&](int x, int value) {
        line(dc, x, oy - 3, x, oy + 3);
        label(x, std::to_wstring(value));
        grid(x);
        m_lastXTick = x;
    };
    auto zero = [&](int x0) {
        if (m_xLabelAngle == 0)
            tickLabel(dc, m_xTickFontSize, x0 - aw / 2, labelY, L"0");
        else
            label(x0, L"0");
    };
    const int sp = (pw - 10) / n;
    switch (m_quadType) {
    case 2:
        for (int i = 0; i <= n / 2; ++i)
            tick(ox - pw / 2 + 5 + i * sp, m_minTick + m_tickStep * i);
        zero(ox - pw / 2 + (n / 2 + 1) * sp);
        for (int i = n / 2 + 1; i <= n; ++i)
            tick(ox - pw / 2 + i * sp, m_minTick + m_tickStep * i);
        break;
    case 3: {
        const int h = n / 2;
        const int spHalf = idiv(pw - 10, h);
        // Half the ticks at twice the step cover the same range. With n = 10, a step of 5 and pw =
        // 410 the ticks stand 80 px apart and read 0, 10 up to 50.
        for (int i = 0; i <= h; ++i)
            tick(ox + i * spHalf, 2 * m_tickStep * i);
        break;
    }
    case 4: {
        for (int i = 0; i <= n / 2; ++i)
            tick(ox - pw / 2 + 5 + i * sp, m_minTick + m_tickStep * i);
        const int x0 = ox - pw / 2 + (n / 2 + 1) * sp;
        grid(x0);
        zero(x0);
        for (int i = n / 2 + 2; i <= n; ++i)
            tick(ox - pw / 2 + i * sp, m_tickStep * (i / 2));
        break;
    }
    default:
        for (int i = 1; i <= n; ++i)
            tick(ox + i * sp, m_minTick + m_tickStep * i);
        break;
    }
}

// Draws the back wall, the front axes and the edges joining them, then the ticks. It takes the
// depth off the plot size in the members, so layOutPlot must run before each call or the plot
// would shrink with every repaint.
void CGraph::drawAxis3D(ChartDC& dc)
{
    m_depth = trunc(m_plotHeight * m_depthRatio);
    const int d = m_depth;
    // Moves the origin right and up to the back wall. A plot height of 400 with a ratio of 0.25
    // gives a depth of 100 and leaves 300 for the wall.
    m_originX += d;
    m_originY -= d;
    m_plotWidth -= d;
    m_plotHeight -= d;
    line(dc, m_originX, m_originY, m_originX, m_originY - m_plotHeight);
    line(dc, m_originX, m_originY, m_originX + m_plotWidth, m_originY);
    // Only the origin returns to the front; width and height stay reduced, so that front and back
    // faces are equal in size and the whole box fits the original plot.
    m_originY += d;
    m_originX -= d;
    const int ox = m_originX, oy = m_originY, pw = m_plotWidth, ph = m_plotHeight;
    const int stub = trunc(0.2 * d);
    line(dc, ox, oy + stub, ox, oy - ph);
    line(dc, ox - stub, oy, ox + pw, oy);
    line(dc, ox, oy, ox + d, oy - d);
    line(dc, ox, oy - ph, ox + d, oy - d - ph);
    line(dc, ox + pw, oy, ox + d + pw, oy - d);
    // One connected path for the back wall's top and right edges; its left and bottom edges were
    // drawn first, from the shifted origin.
    dc.moveTo(ox + d, oy - d - ph);
    dc.lineTo(ox + d + pw, oy - d - ph);
    dc.lineTo(ox + d + pw, oy - d);
    // The 3D origin is always at the bottom left, hence quad 1 whatever m_quadType says. The call
    // also sets the metrics that the horizontal branch reads.
    drawAxisTitles(dc, 1);

    const int n = m_tickCount, m = seriesCount(), fs = m_yTickFontSize;
    if (m_graphAlignment != 0) {
        const double s = idiv(ph, n);
        for (int i = 1; i <= n; ++i) {
            const int y = oy - trunc(i * s);
            line(dc, ox - stub, y, ox, y);
            {
                PenScope grey(dc, ChartPen { 1, GREY });
                // The line runs along the side wall to the back; with grid lines on, lineTo
                // continues from that end point across the back wall.
                line(dc, ox, y, ox + d, y - d);
                if (m_gridLines)
                    dc.lineTo(ox + d + pw, y - d);
            }
            const std::wstring label = std::to_wstring(m_minTick + m_tickStep * i);
            tickLabel(dc, fs, ox - textLength(label) * (fs / 2) - 10, y - 6, label);
            m_lastYTick = y;
            // Midway between this tick and the one before: with s = 40 and i = 3 the offsets 60
            // and 40 add up to 100, between 80 and 120.
            const int half = oy - trunc(0.5 * i * s) - trunc(0.5 * (i - 1) * s);
            PenScope light(dc, ChartPen { 1, LIGHT_GREY });
            line(dc, ox - stub, half, ox, half);
            dc.lineTo(ox + d, half - d);
            if (m_gridLines)
                dc.lineTo(ox + d + pw, half - d);
        }
        const int slot = idiv(pw, m);
        for (int i = 1; i <= m; ++i) {
            // Marks stand at the end of each slot and so separate the series; the labels step back
            // by slot / 2 to sit under the middle.
            const int x = ox + i * slot;
            line(dc, x, oy + stub, x, oy);
            dc.lineTo(x + d, oy - d);
            m_lastXTick = x;
            const std::wstring label = m_series[static_cast<std::size_t>(i - 1)]->GetLabel();
            if (m_xLabelAngle == 0)
                tickLabel(dc, m_xTickFontSize, x - slot / 2 - (textLength(label) * 8) / 2, oy + 8, label);
            else
                drawRotatedLabel(dc, x - slot / 2, oy + 8, label);
        }
        return;
    }
    const int aw = m_titleMetrics.aveCharWidth, ch = m_titleMetrics.height;
    const int slot = idiv(ph, m);
    for (int i = 1; i <= m; ++i) {
        const int y = oy - i * slot;
        line(dc, ox - stub, y, ox, y);
        dc.lineTo(ox + d, y - d);
        m_lastYTick = y;
        tickLabel(dc, fs, ox - 5 - m_xAxisLabelLength * aw, y - ch / 2,
            m_series[static_cast<std::size_t>(i - 1)]->GetLabel(), 17);
    }
    const int sp = idiv(pw - 10, n);
    for (int i = 1; i <= n; ++i) {
        const int x = ox + trunc(i * static_cast<double>(sp));
        line(dc, x, oy + stub, x, oy);
        {
            PenScope grey(dc, ChartPen { 1, GREY });
            line(dc, x, oy, x + d, oy - d);
            if (m_gridLines)
                dc.lineTo(x + d, oy - d - ph);
        }
        const std::wstring label = std::to_wstring(m_minTick + m_tickStep * i);
        tickLabel(dc, m_xTickFontSize, x - (textLength(label) * aw) / 2, oy + 8, label);
        m_lastXTick = x;
        // The same midpoint rule along the width: sp = 30 and i = 2 give 30 + 15 = 45, between 30
        // and 60.
        const int half = ox + trunc(0.5 * i * sp) + trunc(0.5 * (i - 1) * sp);
        PenScope light(dc, ChartPen { 1, LIGHT_GREY });
        line(dc, half, oy + stub, half, oy);
        dc.lineTo(half + d, oy - d);
        if (m_gridLines)
            dc.lineTo(half + d, oy - d - ph);
    }
}

} // namespace ostrel
