#pragma once
// Prints a chart on a canvas in twips (y growing upward) between its margins: the page plan,
// legend and axes in printer units, and the series through the screen renderers on a canvas that
// turns their pixel plan into twips.

#include "app/chart/CGraph.h"

namespace ostrel {

class ChartPrinter {
public:
    // Screen pixels the renderers' plan is drawn in, as twips: 96 per inch.
    static constexpr int TWIPS_PER_PIXEL = 15;

    ChartPrinter(CGraph& graph, ChartDC& dc)
        : m_g(graph)
        , m_dc(dc)
    {
    }
    int print();

private:
    void layOut(int titleHeight);
    int printLegend();
    void printAxis();
    void printAxisTitles();
    void printValueTicks(bool vertical);
    void printCategoryTicks(bool vertical);
    void printDepth();
    void printSeries();

    CGraph& m_g;
    ChartDC& m_dc;
    int m_titleSize = 16;
};

} // namespace ostrel
