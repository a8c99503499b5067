#pragma once
// Drawing and printing charts on Qt devices. Nothing here throws: these run inside paint events
// and print commands, where an escaping exception would reach Qt's event loop. A drawing failure is
// logged and written onto the chart instead of being shown in a box.

#include "app/chart/ChartDC.h"

#include <QImage>
#include <QSize>
#include <QString>

class QPainter;
class QPrinter;

namespace ostrel {

class CGraph;

// Draws the chart with the painter; without a size it fills the painter's device. False when the
// drawing failed part-way (the reason is logged and written at the top left).
bool drawChart(QPainter& painter, CGraph& graph, const ChartSize* size = nullptr);

// The chart drawn into a white image of that size.
[[nodiscard]] QImage renderChart(CGraph& graph, QSize size);

// Prints the chart on one page of the printer between the chart's margins (twips from the page's
// top-left corner, y upward). False when the printer cannot be opened or the drawing failed.
bool printChart(CGraph& graph, QPrinter& printer);

// Prints the chart into a PDF file of one Letter page.
bool printChartToPdf(CGraph& graph, const QString& path);

} // namespace ostrel
