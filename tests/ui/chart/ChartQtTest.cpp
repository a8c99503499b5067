// The chart on Qt: fonts, the QPainter canvas on images, the chart view's paint event, reference
// images and printing to PDF.
#include "app/chart/CGraph.h"
#include "core/model/MiscUtils.h"
#include "ui/chart/ChartPainting.h"
#include "ui/chart/ChartView.h"
#include "ui/chart/QPainterChartDC.h"

#include "tests/ui/chart/ChartFixtures.h"

#include <poppler-document.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace ostrel {
namespace {

// Draws charts through Qt and checks the result as pixels, fonts and PDF content. renderChart
// turns a graph into an image, ChartView is grabbed to run its paint event, and printChartToPdf
// writes a page that poppler reads back. The pixel checks take their coordinates from the graph's
// getters, so they have to come after rendering, which sets the layout. Every test goes through
// the ChartQt fixture, which makes sure the one application object exists before fonts, painters
// or widgets are used.
QApplication& application()
{
    // QApplication keeps references to argc and argv, so they must live as long as it does; locals
    // on the stack would dangle.
    static int argc = 1;
    static char name[] = "test_ui_chart";
    static char* argv[] = { name, nullptr };
    // Never destroyed: Qt WebEngine, linked into the windows' target, crashes when an application
    // ends after main has returned.
    static QApplication* const app = new QApplication(argc, argv);
    return *app;
}

// The first SetUp creates the application and later ones get the same object. A test written with
// plain TEST would use Qt fonts without one.
class ChartQt : public testing::Test {
protected:
    void SetUp() override { application(); }
};

QColor qcolour(ChartColour c) { return QColor(getRValue(c), getGValue(c), getBValue(c)); }

TEST_F(ChartQt, NamedFacesResolveToMetricCompatibleFaces)
{
    struct Case {
        const char* named;
        const char* face;
    };
    for (const Case c : { Case { "Arial", "Liberation Sans" }, Case { "Times New Roman", "Liberation Serif" } }) {
        SCOPED_TRACE(c.named);
        QImage image(10, 10, QImage::Format_RGB32);
        QPainter painter(&image);
        QPainterChartDC dc(painter);
        // The ChartFont gives only a face and a size of 20, so its remaining settings are the
        // defaults.
        const QFont font = dc.toQFont(ChartFont { QString::fromLatin1(c.named).toStdWString(), 20 });
        // QFontInfo reports the font actually found on the system, while QFont::family would just
        // return the requested name.
        EXPECT_EQ(QFontInfo(font).family(), QString::fromLatin1(c.face));
        QFont face(QString::fromLatin1(c.face));
        face.setPixelSize(20);
        // The comparison font is bold at 20 pixels to match what toQFont makes of those defaults;
        // in another weight the widths below would differ.
        face.setBold(true);
        EXPECT_EQ(QFontMetrics(font).horizontalAdvance(QStringLiteral("Legend 1000")),
            QFontMetrics(face).horizontalAdvance(QStringLiteral("Legend 1000")));
    }
}

TEST_F(ChartQt, RenderedLineChartHasFrameAxisMarkersAndSwatches)
{
    const auto graph = test::responseTimesChart();
    const QImage image = renderChart(*graph, QSize(800, 600));
    // Opposite corners of the image, both on the frame.
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(799, 599), QColor(Qt::black));

    const CGraph& g = *graph;
    const int ox = g.getOriginX(), oy = g.getOriginY();
    // Samples the vertical axis at half the plot height, and the next check samples the horizontal
    // axis near half its width.
    EXPECT_EQ(image.pixelColor(ox, oy - g.getPlotHeight() / 2), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(ox + g.getPlotWidth() / 2 + 1, oy), QColor(Qt::black));

    // The legend's swatches, right of the plot, in the group colours.
    const int right = g.getDrawingWidth() - 5, top = g.getDrawingHeight() / 2 - (18 * 3 + 26) / 2;
    // The legend is centred on the drawing height with 18 pixels a group plus 26. For a height of
    // 600 and three groups, top is 300 - 40 = 260, and the swatches are sampled at y 291, 309 and
    // 327.
    for (int group = 0; group < 3; ++group) {
        SCOPED_TRACE(group);
        EXPECT_EQ(image.pixelColor(right - 10, top + 25 + 18 * group + 6), qcolour(g.GetColor(group)));
    }
    // The first sample's marker of the first group, filled in its colour.
    const int slot = g.getPlotWidth() / 5;
    // 1200 on a scale of 0 to 5000, with 10 pixels kept free at the top. A plot 510 pixels high
    // has 0.1 pixel per unit, which puts the marker 120 pixels above the axis.
    const int y = oy - static_cast<int>(1200 * ((g.getPlotHeight() - 10) / 5000.0));
    EXPECT_EQ(image.pixelColor(ox + slot / 2, y), qcolour(g.GetColor(0)));
}

TEST_F(ChartQt, SingleSliceFillsTheWholePie)
{
    for (const int type : { PIE_GRAPH, PIE_GRAPH_3D }) {
        SCOPED_TRACE(type);
        CGraph graph(type);
        graph.SetColor(0, RGB(200, 30, 30));
        // One value is the whole total, so its slice starts and ends at the same point; a painter
        // that took this for an empty arc would leave the background showing.
        test::addRows(graph, { { 5 } });
        const QImage image = renderChart(graph, QSize(600, 400));
        // Around the pie's centre in every direction: all of it is the slice.
        const int r = 40; // well inside the radius the layout gives this size, and off the leader line
        // Read after renderChart, since the layout that sets the plot size and origin is worked
        // out while drawing.
        const int cx = graph.getPlotWidth() / 2 + graph.getOriginX(), cy = (graph.getPlotHeight() + 60) / 2;
        for (const QPoint p :
            { QPoint(cx, cy), QPoint(cx - r, cy), QPoint(cx, cy - r), QPoint(cx, cy + r), QPoint(cx + 30, cy + 30) })
            EXPECT_EQ(image.pixelColor(p), QColor(200, 30, 30)) << p.x() << "," << p.y();
    }
}

// Stops at the first matching pixel, and returns false for an image without pixels.
bool hasColour(const QImage& image, const std::function<bool(QColor)>& match)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (match(image.pixelColor(x, y)))
                return true;
    return false;
}

TEST_F(ChartQt, ViewWritesFailuresOnItselfInsteadOfAsking)
{
    const auto presenter = std::make_shared<test::CountingPresenter>();
    MiscUtils::setMessagePresenter(presenter);
    // Resets the presenter however the test ends, so that the counter does not stay installed for
    // other tests.
    struct Restore {
        ~Restore() { MiscUtils::setMessagePresenter(nullptr); }
    } restore;

    auto failing = std::make_shared<CGraph>(SCATTER_GRAPH);
    failing->AddSeries(std::make_unique<CGraphSeries>()); // a scatter point without data
    ChartView view;
    view.resize(400, 300);
    view.setChart(failing);
    // grab() runs the paint event into a pixmap, so the view need not be shown. The
    // std::invalid_argument from drawing the scatter chart has to be dealt with inside that event.
    const QImage failed = view.grab().toImage();
    // A range rather than pure red, because smoothed text edges mix with the background.
    EXPECT_TRUE(hasColour(failed, [](QColor c) { return c.red() > 200 && c.green() < 80 && c.blue() < 80; }));

    auto unknown = std::make_shared<CGraph>(77);
    view.setChart(unknown);
    // Two paints of the same chart must give the same image, so a failure message may not pile up
    // or change from one paint to the next.
    const QImage first = view.grab().toImage();
    const QImage second = view.grab().toImage();
    EXPECT_EQ(first, second);
    EXPECT_TRUE(hasColour(first, [](QColor c) { return c == QColor(Qt::black); }));
    // Covers both the failing chart and the unknown type.
    EXPECT_EQ(presenter->shown, 0);
}

TEST_F(ChartQt, EveryTypeDrawsItsSeriesInBothOrientations)
{
    const int types[] = { BAR_GRAPH, LINE_GRAPH, PIE_GRAPH, SCATTER_GRAPH, BOX_WHISKER_GRAPH, STACKED_BAR_GRAPH,
        XY_LINE_GRAPH, BAR_GRAPH_3D, LINE_GRAPH_3D, PIE_GRAPH_3D, STACKED_BAR_GRAPH_3D };
    for (const int type : types) {
        for (const int alignment : { 1, 0 }) {
            SCOPED_TRACE(testing::Message() << "type " << type << (alignment ? ", vertical" : ", horizontal"));
            CGraph graph(type);
            graph.SetGraphAlignment(alignment);
            // Groups 0 and 1 are both red, so the search succeeds whichever of them it meets
            // first.
            graph.SetColor(0, RGB(255, 0, 0));
            graph.SetColor(1, RGB(255, 0, 0));
            // Box and whisker counts one value unit per tick.
            if (type == BOX_WHISKER_GRAPH)
                test::addRows(graph, { { 3, 6, 4 }, { 5, 2, 1 }, { 8, 4, 6 } });
            else
                test::addRows(graph, { { 30, 60 }, { 50, 20 }, { 80, 40 } });
            const QImage image = renderChart(graph, QSize(500, 400));
            // Scatter points are black; box-and-whisker medians red; every other type in its group
            // colours, or in the 3D types their shades.
            auto expected = [type](QColor c) {
                if (type == SCATTER_GRAPH)
                    return c == QColor(Qt::black);
                // Wide enough for the 3D shades, which shift each channel by 35: the darker side
                // of pure red is (220, 0, 0) and the lighter top is (255, 35, 35).
                return c.red() > 180 && c.green() < 60 && c.blue() < 60;
            };
            // Starts two pixels right of the vertical axis and stops short of the horizontal one.
            // Both axes are black, so including them would satisfy the scatter check without a
            // single point drawn.
            const QRect plot(graph.getOriginX() + 2, 30, graph.getPlotWidth() - 4, graph.getOriginY() - 32);
            bool found = false;
            // Both loops test found, so the search ends at the first match instead of finishing
            // the rows.
            for (int y = plot.top(); y < plot.bottom() && !found; ++y)
                for (int x = plot.left(); x < plot.right() && !found; ++x)
                    found = expected(image.pixelColor(x, y));
            EXPECT_TRUE(found);
        }
    }
}

// Pixels may differ a little (font rasterising); a wrong layout moves whole shapes.
double differingShare(const QImage& actual, const QImage& expected)
{
    // Images of different size count as wholly different, which also keeps the loop from reading
    // outside the smaller one.
    if (actual.size() != expected.size())
        return 1.0;
    long differing = 0;
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x) {
            const QColor a = actual.pixelColor(x, y), e = expected.pixelColor(x, y);
            // One channel is enough, and the gap must exceed 64: 200 against 136 still passes, 200
            // against 135 counts as different.
            if (std::abs(a.red() - e.red()) > 64 || std::abs(a.green() - e.green()) > 64
                || std::abs(a.blue() - e.blue()) > 64)
                ++differing;
        }
    // With the limit of 0.01 used below, an 800 x 600 image has to stay under 4800 differing
    // pixels and a 600 x 400 one under 2400.
    return static_cast<double>(differing) / (actual.width() * actual.height());
}

// The name is also the file name of the reference image, without its extension, so renaming an
// entry means renaming its picture.
struct Reference {
    const char* name;
    QSize size;
    std::function<std::unique_ptr<CGraph>()> build;
};

std::vector<Reference> references()
{
    return {
        { "response_times", QSize(800, 600), [] { return test::responseTimesChart(); } },
        { "bar_negative", QSize(600, 400),
            [] {
                auto g = std::make_unique<CGraph>();
                g->SetGraphTitle(L"Balance");
                g->SetTickLimits(0, 100, 20);
                g->SetColor(0, RGB(30, 120, 200));
                g->SetColor(1, RGB(220, 120, 30));
                // Built by hand because chartSeries numbers its groups from 0 and this series
                // needs a point in group -1.
                auto first = std::make_unique<CGraphSeries>();
                first->SetLabel(L"Q1");
                first->SetData(-1, -40);
                first->SetData(0, 60);
                g->AddSeries(std::move(first));
                // -70 lies below the lower tick limit of 0, so the image also records how a
                // negative value is drawn on that axis.
                g->AddSeries(test::chartSeries(L"Q2", { 80, -70 }));
                g->AddSeries(test::chartSeries(L"Q3", { 20, 50 }));
                return g;
            } },
        { "pie_3d", QSize(600, 400),
            [] {
                auto g = std::make_unique<CGraph>(PIE_GRAPH_3D);
                g->SetGraphTitle(L"Share");
                const ChartColour colours[]
                    = { RGB(200, 40, 40), RGB(40, 160, 40), RGB(40, 40, 200), RGB(200, 200, 40) };
                for (int i = 0; i < 4; ++i)
                    g->SetColor(i, colours[i]);
                g->SetLegend(0, L"North");
                g->SetLegend(1, L"South");
                g->SetLegend(2, L"East");
                g->SetLegend(3, L"West");
                // The values add up to 100, so each share in percent equals its value.
                g->AddSeries(test::chartSeries(L"2025", { 40, 30, 20, 10 }));
                return g;
            } },
        { "stacked_bar_3d_horizontal", QSize(600, 400),
            [] {
                auto g = std::make_unique<CGraph>(STACKED_BAR_GRAPH_3D);
                g->SetGraphTitle(L"Layers");
                g->SetGraphAlignment(0);
                g->SetXAxisLabel(L"Run");
                g->SetYAxisLabel(L"Count");
                g->SetTickLimits(0, 100, 20);
                g->SetColor(0, RGB(120, 60, 180));
                g->SetColor(1, RGB(60, 180, 120));
                // The stacks reach 50, 50 and 65, all within the tick limit of 100.
                test::addRows(*g, { { 20, 30 }, { 40, 10 }, { 15, 50 } });
                return g;
            } },
    };
}

TEST_F(ChartQt, ChartsMatchTheirReferenceImages)
{
    const QDir folder(QString::fromLocal8Bit(std::getenv("OSTREL_TEST_FIXTURES")) + QStringLiteral("/chart"));
    // Only the presence of the variable counts, so setting it to 0 switches updating on as well.
    const bool update = std::getenv("OSTREL_UPDATE_CHART_REFERENCES") != nullptr;
    for (const Reference& reference : references()) {
        SCOPED_TRACE(reference.name);
        const auto graph = reference.build();
        // Both images are brought to the same format, without alpha, before their pixels are
        // compared.
        const QImage image = renderChart(*graph, reference.size).convertToFormat(QImage::Format_RGB32);
        const QString path = folder.filePath(QString::fromLatin1(reference.name) + QStringLiteral(".png"));
        // An update run overwrites the pictures and compares nothing, so it passes whatever the
        // charts look like; the new images have to be looked at.
        if (update) {
            ASSERT_TRUE(image.save(path, "PNG"));
            continue;
        }
        const QImage expected(path);
        // A missing or unreadable reference fails the test instead of being created.
        ASSERT_FALSE(expected.isNull()) << path.toStdString();
        EXPECT_LT(differingShare(image, expected.convertToFormat(QImage::Format_RGB32)), 0.01);
    }
}

TEST_F(ChartQt, PrintsOnePdfPageWithTitleAndLegend)
{
    // The folder and the PDFs in it are removed when this object goes out of scope.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const int type : { LINE_GRAPH, PIE_GRAPH, BAR_GRAPH_3D }) {
        SCOPED_TRACE(type);
        auto graph = test::responseTimesChart();
        // The type is changed after the data is in place, so the same titles, legends and samples
        // serve all three prints.
        graph->SetGraphType(type);
        graph->SetMargins(0, -15000, 1440, 10800, -1440);
        const QString path = folder.filePath(QStringLiteral("chart%1.pdf").arg(type));
        ASSERT_TRUE(printChartToPdf(*graph, path));

        // load_from_file and create_page hand over raw pointers that the caller must delete. The
        // page is declared after its document and is therefore destroyed before it.
        const std::unique_ptr<poppler::document> pdf(poppler::document::load_from_file(path.toStdString()));
        ASSERT_NE(pdf, nullptr);
        EXPECT_EQ(pdf->pages(), 1);
        const std::unique_ptr<poppler::page> page(pdf->create_page(0));
        ASSERT_NE(page, nullptr);
        const std::string text = page->text().to_latin1();
        EXPECT_NE(text.find("Response Times"), std::string::npos) << text;
        EXPECT_NE(text.find("Checkout"), std::string::npos) << text;

        // The series are on the page too: the third group's blue shows.
        poppler::page_renderer renderer;
        // Has to agree with the QImage format below, which reads the same bytes as 32-bit ARGB.
        renderer.set_image_format(poppler::image::format_argb32);
        const poppler::image rendered = renderer.render_page(page.get(), 100, 100);
        ASSERT_TRUE(rendered.is_valid());
        // QImage only wraps this buffer and does not copy it, so rendered must outlive pageImage.
        // The row length is passed along because rows may be padded.
        const QImage pageImage(reinterpret_cast<const uchar*>(rendered.const_data()), rendered.width(),
            rendered.height(), rendered.bytes_per_row(), QImage::Format_ARGB32);
        // The third group is RGB(0, 0, 255); the limits also admit its 3D shades, such as (0, 0,
        // 220).
        EXPECT_TRUE(hasColour(pageImage, [](QColor c) { return c.blue() > 180 && c.red() < 90 && c.green() < 90; }));
    }
}

} // namespace
} // namespace ostrel
