/*
 * Creates a transparent window over the browser view when it is first needed and passes its paint
 * signal on to the connected painters. Events filtered from the view and its top-level window keep
 * the overlay in place.
 */
#include "ui/shell/ViewOverlay.h"

#include "ui/browser/CBrowserView.h"
#include "ui/chart/QPainterChartDC.h"
#include "ui/toolkit/COverlayWnd.h"

#include <QEvent>
#include <QPainter>

namespace ostrel {

ViewOverlay::ViewOverlay(std::function<CBrowserView*()> view)
    : m_view(std::move(view))
{
}

ViewOverlay::~ViewOverlay()
{
    // The overlay window can outlive this object, and its paint handler captures `this`.
    m_windowPaint.disconnect();
    if (m_target) {
        m_target->removeEventFilter(this);
        if (QWidget* top = m_target->window())
            top->removeEventFilter(this);
    }
}

BrowserOverlay* ViewOverlay::overlayFor(Browser& browser)
{
    CBrowserView* view = m_view ? m_view() : nullptr;
    // The cast makes both sides pointers to the Browser base, so the same object compares equal.
    return view && static_cast<Browser*>(view) == &browser ? this : nullptr;
}

COverlayWnd* ViewOverlay::window()
{
    // The QPointer goes null when the window is destroyed, so the next call makes a new one.
    if (m_window)
        return m_window;
    CBrowserView* view = m_view ? m_view() : nullptr;
    if (!view)
        return nullptr;
    auto* overlay = new COverlayWnd; // the view's window becomes its parent (create)
    if (!overlay->create(*view)) {
        delete overlay;
        return nullptr;
    }
    m_window = overlay;
    m_target = view;
    m_windowPaint = overlay->paintSignal.connect([this](QPainter& painter) {
        QPainterChartDC canvas(painter);
        m_painters(canvas);
    });
    view->installEventFilter(this);
    // Moving the top-level window sends the view no Move event of its own.
    if (QWidget* top = view->window(); top && top != view)
        top->installEventFilter(this);
    return overlay;
}

boost::signals2::connection ViewOverlay::connectPaint(Painter painter)
{
    // The painter is connected even when there is no view yet; it draws once a later call has made
    // the window.
    static_cast<void>(window());
    return m_painters.connect(std::move(painter));
}

void ViewOverlay::invalidate()
{
    if (COverlayWnd* overlay = window())
        overlay->refresh();
}

QImage ViewOverlay::render() { return m_window ? m_window->render() : QImage(); }

bool ViewOverlay::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
        if (m_window && m_target)
            m_window->resizeTo(*m_target);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace ostrel
