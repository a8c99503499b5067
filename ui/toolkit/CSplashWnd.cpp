/*
 * Shows a picture as a shaped, topmost window and takes it down again on a timeout or a press. The
 * static s_current decides whether a splash is up; the timer and the application-wide event filter
 * both end in hideSplashScreen, which clears it.
 */
#include "ui/toolkit/CSplashWnd.h"

#include <QApplication>
#include <QBitmap>
#include <QEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

namespace ostrel {

CSplashWnd::CSplashWnd(QWidget* parent, const QPixmap& picture, std::chrono::milliseconds time)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_picture(picture)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setCursor(Qt::ArrowCursor);
    setFixedSize(picture.size());
    setMask(picture.createMaskFromColor(KEY_COLOUR, Qt::MaskInColor));
    // Centres on the parent's window, or on the primary screen without a parent. For a window of
    // 800 by 600 at 0,0 and a picture of 200 by 100, the centres 399,299 and 99,49 give the
    // position 300,250.
    const QRect area = parent ? parent->window()->frameGeometry()
                              : (QApplication::primaryScreen() ? QApplication::primaryScreen()->geometry() : QRect());
    if (area.isValid())
        move(area.center() - rect().center());
    // The splash is the timer's context object, so the timer dies with it and cannot close a
    // splash shown later.
    QTimer::singleShot(time, this, [] { hideSplashScreen(); });
    qApp->installEventFilter(this);
}

CSplashWnd::~CSplashWnd() = default;

void CSplashWnd::enableSplashScreen(bool enable) { s_enabled = enable; }

CSplashWnd* CSplashWnd::current() { return s_current.data(); }

void CSplashWnd::showSplashScreen(QWidget* parent, const QPixmap& picture, std::chrono::milliseconds time)
{
    if (!s_enabled || s_current || picture.isNull())
        return;
    s_current = new CSplashWnd(parent, picture, time);
    s_current->show();
    s_current->raise();
    // Paints at once, without waiting for the event loop, which may not be running yet during
    // start-up.
    s_current->repaint();
}

bool CSplashWnd::preTranslateAppMessage(const QEvent& event)
{
    if (!s_current)
        return false;
    switch (event.type()) {
    // Not on ShortcutOverride, which comes first: the key press itself must be taken.
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::NonClientAreaMouseButtonPress:
        hideSplashScreen();
        return true;
    default:
        return false;
    }
}

void CSplashWnd::hideSplashScreen()
{
    if (CSplashWnd* splash = s_current.data()) {
        // Cleared before closing, since the window is deleted only later, from the event loop;
        // until then a second call would find it again. That delay is also why its parent can
        // still be read after close().
        s_current = nullptr;
        qApp->removeEventFilter(splash);
        splash->close(); // deletes itself
        if (QWidget* main = splash->parentWidget() ? splash->parentWidget()->window() : nullptr)
            main->repaint();
    }
}

bool CSplashWnd::eventFilter(QObject*, QEvent* event) { return preTranslateAppMessage(*event); }

void CSplashWnd::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_picture);
}

} // namespace ostrel
