/*
 * Turns cursor moves and button changes into QMouseEvents sent straight to a widget. moveCursor()
 * and sendButton() pick the receiver, through widgetAt() or from the widget a press went to, and
 * hand it to deliver(), which works out the coordinates. sendButton() takes its point from
 * QCursor, so moveCursor() has to come first for a click at a chosen place. m_buttons and
 * m_pressedOn carry a press over to later calls, until the last held button is released.
 */
#include "ui/shell/WidgetClickWindow.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>

namespace ostrel {

WidgetClickWindow::WidgetClickWindow(QWidget& widget)
    : m_widget(&widget)
{
}

std::uintptr_t WidgetClickWindow::handle() const { return reinterpret_cast<std::uintptr_t>(m_widget.data()); }

std::optional<ScreenPoint> WidgetClickWindow::toScreen(ScreenPoint client)
{
    // The QPointer turns null when the widget is destroyed, so a click item that outlives its
    // widget gets no point here.
    if (!m_widget)
        return std::nullopt;
    const QPoint global = m_widget->mapToGlobal(QPoint(client.x, client.y));
    return ScreenPoint { global.x(), global.y() };
}

std::optional<ScreenPoint> WidgetClickWindow::frameSize()
{
    if (!m_widget)
        return std::nullopt;
    const QSize size = m_widget->window()->size();
    return ScreenPoint { size.width(), size.height() };
}

void WidgetClickWindow::resizeFrame(ScreenPoint size)
{
    if (m_widget)
        m_widget->window()->resize(size.x, size.y);
}

void WidgetClickWindow::raiseFrame()
{
    if (!m_widget)
        return;
    m_widget->window()->raise();
    m_widget->window()->activateWindow();
}

std::optional<ScreenPoint> WidgetClickWindow::cursor()
{
    const QPoint position = QCursor::pos();
    return ScreenPoint { position.x(), position.y() };
}

QWidget* WidgetClickWindow::widgetAt(QPoint global) const
{
    if (m_widget) {
        QWidget* window = m_widget->window();
        const QPoint local = window->mapFromGlobal(global);
        if (window->rect().contains(local)) {
            QWidget* child = window->childAt(local);
            return child ? child : window;
        }
    }
    return QApplication::widgetAt(global);
}

void WidgetClickWindow::deliver(QWidget* receiver, QEvent::Type type, QPoint global, Qt::MouseButton button)
{
    if (!receiver)
        return;
    // A QMouseEvent carries the same point three ways: relative to the receiver, to its top-level
    // window and to the screen.
    const QPointF local = receiver->mapFromGlobal(QPointF(global));
    const QPointF inWindow = receiver->window()->mapFromGlobal(QPointF(global));
    QMouseEvent event(type, local, inWindow, QPointF(global), button, m_buttons, QApplication::keyboardModifiers());
    QApplication::sendEvent(receiver, &event);
}

void WidgetClickWindow::moveCursor(ScreenPoint screen)
{
    const QPoint global(screen.x, screen.y);
    QCursor::setPos(global);
    deliver(m_pressedOn ? m_pressedOn.data() : widgetAt(global), QEvent::MouseMove, global, Qt::NoButton);
}

void WidgetClickWindow::sendButton(Button button, bool press)
{
    const Qt::MouseButton qtButton = button == Button::Right ? Qt::RightButton : Qt::LeftButton;
    const QPoint global = QCursor::pos();
    if (press) {
        QWidget* receiver = widgetAt(global);
        // Added before the event is built, as Qt counts the pressed button in a press event's
        // buttons(); the release below removes it first for the same reason.
        m_buttons |= qtButton;
        m_pressedOn = receiver;
        const bool twice = m_lastPress.isValid() && m_lastPressButton == qtButton && m_lastPressAt == global
            && m_lastPress.elapsed() <= QApplication::doubleClickInterval();
        deliver(receiver, QEvent::MouseButtonPress, global, qtButton);
        if (twice) {
            deliver(receiver, QEvent::MouseButtonDblClick, global, qtButton);
            // The pair is used up, so a third quick press counts as a new first press and not as
            // another double click.
            m_lastPress.invalidate();
        } else {
            m_lastPress.start();
            m_lastPressAt = global;
            m_lastPressButton = qtButton;
        }
        return;
    }
    QWidget* receiver = m_pressedOn ? m_pressedOn.data() : widgetAt(global);
    m_buttons &= ~qtButton;
    // With left and right both held, releasing right keeps the receiver for left; it is forgotten
    // when no button is down.
    if (!m_buttons)
        m_pressedOn.clear();
    deliver(receiver, QEvent::MouseButtonRelease, global, qtButton);
}

} // namespace ostrel
