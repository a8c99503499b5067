/*
 * Attaches tool tips either to a whole control found by its id or to a rectangle of a widget. A
 * control uses Qt's own tool tip property, while each rectangle gets an event filter that answers
 * the widget's tool tip events.
 */
#include "ui/toolkit/CToolTipCtrlEx.h"
#include "ui/toolkit/ToolkitStrings.h"
#include "ui/toolkit/CDlgItemResizer.h"

#include <QEvent>
#include <QHelpEvent>
#include <QObject>
#include <QToolTip>
#include <QWidget>

namespace ostrel {

namespace {

// Shows one text while the pointer rests inside a rectangle of the watched widget.
class RectTipFilter final : public QObject {
public:
    RectTipFilter(QWidget* window, QString text, QRect rect)
        : QObject(window)
        , m_text(std::move(text))
        , m_rect(rect)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ToolTip)
            return false;
        auto* help = static_cast<QHelpEvent*>(event);
        // Outside the rectangle the event passes on, so filters for other rectangles or the
        // widget's own tip can answer it.
        if (!m_rect.contains(help->pos()))
            return false;
        QToolTip::showText(help->globalPos(), m_text, static_cast<QWidget*>(watched), m_rect);
        return true;
    }

private:
    QString m_text;
    QRect m_rect;
};

} // namespace

QString CToolTipCtrlEx::tipText(const std::wstring& text)
{
    QString tip = QString::fromStdWString(text);
    tip.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return tip;
}

bool CToolTipCtrlEx::addWindowTool(int controlId, unsigned stringId)
{
    auto* control = m_parent ? m_parent->findChild<QWidget*>(idcName(controlId)) : nullptr;
    if (!control)
        return false;
    // With a string id of 0 the control's id doubles as the string id.
    const std::wstring text = toolkitString(stringId ? stringId : static_cast<unsigned>(controlId));
    if (text.empty())
        return false;
    control->setToolTip(tipText(text));
    return true;
}

void CToolTipCtrlEx::addRectTool(QWidget* window, const QString& text, const QRect& rect)
{
    // The filter is a child of the window and is deleted with it. Qt runs the filter installed
    // last first, so where rectangles overlap the later one wins.
    if (window)
        window->installEventFilter(new RectTipFilter(window, text, rect));
}

} // namespace ostrel
