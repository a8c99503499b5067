#pragma once
// The series renderers of a drawn chart, one per graph type. They read the layout that
// CGraph::DrawGraph has just left in the chart; only box and whisker writes back (the group
// count becomes the last series' point count).

#include "app/chart/CGraph.h"

#include <string>
#include <vector>

namespace ostrel {

class ChartRenderer {
public:
    ChartRenderer(CGraph& graph, ChartDC& dc)
        : m_g(graph)
        , m_dc(dc)
    {
    }

    // Draws the series as graphType says; false (and nothing drawn) for a type no renderer knows,
    // so each caller reports that its own way.
    [[nodiscard]] bool draw(int graphType);

    void line();
    void bar();
    void stackedBar();
    void xyLine();
    void scatter(); // throws std::invalid_argument for a series without points
    void boxWhisker();
    void bar3D();
    void stackedBar3D();
    void line3D();
    void pie();
    void pie3D();

private:
    // A pie slice's label: leader line, text position, quadrant of its middle angle, text.
    struct PieLabel {
        int lineX1 = 0, lineY1 = 0, lineX2 = 0, lineY2 = 0, textX = 0, textY = 0, quadrant = 0;
        std::wstring text;
    };
    struct PieGeometry {
        int lineHeight = 0, labelWidth = 0, radius = 0, centreY = 0;
    };

    [[nodiscard]] int seriesCount() const { return m_g.seriesCount(); }
    [[nodiscard]] const CGraphSeries& series(int j) const { return *m_g.m_series[static_cast<std::size_t>(j - 1)]; }
    [[nodiscard]] double valueScale(int extent) const; // extent / (max - min), 0 for a zero range
    // The centre of category j on a centred category axis (quad types 2 and 4), vertical orientation.
    [[nodiscard]] int centredCategoryX(int j, int slot) const;
    void barFaces(int left, int top, int right, int bottom, ChartColour colour);
    void verticalBars(double scale);
    void horizontalBars();
    [[nodiscard]] PieGeometry pieGeometry() const;
    [[nodiscard]] int pieLeft(int j, int radius) const;
    void pieSeriesLabel(int j, int left, const PieGeometry& geometry);
    void placeLabel(PieLabel& label, int quadrant, int endX, int endY, const PieGeometry& geometry) const;
    void drawPieLabels(std::vector<PieLabel>& labels, const PieGeometry& geometry);

    CGraph& m_g;
    ChartDC& m_dc;
};

} // namespace ostrel
