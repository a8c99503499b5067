/*
 * Draws chart primitives through a QPainter, turning each logical coordinate into device pixels
 * before the painter sees it. The pen's width and the font's size depend on the mapping as well as
 * on the selection, so a change of mapping derives both again. The painter carries pen, brush and
 * font between calls, while the text colour and the current position are kept here until text or a
 * line is drawn. Fonts come from a cache that also holds their measurements.
 */
#include "ui/chart/QPainterChartDC.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace ostrel {

namespace {

QColor toQColor(ChartColour c) { return QColor(getRValue(c), getGValue(c), getBValue(c)); }

constexpr double TWIPS_PER_INCH = 1440.0;

} // namespace

QPainterChartDC::QPainterChartDC(QPainter& painter, ChartMapping mapping)
    : m_painter(painter)
    , m_mapping(mapping)
{
    // The pen and font set up below are scaled by these values, so they are read first; without a
    // device both axes stay at 96.
    if (const QPaintDevice* device = painter.device()) {
        m_dpiX = device->logicalDpiX();
        m_dpiY = device->logicalDpiY();
    }
    m_painter.save();
    m_painter.setRenderHint(QPainter::Antialiasing, false);
    m_painter.setBackgroundMode(Qt::OpaqueMode);
    m_painter.setBackground(Qt::white);
    m_painter.setBrush(Qt::white);
    applyPen();
    // Puts the first entry into the cache, so m_current is a valid index from here on.
    m_current = resolve(m_font);
    m_painter.setFont(m_fonts[m_current].qfont);
}

QPainterChartDC::~QPainterChartDC() { m_painter.restore(); }

std::optional<ChartSize> QPainterChartDC::deviceSize() const
{
    const QPaintDevice* device = m_painter.device();
    if (!device)
        return std::nullopt;
    if (m_mapping == ChartMapping::Pixels)
        return ChartSize { device->width(), device->height() };
    // At 96 dpi a device 800 pixels wide measures 800 * 1440 / 96 = 12000 twips; a fraction is cut
    // off.
    return ChartSize { static_cast<int>(device->width() * TWIPS_PER_INCH / m_dpiX),
        static_cast<int>(device->height() * TWIPS_PER_INCH / m_dpiY) };
}

void QPainterChartDC::setMapping(ChartMapping mapping)
{
    // Stored first, because applyPen and resolve both read it. The current position is already in
    // device pixels and needs no conversion.
    m_mapping = mapping;
    applyPen();
    m_current = resolve(m_font);
    m_painter.setFont(m_fonts[m_current].qfont);
}

// Returns the cache index for this font under the current mapping and adds an entry on a miss.
// Entries are only appended, so an index stays good when the vector grows, where a reference would
// not.
std::size_t QPainterChartDC::resolve(const ChartFont& font)
{
    for (std::size_t i = 0; i < m_fonts.size(); ++i)
        if (m_fonts[i].font == font && m_fonts[i].mapping == m_mapping)
            return i;
    ResolvedFont resolved { font, m_mapping, toQFont(font), {}, 0 };
    const QFontMetricsF fm(resolved.qfont, m_painter.device());
    auto logical = [this](double device) { return static_cast<int>(std::lround(toLogicalY(device))); };
    resolved.metrics = { logical(fm.height()), logical(fm.averageCharWidth()), logical(fm.maxWidth()) };
    // Stays in device pixels, unlike the metrics, because textOut places the baseline after
    // mapping.
    resolved.ascent = fm.ascent();
    m_fonts.push_back(std::move(resolved));
    return m_fonts.size() - 1;
}

QPointF QPainterChartDC::map(int x, int y) const
{
    if (m_mapping == ChartMapping::Pixels)
        return QPointF(x, y);
    // Twips run upward and device pixels downward, so y changes sign: at 96 dpi (1440, -720)
    // becomes (96, 48).
    return QPointF(x * m_dpiX / TWIPS_PER_INCH, -y * m_dpiY / TWIPS_PER_INCH);
}

double QPainterChartDC::toDeviceX(double logical) const
{
    return m_mapping == ChartMapping::Pixels ? logical : logical * m_dpiX / TWIPS_PER_INCH;
}

double QPainterChartDC::toLogicalY(double device) const
{
    return m_mapping == ChartMapping::Pixels ? device : device * TWIPS_PER_INCH / m_dpiY;
}

void QPainterChartDC::applyPen()
{
    // A one-unit pen is the thinnest line the device has (cosmetic), as a Windows pen of width 1.
    const double width = m_pen.width <= 1 ? 0.0 : toDeviceX(m_pen.width);
    QPen pen(toQColor(m_pen.colour), width);
    // Qt's default square cap would lengthen a wide line by half its width at both ends.
    pen.setCapStyle(Qt::FlatCap);
    m_painter.setPen(pen);
}

ChartPen QPainterChartDC::selectPen(const ChartPen& pen)
{
    const ChartPen old = std::exchange(m_pen, pen);
    applyPen();
    return old;
}

ChartBrush QPainterChartDC::selectBrush(const ChartBrush& brush)
{
    const ChartBrush old = std::exchange(m_brush, brush);
    m_painter.setBrush(toQColor(brush.colour));
    return old;
}

QFont QPainterChartDC::toQFont(const ChartFont& font) const
{
    // Arial and Times New Roman resolve through fontconfig to their metric-compatible Liberation
    // faces. Pitch and family stay unused: as a style hint they would override the named face.
    QFont qfont(QString::fromStdWString(font.face));
    // Only the size of the height counts, not its sign: -200 twips at 96 dpi give 13.33, rounded
    // to 13 pixels. The lower bound of 1 below is there because Qt does not accept a pixel size of
    // 0.
    const double device = std::abs(font.height) * (m_mapping == ChartMapping::Pixels ? 1.0 : m_dpiY / TWIPS_PER_INCH);
    qfont.setPixelSize(std::max(1, static_cast<int>(std::lround(device))));
    qfont.setWeight(font.weight >= 600 ? QFont::Bold : QFont::Normal);
    return qfont;
}

ChartFont QPainterChartDC::selectFont(const ChartFont& font)
{
    const ChartFont old = std::exchange(m_font, font);
    const std::size_t next = resolve(font);
    // Selecting the font already in use costs a lookup but leaves the painter alone.
    if (next != m_current) {
        m_current = next;
        m_painter.setFont(m_fonts[m_current].qfont);
    }
    return old;
}

ChartColour QPainterChartDC::setTextColour(ChartColour colour) { return std::exchange(m_textColour, colour); }

ChartTextMetrics QPainterChartDC::textMetrics() const { return m_fonts[m_current].metrics; }

void QPainterChartDC::moveTo(int x, int y) { m_position = map(x, y); }

void QPainterChartDC::lineTo(int x, int y)
{
    const QPointF to = map(x, y);
    m_painter.drawLine(m_position, to);
    m_position = to;
}

QRectF QPainterChartDC::shapeRect(int left, int top, int right, int bottom) const
{
    // The corners may come in either order, and mapped twips swap top and bottom, hence
    // normalized. In pixels, 10 to 20 becomes a width of 9; an empty box gets -1, which the
    // callers take as nothing to draw.
    const QRectF r = QRectF(map(left, top), map(right, bottom)).normalized();
    // A Windows rectangle leaves out its right and bottom edge: one device pixel less each way.
    return QRectF(r.left(), r.top(), r.width() - 1, r.height() - 1);
}

void QPainterChartDC::rectangle(int left, int top, int right, int bottom)
{
    const QRectF r = shapeRect(left, top, right, bottom);
    if (r.width() >= 0 && r.height() >= 0)
        m_painter.drawRect(r);
}

void QPainterChartDC::ellipse(int left, int top, int right, int bottom)
{
    const QRectF r = shapeRect(left, top, right, bottom);
    if (r.width() >= 0 && r.height() >= 0)
        m_painter.drawEllipse(r);
}

void QPainterChartDC::polygon(const std::vector<ChartPoint>& points)
{
    QPolygonF mapped;
    for (const ChartPoint& p : points)
        mapped << map(p.x, p.y);
    m_painter.drawPolygon(mapped);
}

void QPainterChartDC::pie(int left, int top, int right, int bottom, int x1, int y1, int x2, int y2)
{
    const QRectF r = shapeRect(left, top, right, bottom);
    if (r.width() < 0 || r.height() < 0)
        return;
    const QPointF c = r.center();
    // Only the directions of the radial points count. QPainter measures angles counterclockwise
    // on the screen, with y downward, in sixteenths of a degree.
    auto angle = [&c](QPointF p) { return std::atan2(c.y() - p.y(), p.x() - c.x()) * 180.0 / std::numbers::pi; };
    const QPointF p1 = map(x1, y1), p2 = map(x2, y2);
    double span = 360.0;
    const double start = angle(p1);
    if (p1 != p2) {
        // The slice runs counterclockwise from the first point to the second. From 90 to 0 degrees
        // the difference is -90, which the loop lifts to 270; a difference of 0 becomes a whole
        // circle.
        span = angle(p2) - start;
        while (span <= 0)
            span += 360.0;
    }
    // Equal radial points are a whole circle (a single slice of 100 %), where Qt would draw nothing.
    m_painter.drawPie(r, static_cast<int>(std::lround(start * 16)), static_cast<int>(std::lround(span * 16)));
}

void QPainterChartDC::textOut(int x, int y, const std::wstring& text)
{
    const QPointF at = map(x, y);
    const double ascent = m_fonts[m_current].ascent;
    // The text pen, the shift and the rotation must not reach the next shape.
    m_painter.save();
    m_painter.setPen(toQColor(m_textColour));
    m_painter.translate(at);
    // Escapement counts tenths of a degree counterclockwise, while QPainter turns clockwise: 900
    // becomes -90, text that reads upward. The shift comes first, so the turn is about the given
    // point.
    if (m_font.escapement != 0)
        m_painter.rotate(-m_font.escapement / 10.0);
    // Text is placed by the top-left corner of its cell; Qt places it by the baseline.
    m_painter.drawText(QPointF(0, ascent), QString::fromStdWString(text));
    m_painter.restore();
}

} // namespace ostrel
