#pragma once
// The chart canvas over a QPainter: a widget's paint event, a QImage, or a QPrinter (in twips).
// It starts in the state a Windows device context starts in (black pen, white brush, text on an
// opaque white background) and maps twips itself instead of through a flipped transform, which
// would mirror the text.

#include "app/chart/ChartDC.h"

#include <QFont>
#include <QPointF>

#include <vector>

class QPainter;

namespace ostrel {

class QPainterChartDC : public ChartDC {
public:
    // The painter must be active and outlive the canvas; its state is restored on destruction.
    explicit QPainterChartDC(QPainter& painter, ChartMapping mapping = ChartMapping::Pixels);
    ~QPainterChartDC() override;
    QPainterChartDC(const QPainterChartDC&) = delete;
    QPainterChartDC& operator=(const QPainterChartDC&) = delete;

    [[nodiscard]] std::optional<ChartSize> deviceSize() const override;
    [[nodiscard]] ChartMapping mapping() const override { return m_mapping; }
    void setMapping(ChartMapping mapping) override;
    ChartPen selectPen(const ChartPen& pen) override;
    ChartBrush selectBrush(const ChartBrush& brush) override;
    ChartFont selectFont(const ChartFont& font) override;
    ChartColour setTextColour(ChartColour colour) override;
    [[nodiscard]] ChartTextMetrics textMetrics() const override;
    void moveTo(int x, int y) override;
    void lineTo(int x, int y) override;
    void rectangle(int left, int top, int right, int bottom) override;
    void ellipse(int left, int top, int right, int bottom) override;
    void polygon(const std::vector<ChartPoint>& points) override;
    void pie(int left, int top, int right, int bottom, int x1, int y1, int x2, int y2) override;
    void textOut(int x, int y, const std::wstring& text) override;

    // The QFont a chart font becomes at this canvas's resolution.
    [[nodiscard]] QFont toQFont(const ChartFont& font) const;

private:
    [[nodiscard]] QPointF map(int x, int y) const;
    [[nodiscard]] double toDeviceX(double logical) const;
    [[nodiscard]] double toLogicalY(double device) const;
    void applyPen();
    [[nodiscard]] QRectF shapeRect(int left, int top, int right, int bottom) const;

    // A chart selects the same few fonts once per tick label: each is resolved and measured once.
    struct ResolvedFont {
        ChartFont font;
        ChartMapping mapping;
        QFont qfont;
        ChartTextMetrics metrics;
        double ascent;
    };
    [[nodiscard]] std::size_t resolve(const ChartFont& font);

    QPainter& m_painter;
    ChartMapping m_mapping;
    double m_dpiX = 96;
    double m_dpiY = 96;
    ChartPen m_pen;
    ChartBrush m_brush;
    ChartFont m_font;
    std::vector<ResolvedFont> m_fonts;
    std::size_t m_current = 0; // m_fonts' entry of the selected font
    ChartColour m_textColour = 0;
    QPointF m_position;
};

} // namespace ostrel
