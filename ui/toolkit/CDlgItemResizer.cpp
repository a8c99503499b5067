/*
 * Keeps registered controls at their anchored distances when the parent changes size. Registration
 * records a control's rectangle and flags, and the first one also takes the parent's size as the
 * reference if none was set; resize() measures the growth since that reference and has place()
 * compute each new rectangle. The records are not changed by a layout, so repeated resizes do not
 * add up errors. Register controls while the parent still has the size their positions were made
 * for.
 */
#include "ui/toolkit/CDlgItemResizer.h"

namespace ostrel {

QString idcName(int controlId) { return QStringLiteral("idc_%1").arg(controlId); }

CDlgItemResizer::CDlgItemResizer(QSize margin)
    : m_margin(margin)
{
}

void CDlgItemResizer::add(QWidget* control, unsigned flags)
{
    if (!control || flags == 0)
        return;
    const QRect g = control->geometry();
    // Kept with exclusive right and bottom, as the anchor arithmetic wants them.
    const QRect rect(QPoint(g.x(), g.y()), QSize(g.width() - m_margin.width(), g.height() - m_margin.height()));
    m_records.push_back({ flags, control, rect });
    // A width or height of 0 counts as not set, so a size given through setInitialSize() is kept
    // here.
    if ((m_initialSize.width() == 0 || m_initialSize.height() == 0) && control->parentWidget())
        m_initialSize = control->parentWidget()->size();
}

bool CDlgItemResizer::add(QWidget* parent, int controlId, unsigned flags)
{
    auto* control = parent ? parent->findChild<QWidget*>(idcName(controlId)) : nullptr;
    if (!control)
        return false;
    add(control, flags);
    return true;
}

// Works on each axis alone. A control registered at x 10 with width 80, its parent 50 wider: LEFT
// | RIGHT gives 10 to 140, RIGHT alone 60 to 140, and LEFT alone 10 to 90.
CDlgItemResizer::Placement CDlgItemResizer::place(
    unsigned flags, const QRect& registered, QSize current, int dx, int dy, QSize client)
{
    const auto axis = [](bool low, bool high, int start, int end, int extent, int delta) {
        if (low && high)
            return std::pair { start, end + delta };
        if (high)
            return std::pair { end + delta - extent, end + delta };
        if (low)
            return std::pair { start, start + extent };
        return std::pair { start, end };
    };
    const int regRight = registered.x() + registered.width();
    const int regBottom = registered.y() + registered.height();
    // Without an anchor on an axis the control keeps its present extent there, not the registered one.
    const auto [left, right] = axis(flags & LEFT, flags & RIGHT, registered.x(),
        (flags & (LEFT | RIGHT)) ? regRight : registered.x() + current.width(), current.width(), dx);
    const auto [top, bottom] = axis(flags & TOP, flags & BOTTOM, registered.y(),
        (flags & (TOP | BOTTOM)) ? regBottom : registered.y() + current.height(), current.height(), dy);
    Placement result;
    result.rect = QRect(left, top, right - left, bottom - top);
    if (flags & HIDE_OUTSIDE)
        result.visible = left >= 0 && top >= 0 && right <= client.width() && bottom <= client.height();
    return result;
}

void CDlgItemResizer::resize(QWidget* parent)
{
    if (!parent || m_initialSize.width() == 0 || m_initialSize.height() == 0)
        return;
    if (parent->window()->isMinimized())
        return;
    const QSize client = parent->size();
    const int dx = client.width() - m_initialSize.width();
    const int dy = client.height() - m_initialSize.height();
    for (const Record& record : m_records) {
        QWidget* control = record.control.data();
        if (!control)
            continue;
        const Placement p = place(record.flags, record.rect, control->size(), dx, dy, client);
        if (record.flags & HIDE_OUTSIDE) {
            // The hidden control keeps its last geometry, and that size is the present extent in
            // the next layout.
            if (!p.visible) {
                control->hide();
                continue;
            }
            control->setGeometry(p.rect);
            // isHidden() is true only after an explicit hide, whereas isVisible() would also be
            // false while the parent is not shown yet.
            if (control->isHidden())
                control->show();
        } else {
            control->setGeometry(p.rect);
        }
    }
}

} // namespace ostrel
