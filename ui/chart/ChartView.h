#pragma once
// A widget that shows one chart, filling its client area. The chart is shared with whoever built
// it (an item handler keeps it cached) and is only read and laid out here.

#include <QWidget>

#include <memory>

namespace ostrel {

class CGraph;

class ChartView : public QWidget {
    Q_OBJECT
public:
    explicit ChartView(QWidget* parent = nullptr);
    ~ChartView() override;

    void setChart(std::shared_ptr<CGraph> chart);
    [[nodiscard]] const std::shared_ptr<CGraph>& chart() const { return m_chart; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<CGraph> m_chart;
};

} // namespace ostrel
