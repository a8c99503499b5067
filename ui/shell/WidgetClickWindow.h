#pragma once
// A window of this program as a click item acts on it: the point of the widget's coordinates on
// the screen, the cursor put there (QCursor: the real pointer on X11, the offscreen platform's
// own elsewhere) and the button's press and release delivered as mouse events to the widget the
// pointer is over, in the widget's window. A press keeps the following moves and the release for
// the widget it went to, as the mouse does; a second press at the same point soon after the first
// is a double click. GUI thread only.

#include "core/browser/ClickWindow.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QPoint>
#include <QPointer>
#include <QWidget>

namespace ostrel {

class WidgetClickWindow : public ClickWindow {
public:
    explicit WidgetClickWindow(QWidget& widget);

    [[nodiscard]] std::uintptr_t handle() const override;
    [[nodiscard]] std::optional<ScreenPoint> toScreen(ScreenPoint client) override;
    [[nodiscard]] std::optional<ScreenPoint> frameSize() override;
    void resizeFrame(ScreenPoint size) override;
    void raiseFrame() override;
    [[nodiscard]] std::optional<ScreenPoint> cursor() override;
    void moveCursor(ScreenPoint screen) override;
    void sendButton(Button button, bool press) override;

private:
    // The widget under the point of the screen: in the window of the widget when the point is in
    // it, else whichever of the program's windows is there.
    [[nodiscard]] QWidget* widgetAt(QPoint global) const;
    void deliver(QWidget* receiver, QEvent::Type type, QPoint global, Qt::MouseButton button);

    QPointer<QWidget> m_widget;
    QPointer<QWidget> m_pressedOn; // the widget a held button went down on
    Qt::MouseButtons m_buttons;
    QElapsedTimer m_lastPress;
    QPoint m_lastPressAt;
    Qt::MouseButton m_lastPressButton = Qt::NoButton;
};

} // namespace ostrel
