/*
 * Prints a chart on a canvas in twips with y growing upward. PrintGraph hands the graph to a
 * ChartPrinter, whose print() draws title, legend and axes directly in twips and then lets the
 * screen's ChartRenderer draw the series through PixelPlanDC. The layout lives in the graph's own
 * members, which the steps read and write in turn: the legend narrows the plot before the axes use
 * it, and the axes record their last ticks for the series. The order of calls in print() therefore
 * matters.
 */
#include "app/chart/ChartPrinter.h"

#include "app/chart/ChartMath.h"
#include "app/chart/ChartRenderer.h"
#include "app/chart/ChartScopes.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace ostrel {

using namespace chart;

namespace {

// The renderers' plan (pixels, y downward) drawn on a canvas in twips (y upward): y changes sign,
// so that on paper the plan stands as on screen (and a pie still sweeps counterclockwise).
class PixelPlanDC : public ChartDC {
public:
    explicit PixelPlanDC(ChartDC& target)
        : m_t(target)
    {
    }

    // The target would answer in its own units, twips, which the renderers would take for pixels.
    [[nodiscard]] std::optional<ChartSize> deviceSize() const override { return std::nullopt; }
    [[nodiscard]] ChartMapping mapping() const override { return ChartMapping::Pixels; }
    // Ignored, since the conversions below hold only while the target stays in twips.
    void setMapping(ChartMapping) override { }
    ChartPen selectPen(const ChartPen& pen) override
    {
        // Widths are converted both ways because a caller puts back what it was given: a pen of 2
        // pixels goes out as 2K twips and comes back as 2.
        ChartPen old = m_t.selectPen(ChartPen { pen.width * K, pen.colour });
        old.width /= K;
        return old;
    }
    ChartBrush selectBrush(const ChartBrush& brush) override { return m_t.selectBrush(brush); }
    ChartFont selectFont(const ChartFont& font) override
    {
        ChartFont scaled = font;
        scaled.height *= K;
        ChartFont old = m_t.selectFont(scaled);
        old.height /= K;
        return old;
    }
    ChartColour setTextColour(ChartColour colour) override { return m_t.setTextColour(colour); }
    [[nodiscard]] ChartTextMetrics textMetrics() const override
    {
        // The renderers compute pixel layout from these, such as the radius and label sizes in
        // pieGeometry.
        const ChartTextMetrics tm = m_t.textMetrics();
        return { tm.height / K, tm.aveCharWidth / K, tm.maxCharWidth / K };
    }
    void moveTo(int x, int y) override { m_t.moveTo(x * K, -y * K); }
    void lineTo(int x, int y) override { m_t.lineTo(x * K, -y * K); }
    void rectangle(int l, int t, int r, int b) override { m_t.rectangle(l * K, -t * K, r * K, -b * K); }
    void ellipse(int l, int t, int r, int b) override { m_t.ellipse(l * K, -t * K, r * K, -b * K); }
    void polygon(const std::vector<ChartPoint>& points) override
    {
        std::vector<ChartPoint> mapped;
        for (const ChartPoint& p : points)
            mapped.push_back({ p.x * K, -p.y * K });
        m_t.polygon(mapped);
    }
    void pie(int l, int t, int r, int b, int x1, int y1, int x2, int y2) override
    {
        // Box and radial points must be flipped alike, or a slice would point to the mirrored
        // side.
        m_t.pie(l * K, -t * K, r * K, -b * K, x1 * K, -y1 * K, x2 * K, -y2 * K);
    }
    void textOut(int x, int y, const std::wstring& text) override { m_t.textOut(x * K, -y * K, text); }

private:
    static constexpr int K = ChartPrinter::TWIPS_PER_PIXEL;
    // Borrowed, not owned: the target has to outlive the plan.
    ChartDC& m_t;
};

} // namespace

int CGraph::PrintGraph(ChartDC& dc)
{
    ChartPrinter printer(*this, dc);
    return printer.print();
}

int ChartPrinter::print()
{
    CGraph& g = m_g;
    // Set before anything is measured, because font heights and text metrics are in logical units.
    m_dc.setMapping(ChartMapping::Twips);
    // With y growing upward the top margin is the larger number, so the height comes out positive.
    g.m_drawingHeight = g.m_topMargin - g.m_graphBottom;
    g.m_drawingWidth = g.m_rightMargin - g.m_leftMargin;

    // Measured inside the title's scope but needed after it: layOut keeps this height free above
    // the plot.
    int titleHeight = 0;
    {
        FontScope title(m_dc, font(L"Times New Roman", -480, 0, 700, 1));
        const ChartTextMetrics tm = m_dc.textMetrics();
        titleHeight = tm.height;
        const int length = textLength(g.m_title);
        m_dc.textOut(
            g.m_leftMargin + g.m_drawingWidth / 2 - (length / 2) * tm.aveCharWidth, g.m_topMargin - 50, g.m_title);
    }
    layOut(titleHeight);
    // The legend's left edge limits the plot, with a gap of 200 twips. This has to follow layOut,
    // which sets the origin and the full width, and precede the axes, which are drawn to the width
    // that is left.
    if (g.m_legendFlag)
        g.m_plotWidth = printLegend() - g.m_originX - 200;
    // PIE_GRAPH_3D passes this test, but printAxis returns at once for it.
    if (g.m_graphType != PIE_GRAPH)
        printAxis();
    printSeries();
    // This moves the bottom down the page. The new value stays in the graph as well as being
    // returned.
    g.m_graphBottom -= 90;
    return g.m_graphBottom;
}

void ChartPrinter::layOut(int titleHeight)
{
    CGraph& g = m_g;
    // Pies have no tick labels or axis titles to make room for, so fixed margins do, and
    // m_titleSize is left alone.
    if (g.m_graphType == PIE_GRAPH || g.m_graphType == PIE_GRAPH_3D) {
        g.m_plotWidth = g.m_rightMargin - g.m_leftMargin - 200;
        g.m_plotHeight = g.m_drawingHeight - titleHeight - 600;
        g.m_originX = g.m_leftMargin + 500;
        g.m_originY = g.m_graphBottom + 500;
        return;
    }
    const bool vertical = g.m_graphAlignment != 0;
    m_titleSize = g.m_drawingWidth > g.m_drawingHeight ? fitHeight(16, textLength(g.m_yAxisLabel), g.m_drawingHeight)
                                                       : fitHeight(16, g.m_xAxisLabelLength, g.m_drawingWidth);
    ChartTextMetrics tm;
    {
        // Selected only to be measured. A point is 20 twips, hence the factor on m_titleSize here
        // and on the tick font sizes later.
        FontScope standing(m_dc, font(L"Arial", 20 * m_titleSize, 900));
        tm = m_dc.textMetrics();
    }
    // The standing title is the y label on a vertical chart and the x label on a horizontal one.
    // Without it no room is set aside.
    const bool standingEmpty = vertical ? g.m_yAxisLabel.empty() : g.m_xAxisLabel.empty();
    const int titleRoom = standingEmpty ? 0 : tm.height + 50;
    if (vertical) {
        const int digits = textLength(std::to_wstring(g.m_maxTick));
        // Leaves room for the digits of the highest tick, the standing title and 100 twips more. A
        // highest tick of 1500 at 100 twips a character and a title 200 high give 400 + 250 + 100
        // = 750 right of the margin.
        g.m_originX = g.m_leftMargin + digits * tm.aveCharWidth + titleRoom + 100;
        g.m_originY = g.m_xLabelAngle == 0 ? g.m_graphBottom + 2 * titleRoom + 50
                                           : g.m_graphBottom + (g.m_xAxisLabelLength + 1) * titleRoom;
    } else {
        g.m_originX = g.m_leftMargin + g.m_xAxisLabelLength * tm.aveCharWidth + titleRoom;
        g.m_originY = g.m_graphBottom + 2 * titleRoom + 50;
    }
    g.m_plotHeight = g.m_topMargin - g.m_originY - titleHeight - 200;
    g.m_plotWidth = g.m_drawingWidth - g.m_originX - 100;
}

int ChartPrinter::printLegend()
{
    CGraph& g = m_g;
    const int groups = g.m_largestDataCount, longest = g.m_largestLegendLength;
    FontScope heading(m_dc, font(L"Times New Roman", 240, 0, 400, 1));
    const int aw = m_dc.textMetrics().aveCharWidth;
    const int right = g.m_rightMargin - 100;
    const int width = longest * aw + 1000;
    const int left = right - width;
    const int middle = g.m_topMargin + (g.m_graphBottom - g.m_topMargin) / 2;
    // Half the height of the box: 240 twips for every two groups, rounded up, plus 300. Five
    // groups give 3 * 240 + 300 = 1020, so the box is 2040 high, centred between the top margin
    // and the graph's bottom.
    const int half = ((groups + 1) / 2) * 240 + 300;
    const int top = middle + half, bottom = middle - half;
    g.m_legendWidth = width;
    m_dc.rectangle(left, top, right, bottom);
    m_dc.textOut(left + width / 2 - 360, top - 160, L"Legend");

    FontScope entry(m_dc, font(L"Times New Roman", 200, 0, 400, 1));
    // Read after the entry font is selected, because its height is the step from row to row.
    const ChartTextMetrics tm = m_dc.textMetrics();
    for (int group = 0; group < groups; ++group) {
        const int entryTop = top - group * tm.height;
        m_dc.textOut(left + 100, entryTop - 500, g.m_legend.GetLegendText(group));
        BrushScope swatch(m_dc, ChartBrush { g.GetColor(group) });
        // The swatch hangs from 60 to 180 twips below the top of its text, which keeps it beside
        // that row, and ends 100 twips inside the box.
        m_dc.rectangle(
            left + 50 + (longest * tm.maxCharWidth) / 2, entryTop - 560, g.m_rightMargin - 200, entryTop - 680);
    }
    return left;
}

void ChartPrinter::printAxis()
{
    CGraph& g = m_g;
    if (g.m_graphType == PIE_GRAPH_3D)
        return;
    const bool is2D = g.m_graphType == BAR_GRAPH || g.m_graphType == LINE_GRAPH || g.m_graphType == SCATTER_GRAPH
        || g.m_graphType == BOX_WHISKER_GRAPH || g.m_graphType == STACKED_BAR_GRAPH || g.m_graphType == XY_LINE_GRAPH;
    const bool is3D
        = g.m_graphType == BAR_GRAPH_3D || g.m_graphType == LINE_GRAPH_3D || g.m_graphType == STACKED_BAR_GRAPH_3D;
    if (!is2D && !is3D)
        return;
    const bool vertical = g.m_graphAlignment != 0;
    if (is3D) {
        // Printed depth is 5 % of the plot whatever the screen ratio says.
        g.m_depth = trunc(0.05 * (vertical ? g.m_plotHeight : g.m_plotWidth));
        // Needs the depth just set, which printValueTicks and printSeries also read from the graph
        // later.
        printDepth();
    }
    line(m_dc, g.m_originX, g.m_originY, g.m_originX, g.m_originY + g.m_plotHeight);
    line(m_dc, g.m_originX, g.m_originY, g.m_originX + g.m_plotWidth, g.m_originY);
    // Must come before the value ticks: it stores the title font's metrics in m_titleMetrics,
    // which they use to centre their numbers on a horizontal chart.
    printAxisTitles();
    printValueTicks(vertical);
    printCategoryTicks(vertical);
}

void ChartPrinter::printDepth()
{
    const CGraph& g = m_g;
    const int ox = g.m_originX, oy = g.m_originY, pw = g.m_plotWidth, ph = g.m_plotHeight, d = g.m_depth;
    // The back plane is the front one moved right and up by d. The stubs lengthen both axes past
    // the origin the other way by half as much: 200 for a depth of 400.
    const int stub = trunc(0.5 * d);
    line(m_dc, ox, oy - stub, ox, oy);
    line(m_dc, ox - stub, oy, ox, oy);
    line(m_dc, ox, oy, ox + d, oy + d);
    line(m_dc, ox, oy + ph, ox + d, oy + d + ph);
    line(m_dc, ox + pw, oy, ox + d + pw, oy + d);
    m_dc.moveTo(ox + d, oy + d + ph);
    m_dc.lineTo(ox + d + pw, oy + d + ph);
    m_dc.lineTo(ox + d + pw, oy + d);
}

void ChartPrinter::printAxisTitles()
{
    CGraph& g = m_g;
    const bool vertical = g.m_graphAlignment != 0;
    const std::wstring& standing = vertical ? g.m_yAxisLabel : g.m_xAxisLabel;
    const std::wstring& lying = vertical ? g.m_xAxisLabel : g.m_yAxisLabel;
    int ch = 0;
    {
        FontScope scope(m_dc, font(L"Arial", 20 * m_titleSize, 2700));
        // Kept beyond this scope, because the lying title is placed this far plus 50 or 100 twips
        // above the graph's bottom.
        ch = m_dc.textMetrics().height;
        m_dc.textOut(
            g.m_leftMargin + 10, g.m_topMargin - g.m_drawingHeight / 2 - (textLength(standing) / 2) * ch, standing);
    }
    FontScope scope(m_dc, font(L"Arial", 20 * m_titleSize));
    g.m_titleMetrics = m_dc.textMetrics();
    const int aw = g.m_titleMetrics.aveCharWidth;
    m_dc.textOut(g.m_originX + g.m_plotWidth / 2 - (textLength(lying) / 2) * aw,
        g.m_graphBottom + ch + (vertical ? 50 : 100), lying);
}

void ChartPrinter::printValueTicks(bool vertical)
{
    CGraph& g = m_g;
    const int ox = g.m_originX, oy = g.m_originY, pw = g.m_plotWidth, ph = g.m_plotHeight, n = g.m_tickCount;
    // Without ticks the spacing below would divide by zero.
    if (n <= 0)
        return;
    const bool is3D = g.m_depth > 0
        && (g.m_graphType == BAR_GRAPH_3D || g.m_graphType == LINE_GRAPH_3D || g.m_graphType == STACKED_BAR_GRAPH_3D);
    // The 3D charts number their ticks from 0, the flat ones from m_minTick.
    const int minimum = is3D ? 0 : g.m_minTick;
    if (vertical) {
        // A flat chart keeps 100 twips free above the last tick, a 3D one uses the full height. A
        // plot 8100 high with 8 ticks has a spacing of 1000 flat and 1012 in 3D.
        const int spacing = is3D ? ph / n : (ph - 100) / n;
        const int fs = g.m_yTickFontSize;
        FontScope label(m_dc, font(L"Arial", 20 * fs));
        // Counting from 1 leaves the origin without a number. From a minimum of 10 with a step of
        // 5, the third tick reads 25.
        for (int i = 1; i <= n; ++i) {
            const int y = oy + i * spacing;
            line(m_dc, ox - 60, y, ox + 60, y);
            if (g.m_gridLines) {
                PenScope grey(m_dc, ChartPen { 1, GREY });
                line(m_dc, ox, y, ox + pw, y);
            }
            const std::wstring text = std::to_wstring(minimum + g.m_tickStep * i);
            // Allows half the font size per character plus 200 twips for the tick mark: "100" in
            // size 8 starts 20 * (12 + 10) = 440 left of the axis. Text hangs from its top edge,
            // so it is raised by 120 to stand beside the tick.
            m_dc.textOut(ox - 20 * (textLength(text) * fs / 2 + 10), y + 120, text);
            // After the loop this is the topmost tick, which printSeries passes on to the
            // renderer.
            g.m_lastPrintedYTick = y;
        }
        return;
    }
    const int spacing = (pw - 200) / n;
    const int aw = g.m_titleMetrics.aveCharWidth;
    FontScope label(m_dc, font(L"Arial", 20 * g.m_xTickFontSize));
    for (int i = 1; i <= n; ++i) {
        const int x = ox + i * spacing;
        line(m_dc, x, oy - 60, x, oy + 60);
        if (g.m_gridLines) {
            PenScope grey(m_dc, ChartPen { 1, GREY });
            line(m_dc, x, oy, x, oy + ph);
        }
        const std::wstring text = std::to_wstring(minimum + g.m_tickStep * i);
        m_dc.textOut(x - (textLength(text) * aw) / 2, oy - 160, text);
        g.m_lastPrintedXTick = x;
    }
}

void ChartPrinter::printCategoryTicks(bool vertical)
{
    CGraph& g = m_g;
    const int ox = g.m_originX, oy = g.m_originY, pw = g.m_plotWidth, ph = g.m_plotHeight, m = g.seriesCount();
    const int n = g.m_tickCount;
    // A scatter chart has numbers on this axis too, with as many ticks as the value axis.
    if (g.m_graphType == SCATTER_GRAPH) {
        if (n <= 0)
            return;
        if (vertical) {
            FontScope label(m_dc, font(L"Arial", 20 * g.m_xTickFontSize));
            const int aw = m_dc.textMetrics().aveCharWidth;
            const int step = (pw - 200) / n;
            for (int i = 1; i <= n; ++i) {
                const int x = ox + i * step;
                line(m_dc, x, oy - 60, x, oy + 60);
                const std::wstring text = std::to_wstring(g.m_tickStep * i);
                m_dc.textOut(x - (textLength(text) * aw) / 2, oy - 160, text);
                g.m_lastPrintedXTick = x;
            }
        } else {
            FontScope label(m_dc, font(L"Arial", 20 * g.m_yTickFontSize));
            const int spacing = (ph - 100) / n;
            for (int i = 1; i <= n; ++i) {
                const int y = oy + i * spacing;
                line(m_dc, ox - 60, y, ox + 60, y);
                const std::wstring text = std::to_wstring(g.m_tickStep * i);
                m_dc.textOut(ox - 10 * (textLength(text) * g.m_yTickFontSize + 20), y + 120, text);
                g.m_lastPrintedYTick = y;
            }
        }
        return;
    }
    if (vertical) {
        // Each series gets an equal slot with its tick in the middle: 6000 twips and three series
        // put ticks at 1000, 3000 and 5000. Without series idiv yields 0 and the loop does not
        // run.
        const int slot = idiv(pw, m), fs = g.m_xTickFontSize;
        for (int j = 1; j <= m; ++j) {
            const int x = ox + j * slot - slot / 2;
            line(m_dc, x, oy - 60, x, oy + 60);
            const std::wstring text = g.m_series[static_cast<std::size_t>(j - 1)]->GetLabel();
            if (g.m_xLabelAngle == 0) {
                // The tick font, not whatever the printer selected: a default font of 12 twips is unreadable.
                FontScope label(m_dc, font(L"Arial", 20 * fs));
                m_dc.textOut(x - (textLength(text) / 2) * fs * 10, oy - 160, text);
            } else {
                // m_xLabelAngle turns clockwise in degrees, escapement counterclockwise in tenths:
                // 45 becomes 3150.
                FontScope rotated(m_dc, font(L"Arial", 20 * fs, (360 - g.m_xLabelAngle) * 10));
                const int aw = m_dc.textMetrics().aveCharWidth;
                if (g.m_xLabelAngle < 180)
                    m_dc.textOut(x - 10 * fs, oy - 10 * fs - g.m_xAxisLabelLength * aw, text);
                else
                    m_dc.textOut(x + 10 * fs, oy - 160, text);
            }
            g.m_lastPrintedXTick = x;
        }
        return;
    }
    const int slot = idiv(ph - 50, m), fs = g.m_yTickFontSize;
    FontScope label(m_dc, font(L"Arial", 20 * fs, 0, 700, 17));
    for (int j = 1; j <= m; ++j) {
        const int y = oy + j * slot - slot / 2;
        line(m_dc, ox - 60, y, ox + 60, y);
        const std::wstring text = g.m_series[static_cast<std::size_t>(j - 1)]->GetLabel();
        // The same width estimate as for the value ticks: five characters in size 8 start 10 * (40
        // + 20) = 600 left of the axis.
        m_dc.textOut(ox - 10 * (textLength(text) * fs + 20), y + 120, text);
        g.m_lastPrintedYTick = y;
    }
}

void ChartPrinter::printSeries()
{
    CGraph& g = m_g;
    constexpr int K = TWIPS_PER_PIXEL;
    // The renderers work in the screen's pixel plan: hand them the printed layout in pixels, laid
    // out as quad type 1, and put the twips back afterwards.
    const auto saved = std::make_tuple(g.m_originX, g.m_originY, g.m_plotWidth, g.m_plotHeight, g.m_depth, g.m_quadType,
        g.m_lastXTick, g.m_lastYTick, g.m_largestDataCount);
    g.m_originX /= K;
    // y changes sign here and again in PixelPlanDC, so the series land on the printed axes, to
    // within the pixel that integer division can drop.
    g.m_originY = -g.m_originY / K;
    g.m_plotWidth /= K;
    g.m_plotHeight /= K;
    g.m_depth /= K;
    g.m_quadType = 1;
    // The renderer has to work from the ticks just printed, converted to the plan's pixels in the
    // same way as the origin.
    g.m_lastXTick = g.m_lastPrintedXTick / K;
    g.m_lastYTick = -g.m_lastPrintedYTick / K;
    PixelPlanDC plan(m_dc);
    ChartRenderer renderer(g, plan);
    auto restore = [&] {
        // std::tie matches the saved tuple by position, so both lists must keep the same order.
        // The data count goes through a local because a box-and-whisker chart keeps the count its
        // drawing left behind.
        int largest = 0;
        std::tie(g.m_originX, g.m_originY, g.m_plotWidth, g.m_plotHeight, g.m_depth, g.m_quadType, g.m_lastXTick,
            g.m_lastYTick, largest)
            = saved;
        if (g.m_graphType != BOX_WHISKER_GRAPH)
            g.m_largestDataCount = largest;
    };
    try {
        if (!renderer.draw(g.m_graphType)) {
            // The report gets the twips canvas itself, not the plan, so the twips layout has to be
            // back first.
            restore();
            g.reportUnknownType(m_dc, NO_GRAPH_TYPE_TO_PRINT);
            return;
        }
    } catch (...) {
        // An exception goes on to the caller, but only once the graph has left the pixel plan;
        // otherwise its next user would read pixels as twips.
        restore();
        throw;
    }
    restore();
}

} // namespace ostrel
