/*
 * Paints one shared chart over a white ground, asking for a repaint whenever setChart replaces it.
 */
#include "ui/chart/ChartView.h"

#include "app/chart/CGraph.h"
#include "ui/chart/ChartPainting.h"

#include <QPainter>

namespace ostrel {

ChartView::ChartView(QWidget* parent)
    : QWidget(parent)
{
    // Holds because paintEvent fills the full rectangle first, whether or not a chart is set.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

ChartView::~ChartView() = default;

void ChartView::setChart(std::shared_ptr<CGraph> chart)
{
    m_chart = std::move(chart);
    update();
}

void ChartView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (m_chart)
        drawChart(painter, *m_chart); // never throws: a failure is written onto the view
}

} // namespace ostrel
