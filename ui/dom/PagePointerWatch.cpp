/*
 * Follows the mouse over a page widget in two independent ways. A repeating timer samples the
 * pixel under the mouse and emits it with the position, while an event filter on the whole
 * application turns an F4 press into a queued pick. Both take their point from pointOverPage, so
 * neither emits anything while the page is absent, hidden or not under the mouse. start and stop
 * switch the timer and the filter together, and stop also forgets the held key and the measuring
 * origin.
 */
#include "ui/dom/PagePointerWatch.h"

#include "base/Text.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace ostrel {

PagePointerWatch::PagePointerWatch(PageWidget page, QObject* parent)
    : QObject(parent)
    , m_page(std::move(page))
{
    m_timer.setInterval(TICK_MS);
    connect(&m_timer, &QTimer::timeout, this, &PagePointerWatch::tick);
}

PagePointerWatch::~PagePointerWatch() { stop(); }

void PagePointerWatch::start()
{
    if (m_timer.isActive())
        return;
    qApp->installEventFilter(this);
    m_timer.start();
}

void PagePointerWatch::stop()
{
    if (!m_timer.isActive())
        return;
    m_timer.stop();
    qApp->removeEventFilter(this);
    m_keyDown = false;
    m_origin.reset();
}

std::optional<QPoint> PagePointerWatch::pointOverPage() const
{
    QWidget* page = m_page ? m_page() : nullptr;
    if (!page || !page->isVisible())
        return std::nullopt;
    const QPoint at = page->mapFromGlobal(QCursor::pos());
    if (!page->rect().contains(at))
        return std::nullopt;
    return at;
}

QColor PagePointerWatch::colourAt(QWidget& page, const QPoint& at) const
{
    // Only while the page's window is the active one: the pixel is the desktop's, which another
    // window may cover.
    if (QApplication::activeWindow() != page.window())
        return Qt::black;
    QScreen* screen = page.window()->windowHandle() ? page.window()->windowHandle()->screen() : nullptr;
    if (!screen)
        return Qt::black;
    // grabWindow counts from the screen's own corner, not the desktop's: on a screen whose
    // geometry starts at 1920,0, the global point 2000,50 is grabbed at 80,50.
    const QPoint global = page.mapToGlobal(at) - screen->geometry().topLeft();
    const QImage pixel = screen->grabWindow(0, global.x(), global.y(), 1, 1).toImage();
    return pixel.isNull() || pixel.width() < 1 ? QColor(Qt::black) : pixel.pixelColor(0, 0);
}

void PagePointerWatch::tick()
{
    const bool shift = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
    // Done before the early return below, so letting Shift go outside the page clears the origin
    // too.
    if (!shift)
        m_origin.reset();
    const std::optional<QPoint> at = pointOverPage();
    if (!at)
        return;
    // The origin is set by the first tick that finds Shift held over the page, and that tick shows
    // 0,0. With the origin at 100,40, a mouse at 130,35 then shows 30,-5.
    if (shift && !m_origin)
        m_origin = *at;
    QWidget* page = m_page();
    Q_EMIT sampled(colourAt(*page, *at), m_origin ? *at - *m_origin : *at);
}

bool PagePointerWatch::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride && type != QEvent::KeyRelease)
        return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_F4 || key->isAutoRepeat())
        return QObject::eventFilter(watched, event);
    if (type == QEvent::KeyRelease) {
        m_keyDown = false;
    } else if (!m_keyDown) {
        // One press reaches several widgets (and as a shortcut first): it picks once.
        m_keyDown = true;
        if (const std::optional<QPoint> at = pointOverPage()) {
            // The point is fixed at the press, so moving the mouse before the queued call runs
            // does not change the pick.
            const QPoint point = *at;
            // Not inside the key's own delivery: the pick calls the page.
            QTimer::singleShot(0, this, [this, point] { Q_EMIT picked(point); });
        }
    }
    // F4 is observed but not consumed, so its usual handling still follows.
    return QObject::eventFilter(watched, event);
}

std::wstring PagePointerWatch::statusText(const QColor& colour, const QPoint& shown)
{
    return format(
        L"Color: #%02x%02x%02x  Mouse: %d,%d", colour.red(), colour.green(), colour.blue(), shown.x(), shown.y());
}

} // namespace ostrel
