/*
 * Wraps one tab view in a dock widget that can be closed, moved and floated. The object name
 * depends on the id alone, so a bar must get the same id again for a saved window state to match
 * it.
 */
#include "ui/toolkit/CViewControlBar.h"
#include "ui/toolkit/CTabView.h"

namespace ostrel {

CViewControlBar::CViewControlBar(unsigned id, const QString& title, QWidget* parent)
    : QDockWidget(title, parent)
    , m_id(id)
    , m_tabView(new CTabView(this))
{
    setObjectName(objectNameFor(id));
    setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    setFeatures(DockWidgetClosable | DockWidgetMovable | DockWidgetFloatable);
    setWidget(m_tabView);
}

CViewControlBar::~CViewControlBar() = default;

QString CViewControlBar::objectNameFor(unsigned id) { return QStringLiteral("ViewControlBar-%1").arg(id); }

} // namespace ostrel
