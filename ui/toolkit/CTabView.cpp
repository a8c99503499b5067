/*
 * Keeps views as tabs and lets the user drag them between tab views. The strip's own tab bar
 * tracks the mouse and, on release, calls dropSelectedPage, which asks dropTargetAt what lies
 * under the cursor and then moves the page, leaves it or emits a request to extract it. The view
 * class name is stored on the view itself as a dynamic property, so lookups, saving and moves all
 * read it from there. Selection changes reach the frame through onCurrentChanged.
 */
#include "ui/toolkit/CTabView.h"
#include "base/Logging.h"

#include <QApplication>
#include <QMouseEvent>
#include <QRubberBand>
#include <QTabBar>
#include <QVariant>

#include <memory>

namespace ostrel {

log4cpp::Category& CTabView::log = logCategory("CTabView");

namespace {

constexpr const char* VIEW_CLASS_PROPERTY = "ostrelViewClass";

} // namespace

// Follows a press on a tab with plain mouse tracking (no nested drag loop): past the start
// distance a rubber band of the page's size follows the cursor, and the release drops the page.
class CTabView::DragTabBar : public QTabBar {
public:
    explicit DragTabBar(CTabView& view)
        : QTabBar(&view)
        , m_view(view)
    {
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton) {
            logDebug(log, L"Left button down in tab control at %d,%d", event->position().toPoint().x(),
                event->position().toPoint().y());
            // Kept in global coordinates, like the points it is compared with in mouseMoveEvent.
            m_pressAt = event->globalPosition().toPoint();
            m_pressed = true;
        }
        // The base class still gets the press and selects the tab under the cursor; the drop
        // relies on this, as it moves the selected page.
        QTabBar::mousePressEvent(event);
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        const QPoint at = event->globalPosition().toPoint();
        // The distance is the sum of both axes: with a start distance of 10, moving 6 across and 4
        // down begins the drag, 5 and 4 does not.
        if (m_pressed && !m_dragging && (at - m_pressAt).manhattanLength() >= QApplication::startDragDistance()) {
            logDebug(log, L"Beginning tab drag operation");
            m_dragging = true;
            m_band = std::make_unique<QRubberBand>(QRubberBand::Rectangle);
        }
        if (m_dragging) {
            // The band has no parent, so its geometry is in screen coordinates, with the cursor at
            // its top-left corner.
            const QSize size = m_view.currentWidget() ? m_view.currentWidget()->size() : QSize(100, 100);
            m_band->setGeometry(QRect(at, size));
            m_band->show();
            return;
        }
        QTabBar::mouseMoveEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        const bool dragging = m_dragging;
        // The state is reset and the band removed before the drop, so that the band is gone when
        // the widget under the cursor is looked up, and a loss of the mouse grab during the drop
        // no longer counts as an aborted drag.
        m_pressed = m_dragging = false;
        m_band.reset();
        if (!dragging) {
            if (event->button() == Qt::LeftButton)
                logDebug(log, L"Mouse down but not dragged");
            QTabBar::mouseReleaseEvent(event);
            return;
        }
        logDebug(log, L"Dropping tab");
        m_view.dropSelectedPage(event->globalPosition().toPoint());
    }
    bool event(QEvent* event) override
    {
        // Losing the grab in mid-drag ends it without a drop; the release that may follow is then
        // handled as an ordinary one.
        if (event->type() == QEvent::UngrabMouse && m_dragging) {
            logDebug(log, L"Capture changed: aborting drag");
            m_pressed = m_dragging = false;
            m_band.reset();
        }
        return QTabBar::event(event);
    }

private:
    CTabView& m_view;
    QPoint m_pressAt;
    bool m_pressed = false;
    bool m_dragging = false;
    std::unique_ptr<QRubberBand> m_band;
};

CTabView::CTabView(QWidget* parent)
    : QTabWidget(parent)
{
    // QTabWidget wants its tab bar replaced before any page is added, and takes ownership of the
    // new one.
    setTabBar(new DragTabBar(*this));
    setDocumentMode(true);
    connect(this, &QTabWidget::currentChanged, this, &CTabView::onCurrentChanged);
}

CTabView::~CTabView() = default;

std::wstring CTabView::viewClass(const QWidget* view)
{
    return view ? view->property(VIEW_CLASS_PROPERTY).toString().toStdWString() : std::wstring();
}

int CTabView::addPage(const QString& title, QWidget* view, const std::wstring& className, int position)
{
    if (!view)
        return -1;
    // Set before the insertion, because inserting the first page selects it at once, and
    // onCurrentChanged and the receivers of pageActivated may already read the class name.
    view->setProperty(VIEW_CLASS_PROPERTY, QString::fromStdWString(className));
    return insertTab(position < 0 ? count() : position, view, title);
}

bool CTabView::removePage(int index, bool destroy)
{
    QWidget* view = widget(index);
    if (!view)
        return false;
    const int before = count();
    // Of three pages, removing a selected page 0 selects 1, which then becomes 0; removing a
    // selected page 2 selects 1. A single page has no neighbour to switch to.
    if (before > 1 && index == currentIndex())
        setCurrentIndex(index == before - 1 ? index - 1 : index + 1);
    // removeTab takes the page out but does not delete the view, so its fate is settled explicitly
    // below.
    removeTab(index);
    if (destroy)
        delete view;
    else
        view->setParent(nullptr);
    logDebug(log, L"Tabs decreased from %d to %d", before, count());
    return true;
}

bool CTabView::activatePage(int index)
{
    if (!widget(index))
        return false;
    setCurrentIndex(index);
    return true;
}

bool CTabView::activatePage(const std::wstring& className)
{
    QWidget* view = findPage(className);
    return view && activatePage(indexOf(view));
}

QWidget* CTabView::findPage(const std::wstring& className) const
{
    for (int i = 0; i < count(); ++i) {
        if (viewClass(widget(i)) == className)
            return widget(i);
    }
    return nullptr;
}

std::optional<QString> CTabView::getPageTitle(int index) const
{
    if (!widget(index))
        return std::nullopt;
    return tabText(index).left(1024);
}

bool CTabView::setPageTitle(int index, const QString& title)
{
    if (!widget(index))
        return false;
    setTabText(index, title);
    return true;
}

std::vector<SavedPage> CTabView::savePages() const
{
    std::vector<SavedPage> pages;
    for (int i = 0; i < count(); ++i) {
        QWidget* view = widget(i);
        SavedPage page { viewClass(view), tabText(i).toStdWString() };
        if (page.className == PLUGIN_VIEW_CLASS) {
            // The plug-in interface is a separate base of the view, hence the dynamic_cast; a view
            // without it is saved under its tab text.
            if (const auto* plugin = dynamic_cast<const IPluginView*>(view))
                page.title = plugin->getPluginName();
        }
        pages.push_back(std::move(page));
    }
    return pages;
}

void CTabView::onCurrentChanged(int index)
{
    for (int i = 0; i < count(); ++i) {
        if (i != index)
            logDebug(log, L"Hiding view %s", viewClass(widget(i)));
    }
    // The index is -1 once the last page has gone; there is no view then and nothing is emitted.
    if (QWidget* view = widget(index)) {
        logDebug(log, L"Showing view %s", viewClass(view));
        emit pageActivated(view);
    }
}

CTabView::DropTarget CTabView::dropTargetAt(const QPoint& globalPos) const
{
    // The outermost tab view among the widget under the cursor and its parents.
    CTabView* found = nullptr;
    for (QWidget* w = QApplication::widgetAt(globalPos); w; w = w->parentWidget()) {
        // Goes on up to the top instead of stopping at the first hit, so for nested tab views the
        // outer one overwrites the inner.
        if (auto* view = qobject_cast<CTabView*>(w))
            found = view;
    }
    if (found) {
        const QPoint onBar = found->tabBar()->mapFromGlobal(globalPos);
        // tabAt answers -1 for a point beside the tabs, which movePage takes as the end.
        return { DropKind::MoveTo, found, found->tabBar()->tabAt(onBar) };
    }
    if (rect().contains(mapFromGlobal(globalPos)))
        return { DropKind::OwnWindow };
    return { DropKind::Extract };
}

void CTabView::dropSelectedPage(const QPoint& globalPos)
{
    const int index = currentIndex();
    if (index < 0)
        return;
    const DropTarget target = dropTargetAt(globalPos);
    switch (target.kind) {
    case DropKind::MoveTo:
        logDebug(log, L"Tab dragged to different tab control");
        movePage(index, *target.target, target.index);
        break;
    case DropKind::OwnWindow:
        logDebug(log, L"Tab dragged to it's own window: leaving unchanged");
        break;
    case DropKind::Extract:
        logDebug(log, L"Tab dragged outside tab control:  extracting as control bar");
        // The page stays in this view here; taking it out is left to the receiver of the signal.
        emit extractRequested(this, index, globalPos);
        break;
    }
}

bool CTabView::movePage(int index, CTabView& target, int targetIndex)
{
    QWidget* view = widget(index);
    if (!view)
        return false;
    // Read before the removal, after which the index stands for another page or none.
    const QString title = tabText(index);
    const std::wstring className = viewClass(view);
    if (&target == this) {
        // The end is count() - 1 here, not count(), as the page is already in the strip: with 4
        // pages that is 3.
        tabBar()->moveTab(index, targetIndex < 0 ? count() - 1 : targetIndex);
        setCurrentWidget(view);
        return true;
    }
    removePage(index, false);
    const int at = target.addPage(title, view, className, targetIndex);
    // Inserting selects only the first page of a tab view, so the moved page is selected
    // explicitly. It also has to be shown, because losing its parent in removePage hid it.
    target.setCurrentIndex(at);
    view->show();
    if (count() == 0)
        emit emptied(this);
    return true;
}

} // namespace ostrel
