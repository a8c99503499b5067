#include "ui/toolkit/COverlayWnd.h"

#include <QBitmap>
#include <QPainter>
#include <QRegion>

namespace ostrel {

COverlayWnd::COverlayWnd()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
{
    setWindowTitle(QString::fromLatin1(TITLE));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_ShowWithoutActivating);
}

COverlayWnd::~COverlayWnd() { paintSignal.disconnect_all_slots(); }

bool COverlayWnd::create(QWidget& target)
{
    // Owned by the target's window so that it stays above it; not a child, so it floats over the page.
    setParent(target.window(), windowFlags());
    resizeTo(target);
    return true;
}

void COverlayWnd::resizeTo(const QWidget& target)
{
    const QRect place(target.mapToGlobal(QPoint(0, 0)), target.size());
    if (place == geometry())
        return;
    setGeometry(place);
    refresh();
}

void COverlayWnd::refresh()
{
    // Only the drawn pixels belong to the window: a translucent surface is blended only by a
    // compositing manager, and without one its transparent part would hide the page in black.
    const QRegion drawn(QBitmap::fromImage(render().createAlphaMask()));
    if (drawn.isEmpty()) {
        hide();
        return;
    }
    setMask(drawn);
    if (!isVisible())
        show();
    update();
}

QImage COverlayWnd::render()
{
    QImage surface(size(), QImage::Format_ARGB32);
    surface.fill(Qt::white);
    {
        QPainter painter(&surface);
        paintSignal(painter);
    }
    const QRgb key = qRgb(255, 255, 255);
    for (int y = 0; y < surface.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(surface.scanLine(y));
        for (int x = 0; x < surface.width(); ++x) {
            if (line[x] == key)
                line[x] = qRgba(0, 0, 0, 0);
        }
    }
    return surface;
}

void COverlayWnd::paintEvent(QPaintEvent*)
{
    const QImage surface = render();
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, surface);
}

} // namespace ostrel
