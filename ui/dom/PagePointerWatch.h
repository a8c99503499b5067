#pragma once
// What the DOM pane watches of the mouse over the page: every tick while the pane is shown, the
// colour under the mouse and its position in the page's view (relative to a measuring origin that
// Shift sets where the mouse is, and that letting Shift go clears), as the status text "Color:
// #rrggbb  Mouse: x,y"; and F4 pressed with the mouse over the page, as a pick of the point. The
// key is seen before any window of the program handles it (F4 also opens the lower pane), once
// per press. GUI thread only.

#include <QColor>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace ostrel {

class PagePointerWatch : public QObject {
    Q_OBJECT
public:
    static constexpr int TICK_MS = 300;

    // The page's widget (null: none).
    using PageWidget = std::function<QWidget*()>;

    explicit PagePointerWatch(PageWidget page, QObject* parent = nullptr);
    ~PagePointerWatch() override;

    // Watching runs between start and stop (while the pane is shown).
    void start();
    void stop();
    // One tick: reads the mouse, the colour and the origin now.
    void tick();

    [[nodiscard]] static std::wstring statusText(const QColor& colour, const QPoint& shown);

Q_SIGNALS:
    // F4 went down with the mouse at this point of the page's widget.
    void picked(QPoint at);
    // The colour under the mouse and the position shown (relative to the origin when one is set).
    void sampled(QColor colour, QPoint shown);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The mouse's point in the page's widget; none when it is outside.
    [[nodiscard]] std::optional<QPoint> pointOverPage() const;
    [[nodiscard]] QColor colourAt(QWidget& page, const QPoint& at) const;

    PageWidget m_page;
    QTimer m_timer;
    bool m_keyDown = false;
    std::optional<QPoint> m_origin;
};

} // namespace ostrel
