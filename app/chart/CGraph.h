#pragma once
// A titled chart: categories (series) of grouped integer values, group colours and legends, axis
// titles and a value scale. It is no window: its owner draws it into a canvas on demand (screen or
// image) or prints it, and each draw leaves the computed layout in the chart for the renderers.
// Built and drawn on one thread.

#include "app/chart/CGraphLegend.h"
#include "app/chart/CGraphSeries.h"
#include "app/chart/ChartDC.h"

#include <memory>
#include <string>
#include <vector>

namespace log4cpp {
class Category;
}

namespace ostrel {

// Graph types.
enum ChartType : int {
    BAR_GRAPH = 0,
    LINE_GRAPH = 1,
    PIE_GRAPH = 2,
    SCATTER_GRAPH = 3,
    BOX_WHISKER_GRAPH = 4,
    STACKED_BAR_GRAPH = 20,
    XY_LINE_GRAPH = 21,
    BAR_GRAPH_3D = 30,
    LINE_GRAPH_3D = 31,
    PIE_GRAPH_3D = 32,
    STACKED_BAR_GRAPH_3D = 320,
};

// What an unknown graph type draws instead of its series.
inline constexpr const wchar_t* NO_GRAPH_TYPE_TO_DISPLAY = L"No graph type to display";
inline constexpr const wchar_t* NO_GRAPH_TYPE_TO_PRINT = L"No graph type to print";

class CGraphDataColor {
public:
    CGraphDataColor(int group, ChartColour colour)
        : m_group(group)
        , m_colour(colour)
    {
    }
    [[nodiscard]] int GetGroup() const { return m_group; }
    [[nodiscard]] ChartColour GetColor() const { return m_colour; }

private:
    int m_group;
    ChartColour m_colour;
};

class CGraph {
public:
    CGraph(); // a bar chart that picks its quad type from its data
    explicit CGraph(int graphType);
    ~CGraph();
    CGraph(const CGraph&) = delete;
    CGraph& operator=(const CGraph&) = delete;

    // Series and data. A series is filled before it is added: the group count is taken then.
    void AddSeries(std::unique_ptr<CGraphSeries> series);
    void RemoveSeries(const std::wstring& label); // the first with that label
    void RemoveAllSeries() { m_series.clear(); }
    void RemoveAllData(); // series, legends and colours; the legend box stays switched on
    [[nodiscard]] const std::vector<std::unique_ptr<CGraphSeries>>& getSeries() const { return m_series; }

    // Colours and legends are looked up by list position, so they are set in group order.
    void SetColor(int group, ChartColour colour);
    void RemoveColor(int position); // throws std::invalid_argument past the end
    void RemoveAllColors() { m_colours.clear(); }
    void SetLegend(int group, const std::wstring& text);
    [[nodiscard]] int HasLegend(int position) const;
    void RemoveLegend(int position) { m_legend.Remove(position); }
    void RemoveAllLegends() { m_legend.RemoveAll(); }
    [[nodiscard]] const CGraphLegend& getLegend() const { return m_legend; }

    void SetGraphTitle(const std::wstring& title) { m_title = title; }
    void SetXAxisLabel(const std::wstring& label);
    void SetYAxisLabel(const std::wstring& label) { m_yAxisLabel = label; }
    void SetXTickFontSize(int size) { m_xTickFontSize = size; }
    void SetYTickFontSize(int size) { m_yTickFontSize = size; }
    void SetLegendFontSize(int size) { m_legendFontSize = size; }
    void SetXAxisAlignment(int degrees) { m_xLabelAngle = degrees; }
    void SetGraphAlignment(int alignment);
    void SetGraphType(int type) { m_graphType = type; }
    void SetTickLimits(int minTick, int maxTick, int tickStep);
    void SetGridLines(int flag) { m_gridLines = flag; }
    void SetNoPoints(int flag) { m_noPoints = flag; }
    void Set3DDepthRatio(double ratio) { m_depthRatio = ratio; }
    void Set3DLineBase(int x, int y);
    void SetGraphQuadType(int quadType); // bar charts only
    void SetMargins(int first, int bottom, int left, int right, int top);

    // Draws the whole chart. Without a size it fills the canvas's device, or 640 x 480 when the
    // canvas has none. Throws std::invalid_argument when a chart type needs a point that a series
    // lacks; what was drawn before stays.
    void DrawGraph(ChartDC& dc, const ChartSize* size = nullptr);
    // Prints between the margins on a canvas in twips and returns the graph bottom, lowered by 90.
    int PrintGraph(ChartDC& dc);

    // Settings and the layout of the last draw, for callers and tests.
    [[nodiscard]] int getGraphType() const { return m_graphType; }
    [[nodiscard]] int getMinTick() const { return m_minTick; }
    [[nodiscard]] int getMaxTick() const { return m_maxTick; }
    [[nodiscard]] int getTickStep() const { return m_tickStep; }
    [[nodiscard]] const std::wstring& getGraphTitle() const { return m_title; }
    [[nodiscard]] int getNoPoints() const { return m_noPoints; }
    [[nodiscard]] int getGraphAlignment() const { return m_graphAlignment; }
    [[nodiscard]] int getQuadType() const { return m_quadType; }
    [[nodiscard]] int getTickCount() const { return m_tickCount; }
    [[nodiscard]] int getLargestDataCount() const { return m_largestDataCount; }
    [[nodiscard]] int getDrawingWidth() const { return m_drawingWidth; }
    [[nodiscard]] int getDrawingHeight() const { return m_drawingHeight; }
    [[nodiscard]] int getOriginX() const { return m_originX; }
    [[nodiscard]] int getOriginY() const { return m_originY; }
    [[nodiscard]] int getPlotWidth() const { return m_plotWidth; }
    [[nodiscard]] int getPlotHeight() const { return m_plotHeight; }
    [[nodiscard]] int getLegendWidth() const { return m_legendWidth; }
    [[nodiscard]] int getDepth() const { return m_depth; }
    [[nodiscard]] int getGraphBottom() const { return m_graphBottom; }
    [[nodiscard]] int getLeftMargin() const { return m_leftMargin; }
    [[nodiscard]] int getRightMargin() const { return m_rightMargin; }
    [[nodiscard]] int getTopMargin() const { return m_topMargin; }
    [[nodiscard]] ChartColour GetColor(int position) const; // black past the end

    static log4cpp::Category& log;

private:
    friend class ChartRenderer;
    friend class ChartPrinter;

    void drawTitle(ChartDC& dc, int width);
    void layOutPlot(ChartDC& dc);
    void chooseQuadType();
    int DrawLegend(ChartDC& dc);
    void DrawAxis(ChartDC& dc);
    void drawAxis2D(ChartDC& dc);
    void drawAxis3D(ChartDC& dc);
    void drawAxisTitles(ChartDC& dc, int quad);
    void drawValueTicksVertical(ChartDC& dc);
    void drawCategoryTicksVertical(ChartDC& dc);
    void drawScatterTicksVertical(ChartDC& dc);
    void drawCategoryTicksHorizontal(ChartDC& dc);
    void drawScatterTicksHorizontal(ChartDC& dc);
    void drawValueTicksHorizontal(ChartDC& dc);
    void drawRotatedLabel(ChartDC& dc, int x, int labelY, const std::wstring& text);
    void DrawSeries(ChartDC& dc);
    void reportUnknownType(ChartDC& dc, const wchar_t* message);
    [[nodiscard]] int seriesCount() const { return static_cast<int>(m_series.size()); }

    int m_tickStep = 10;
    std::vector<std::unique_ptr<CGraphSeries>> m_series;
    int m_graphType = 0;
    int m_graphAlignment = 1;
    int m_drawingHeight = 0;
    int m_drawingWidth = 0;
    std::vector<std::unique_ptr<CGraphDataColor>> m_colours;
    std::wstring m_yAxisLabel;
    std::wstring m_xAxisLabel;
    int m_originY = 0;
    int m_originX = 0;
    int m_plotHeight = 0;
    int m_plotWidth = 0;
    int m_yTickFontSize = 12;
    int m_xTickFontSize = 12;
    int m_legendFontSize = 12;
    int m_tickCount = 10;
    int m_minTick = 0;
    int m_maxTick = 100;
    int m_largestDataCount = 0;
    CGraphLegend m_legend;
    int m_legendFlag = 0;
    int m_legendWidth = 0;
    int m_xLabelAngle = 0;
    int m_xAxisLabelLength = 0;
    std::wstring m_title;
    int m_gridLines = 0;
    int m_largestLegendLength = 0;
    int m_lastYTick = 0;
    int m_lastXTick = 0;
    int m_depth = 0;
    double m_depthRatio = 0.05;
    int m_quadType = 1;
    int m_quadFixed = 0;
    int m_lineBaseX = 0;
    int m_lineBaseY = 0;
    int m_leftMargin = 0;
    int m_rightMargin = 0;
    int m_topMargin = 0;
    int m_graphBottom = 0;
    int m_lastPrintedYTick = 0;
    int m_lastPrintedXTick = 0;
    int m_noPoints = 0;
    bool m_unknownTypeReported = false;
    // Metrics of the last horizontal title font, which some horizontal-orientation labels reuse.
    ChartTextMetrics m_titleMetrics;
};

} // namespace ostrel
