/*
 * Draws a graph on a widget, an image, a printer or a PDF file. All drawing passes through
 * guarded, which turns an exception into a log entry, a red message on the chart and a false
 * result. The screen paths call DrawGraph and the printing paths PrintGraph, each through a
 * QPainterChartDC around the caller's painter.
 */
#include "ui/chart/ChartPainting.h"

#include "app/chart/CGraph.h"
#include "base/Logging.h"
#include "ui/chart/QPainterChartDC.h"

#include <QPainter>
#include <QPrinter>

#include <exception>

namespace ostrel {

namespace {

log4cpp::Category& chartPaintingLog = logCategory("ChartPainting");

// What a failed drawing leaves on the chart, so that the user sees why it is incomplete.
void showFailure(QPainter& painter, const QString& message)
{
    // The drawing may have stopped anywhere, so the text sets its own pen and an opaque white
    // background to stay readable over it.
    painter.save();
    painter.setPen(Qt::red);
    painter.setBackgroundMode(Qt::OpaqueMode);
    painter.setBackground(Qt::white);
    // drawText takes the baseline, not the top: with an ascent of 12 the baseline is at 17, which
    // leaves the text 5 units below the edge.
    painter.drawText(QPointF(5, painter.fontMetrics().ascent() + 5), message);
    painter.restore();
}

// The callers create their chart DC inside `draw`, so it is already destroyed when the failure
// text is painted with the same painter.
template <typename Draw> bool guarded(QPainter& painter, Draw&& draw)
{
    QString message;
    try {
        draw();
        return true;
    } catch (const std::exception& error) {
        message = QString::fromUtf8(error.what());
    } catch (...) {
        message = QStringLiteral("Unknown error");
    }
    logError(chartPaintingLog, L"Unable to draw the chart: %s", message.toStdWString());
    showFailure(painter, QStringLiteral("Unable to draw the chart: ") + message);
    return false;
}

} // namespace

bool drawChart(QPainter& painter, CGraph& graph, const ChartSize* size)
{
    return guarded(painter, [&] {
        QPainterChartDC dc(painter);
        graph.DrawGraph(dc, size);
    });
}

QImage renderChart(CGraph& graph, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so it is filled before anything is drawn.
    image.fill(Qt::white);
    QPainter painter(&image);
    const ChartSize chartSize { size.width(), size.height() };
    // The result is dropped on purpose: after a failure the image still comes back, with the
    // message on it.
    drawChart(painter, graph, &chartSize);
    return image;
}

bool printChart(CGraph& graph, QPrinter& printer)
{
    QPainter painter;
    // Without a started painter there is nowhere to write the message, so this failure is only
    // logged.
    if (!painter.begin(&printer)) {
        logError(
            chartPaintingLog, L"Unable to start printing the chart on %s", printer.outputFileName().toStdWString());
        return false;
    }
    return guarded(painter, [&] {
        QPainterChartDC dc(painter, ChartMapping::Twips);
        graph.PrintGraph(dc);
    });
}

bool printChartToPdf(CGraph& graph, const QString& path)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageSize(QPageSize(QPageSize::Letter));
    // The chart's margins are measured from the paper's corner, not from a printable area.
    printer.setFullPage(true);
    return printChart(graph, printer);
}

} // namespace ostrel
