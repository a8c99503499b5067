// Drawing a chart on screen or into an image: frame, title, plot layout, legend and the bar
// charts' quad type; the axes are in CGraphAxis.cpp and the series in the renderers.
#include "app/chart/CGraph.h"

#include "app/chart/ChartMath.h"
#include "app/chart/ChartRenderer.h"
#include "app/chart/ChartScopes.h"
#include "base/Logging.h"

#include <algorithm>

namespace ostrel {

using namespace chart;

// Each step uses what the previous ones left in the members: the drawing size feeds the title and
// layout, the layout feeds the legend, and the origin and plot size then serve the axes and
// series.
void CGraph::DrawGraph(ChartDC& dc, const ChartSize* size)
{
    // A size passed in wins over the device's own, and 640 by 480 applies when neither is
    // available.
    ChartSize target { 640, 480 };
    if (size)
        target = *size;
    else if (const auto device = dc.deviceSize())
        target = *device;

    {
        BrushScope white(dc, ChartBrush { WHITE });
        dc.rectangle(0, 0, target.cx, target.cy);
    }
    m_drawingHeight = target.cy - 20;
    m_drawingWidth = target.cx - 5;

    drawTitle(dc, target.cx);
    layOutPlot(dc);
    if (m_legendFlag) {
        const int left = DrawLegend(dc);
        // The plot gives way to the legend, ending 10 px before it. This needs the origin from
        // layOutPlot.
        m_plotWidth = left - m_originX - 10;
    }
    // Comes after the legend because the origin is shifted by half of the final plot width. Other
    // chart types, and those with m_quadFixed set, keep the quad type they have.
    if (m_graphType == BAR_GRAPH && !m_quadFixed)
        chooseQuadType();
    // Axes go first so that the series are painted over the grid lines, and so that drawAxis3D has
    // set the depth and reduced the plot before the series use them.
    if (m_graphType != PIE_GRAPH && m_graphType != PIE_GRAPH_3D)
        DrawAxis(dc);
    DrawSeries(dc);
}

void CGraph::drawTitle(ChartDC& dc, int width)
{
    const int length = textLength(m_title);
    FontScope scope(dc, font(L"Arial", fitHeight(20, length, m_drawingWidth)));
    const ChartTextMetrics tm = dc.textMetrics();
    dc.textOut(width / 2 - (length / 2) * tm.aveCharWidth, 10, m_title);
}

// Computes origin and plot size afresh on each draw, which keeps the later shifts in
// chooseQuadType and drawAxis3D from adding up.
void CGraph::layOutPlot(ChartDC& dc)
{
    if (m_graphType == PIE_GRAPH || m_graphType == PIE_GRAPH_3D) {
        m_originX = 5;
        m_originY = m_drawingHeight - 5;
        m_plotWidth = m_drawingWidth - 10;
        m_plotHeight = m_drawingHeight - 50;
        return;
    }
    const bool vertical = m_graphAlignment != 0;
    const int size = m_drawingWidth > m_drawingHeight ? fitHeight(16, textLength(m_yAxisLabel), m_drawingHeight)
                                                      : fitHeight(16, m_xAxisLabelLength, m_drawingWidth);
    {
        FontScope scope(dc, font(L"Arial", size));
        m_titleMetrics = dc.textMetrics();
    }
    ChartTextMetrics tm;
    {
        FontScope scope(dc, font(L"Arial", size, 900));
        tm = dc.textMetrics();
    }
    const bool standingTitleEmpty = vertical ? m_yAxisLabel.empty() : m_xAxisLabel.empty();
    const int titleRoom = standingTitleEmpty ? 0 : tm.height + 10;
    if (!vertical || m_graphType == SCATTER_GRAPH) {
        // Room for the category labels, the standing title and a 5 px margin: 12 characters of 7
        // px with a title height of 16 give 84 + 26 + 5 = 115.
        m_originX = m_xAxisLabelLength * tm.aveCharWidth + titleRoom + 5;
        m_originY = m_drawingHeight - tm.height - 15;
    } else {
        const int digits = textLength(std::to_wstring(m_maxTick));
        // Room for the digits of the largest tick at half the font size each: 1000 at size 12
        // gives 4 * 6 + 50 = 74.
        m_originX = digits * (m_yTickFontSize / 2) + 50;
        m_originY = m_xLabelAngle == 0 ? m_drawingHeight - 50
                                       : m_drawingHeight - (m_xTickFontSize / 2) * m_xAxisLabelLength - 15;
    }
    m_plotHeight = m_originY - 40;
    m_plotWidth = m_drawingWidth - m_originX - 5;
}

void CGraph::chooseQuadType()
{
    // Starting both minima at 0 means that only negative data can change them, so all-positive or
    // missing data ends in quad 1.
    int smallestGroup = 0;
    int smallestValue = 0;
    if (m_largestDataCount > 0) {
        for (const auto& series : m_series) {
            smallestGroup = std::min(smallestGroup, series->GetXDataValue()); // throws on an empty series
            smallestValue = std::min(smallestValue, series->GetYDataValue());
        }
    }
    m_quadType = smallestGroup < 0 ? (smallestValue < 0 ? 4 : 2) : (smallestValue < 0 ? 3 : 1);
    // Moves the origin to the middle of the affected direction and leaves the plot size alone; the
    // axis code then measures half the size to each side.
    if (m_quadType == 2 || m_quadType == 4)
        m_originX += m_plotWidth / 2;
    if (m_quadType == 3 || m_quadType == 4)
        m_originY -= m_plotHeight / 2;
}

// Returns the legend's left edge, from which DrawGraph trims the plot width.
int CGraph::DrawLegend(ChartDC& dc)
{
    const int right = m_drawingWidth - 5;
    const int height = 18 * m_largestDataCount + 26;
    const int top = m_drawingHeight / 2 - height / 2;
    const int bottom = top + height;
    // Ten characters at size 12 count 7 px each, making 95 px. The swatch below then starts 70 px
    // in and ends 5 px before the right edge.
    const int width = m_largestLegendLength * trunc(m_legendFontSize * 0.66) + 25;
    const int left = right - width;
    m_legendWidth = width;

    dc.rectangle(left, top, right, bottom);
    {
        FontScope scope(dc, font(L"Arial", 14));
        const ChartTextMetrics tm = dc.textMetrics();
        dc.textOut(left + width / 2 - 3 * tm.aveCharWidth - 10, top + 3, L"Legend");
    }
    for (int g = 0; g < m_largestDataCount; ++g) {
        const int y = top + 25 + 18 * g;
        {
            FontScope scope(dc, font(L"Arial", m_legendFontSize));
            // A group without a text gets an empty string, so its swatch still appears.
            dc.textOut(left + 5, y, m_legend.GetLegendText(g));
        }
        BrushScope swatch(dc, ChartBrush { GetColor(g) });
        dc.rectangle(left + 10 + (m_legendFontSize / 2) * m_largestLegendLength, y, right - 5, y + 12);
    }
    return left;
}

void CGraph::DrawSeries(ChartDC& dc)
{
    ChartRenderer renderer(*this, dc);
    if (!renderer.draw(m_graphType))
        reportUnknownType(dc, NO_GRAPH_TYPE_TO_DISPLAY);
}

void CGraph::reportUnknownType(ChartDC& dc, const wchar_t* message)
{
    // Drawing runs inside paint events, where a modal box would be answered only to trigger the
    // next repaint and the next box: the text goes onto the chart, and into the log once.
    if (!m_unknownTypeReported) {
        logWarn(log, L"%s (graph type %d)", message, m_graphType);
        m_unknownTypeReported = true;
    }
    const ChartTextMetrics tm = dc.textMetrics();
    const int length = textLength(message);
    // Under the Twips mapping the chart is placed by its margins, so the middle is taken between
    // the graph's bottom and the top margin.
    const int y
        = dc.mapping() == ChartMapping::Twips ? m_graphBottom + (m_topMargin - m_graphBottom) / 2 : m_drawingHeight / 2;
    const int left = dc.mapping() == ChartMapping::Twips ? m_leftMargin : 0;
    dc.textOut(left + m_drawingWidth / 2 - (length / 2) * tm.aveCharWidth, y, message);
}

} // namespace ostrel
