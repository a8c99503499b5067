#include "ui/toolkit/CBasePropertyPage.h"
#include "base/Logging.h"
#include "ui/toolkit/ExceptionGuard.h"

#include <QEvent>

namespace ostrel {

log4cpp::Category& CBasePropertyPage::log = logCategory("CBasePropertyPage");

namespace {

void showBuiltControls(QWidget& page)
{
    // The sheet shows a page before it builds it (its tab is made current first). Qt shows a
    // widget's children when the widget itself is shown, so controls made afterwards would stay
    // hidden and out of the layout: the page would open empty and nothing in it would stretch.
    // Show them now, as Qt would have, except those the page hid on purpose.
    if (!page.isVisible())
        return;
    for (QWidget* child : page.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isWindow() && !child->testAttribute(Qt::WA_WState_ExplicitShowHide))
            child->show();
    }
}

} // namespace

CBasePropertyPage::CBasePropertyPage(int templateId, QString caption, QWidget* parent)
    : QWidget(parent)
    , m_templateId(templateId)
    , m_caption(std::move(caption))
    , m_toolTips(this)
{
}

CBasePropertyPage::~CBasePropertyPage() = default;

void CBasePropertyPage::setModified(bool modified)
{
    if (modified == m_modified)
        return;
    m_modified = modified;
    emit modifiedChanged(modified);
}

bool CBasePropertyPage::initialise()
{
    if (m_initialised)
        return true;
    bool ok = false;
    // Marked first: a page whose initialisation threw still shows what it built and is reset on
    // Cancel, but it is not applied unless it later validates.
    m_initialised = true;
    runGuarded(log, QEvent::Show, [&] { ok = onInitDialog(); });
    showBuiltControls(*this);
    return ok;
}

bool CBasePropertyPage::setActive()
{
    bool ok = false;
    runGuarded(log, QEvent::Show, [&] { ok = onSetActive(); });
    return ok;
}

bool CBasePropertyPage::killActive()
{
    bool ok = false;
    runGuarded(log, QEvent::Hide, [&] { ok = onKillActive(); });
    return ok;
}

bool CBasePropertyPage::apply()
{
    bool ok = false;
    runGuarded(log, QEvent::None, [&] { ok = onApply(); });
    if (ok)
        setModified(false);
    return ok;
}

void CBasePropertyPage::reset()
{
    runGuarded(log, QEvent::Close, [&] { onReset(); });
}

std::function<void()> CBasePropertyPage::guarded(int command, std::function<void()> body)
{
    return [command, body = std::move(body)] { runGuarded(log, command, body); };
}

void CBasePropertyPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_resizer.getCount() > 0)
        m_resizer.resize(this);
}

bool CBasePropertyPage::event(QEvent* event)
{
    // Derived handlers (paint, keys, mouse) must not let an exception reach Qt's dispatch.
    bool handled = false;
    if (!runGuarded(log, static_cast<int>(event->type()), [&] { handled = QWidget::event(event); }))
        return true;
    return handled;
}

} // namespace ostrel
