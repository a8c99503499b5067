/*
 * Keeps the dock bars of a main window in a map from id to bar and drives them through that map.
 * createBar enters a bar, connects its tab view's signals back to this object and docks it;
 * addView fills it through the factory. When a tab view runs empty, onEmptied finds its bar and
 * removeBar takes it out of the map, with the widget deleted later. Hiding records heights in
 * m_hiddenBarSizes, which the next showing reads and clears. Loading rebuilds bars and pages first
 * and restores the dock geometry last.
 */
#include "ui/toolkit/ViewControlBars.h"
#include "base/Logging.h"
#include "platform/settings/Settings.h"
#include "ui/toolkit/CTabView.h"
#include "ui/toolkit/CViewControlBar.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QMainWindow>

namespace ostrel {

log4cpp::Category& ViewControlBars::log = logCategory("CViewControlBar");

namespace {

constexpr std::wstring_view RESTORED_BAR_TITLE = L"Ostrel Toolbar";
constexpr std::wstring_view EXTRACTED_BAR_TITLE = L"Ostrel View";

} // namespace

ViewControlBars::ViewControlBars(QMainWindow& frame, ViewFactory factory)
    : QObject(&frame)
    , m_frame(frame)
    , m_factory(std::move(factory))
{
}

ViewControlBars::~ViewControlBars() = default;

CViewControlBar* ViewControlBars::createBar(unsigned id, const QString& title, Qt::DockWidgetArea area)
{
    if (id == 0)
        id = nextControlBarId();
    // nextControlBarId() may itself give 0, so this test covers both "no id free" and an id that
    // is already in m_bars.
    if (id == 0 || m_bars.count(id))
        return nullptr;
    auto* bar = new CViewControlBar(id, title, &m_frame);
    m_bars[id] = bar;
    wire(*bar);
    // An area other than the right one becomes the left one, so a request for top or bottom also
    // docks left.
    m_frame.addDockWidget(area == Qt::RightDockWidgetArea ? Qt::RightDockWidgetArea : Qt::LeftDockWidgetArea, bar);
    return bar;
}

QWidget* ViewControlBars::addView(CViewControlBar& bar, const std::wstring& className, const QString& title)
{
    QWidget* view = m_factory ? m_factory(className) : nullptr;
    if (!view) {
        logError(log, L"Unable to recreate view %s - view class does not exist or is incorrect type", className);
        return nullptr;
    }
    // loadLayout passes the saved page title as `title`, so a restored plug-in view gets its name
    // back here, before it enters the tab view.
    if (className == PLUGIN_VIEW_CLASS) {
        if (auto* plugin = dynamic_cast<IPluginView*>(view))
            plugin->setPluginName(title.toStdWString());
    }
    bar.getTabView().addPage(title, view, className);
    return view;
}

// createBar calls this once per bar. A second call would connect the handlers again, and one
// request would then run extractPage twice.
void ViewControlBars::wire(CViewControlBar& bar)
{
    CTabView& tabs = bar.getTabView();
    connect(&tabs, &CTabView::extractRequested, this,
        [this](CTabView* from, int index, const QPoint& at) { extractPage(*from, index, at); });
    connect(&tabs, &CTabView::emptied, this, &ViewControlBars::onEmptied);
    connect(&tabs, &CTabView::pageActivated, this, &ViewControlBars::viewActivated);
}

void ViewControlBars::onEmptied(CTabView* view)
{
    for (const auto& [id, bar] : m_bars) {
        if (&bar->getTabView() == view) {
            // removeBar erases the map node that `id` and `bar` refer to, so the loop must end
            // here; the id itself is passed by value.
            removeBar(id);
            return;
        }
    }
}

void ViewControlBars::removeBar(unsigned id)
{
    const auto it = m_bars.find(id);
    if (it == m_bars.end())
        return;
    CViewControlBar* bar = it->second;
    // Both maps forget the bar before the widget is touched: a handler run during hide() or
    // removeDockWidget() no longer finds it, and a later bar with the same id does not inherit its
    // height.
    m_bars.erase(it);
    m_hiddenBarSizes.erase(id);
    bar->hide();
    m_frame.removeDockWidget(bar);
    // The bar may be removed from inside its own tab view's drop handling.
    bar->deleteLater();
}

void ViewControlBars::destroyBars()
{
    // begin() is read afresh on each pass because removeBar erases the entry just used.
    while (!m_bars.empty())
        removeBar(m_bars.begin()->first);
}

CViewControlBar* ViewControlBars::getBar(unsigned id) const
{
    const auto it = m_bars.find(id);
    return it == m_bars.end() ? nullptr : it->second;
}

std::vector<unsigned> ViewControlBars::getIds() const
{
    std::vector<unsigned> ids;
    for (const auto& entry : m_bars)
        ids.push_back(entry.first);
    return ids;
}

unsigned ViewControlBars::nextControlBarId() const
{
    std::set<unsigned> used;
    for (const auto& entry : m_bars)
        used.insert(entry.first);
    return ControlBarLayout::nextControlBarId(used, log);
}

// The map's key order gives ascending ids. The result is a copy, so a caller's loop survives a bar
// leaving m_bars meanwhile, and the pointer stays valid until the deferred deletion runs.
std::vector<CViewControlBar*> ViewControlBars::barsInOrder() const
{
    std::vector<CViewControlBar*> bars;
    for (const auto& entry : m_bars)
        bars.push_back(entry.second);
    return bars;
}

QWidget* ViewControlBars::findView(const std::wstring& className) const
{
    CViewControlBar* bar = findBar(className);
    return bar ? bar->getTabView().findPage(className) : nullptr;
}

CViewControlBar* ViewControlBars::findBar(const std::wstring& className) const
{
    for (CViewControlBar* bar : barsInOrder()) {
        if (bar->getTabView().findPage(className))
            return bar;
    }
    return nullptr;
}

QWidget* ViewControlBars::findPluginView(const std::wstring& name) const
{
    for (CViewControlBar* bar : barsInOrder()) {
        CTabView& tabs = bar->getTabView();
        for (int i = 0; i < tabs.getPageCount(); ++i) {
            // The cast gives null for pages that are not plug-in views; the class name plays no
            // part here.
            const auto* plugin = dynamic_cast<const IPluginView*>(tabs.getPage(i));
            if (plugin && plugin->getPluginName() == name)
                return tabs.getPage(i);
        }
    }
    return nullptr;
}

bool ViewControlBars::showTab(const std::wstring& className, bool toggle)
{
    CViewControlBar* bar = findBar(className);
    if (!bar)
        return false;
    CTabView& tabs = bar->getTabView();
    QWidget* view = tabs.findPage(className);
    const int index = tabs.getPageIndex(view);
    // Read before activatePage: read afterwards, it would also be true for a page just brought to
    // the front, and toggle would hide the bar at once.
    const bool wasActive = tabs.getActivePage() == index;
    if (!wasActive)
        tabs.activatePage(index);
    // A hidden bar is shown whatever `toggle` says. With toggle, repeated calls for the active
    // page therefore alternate: visible to hidden, then hidden to visible with the focus in the
    // page.
    if (bar->isHidden()) {
        bar->show();
    } else if (wasActive && toggle) {
        bar->hide();
        return true;
    }
    view->setFocus();
    return true;
}

void ViewControlBars::showToolbars(Visibility visibility, Force force)
{
    if (visibility == Visibility::Hide) {
        m_hiddenBarSizes.clear();
        for (CViewControlBar* bar : barsInOrder()) {
            // A bar that is already hidden gets no entry, which is how Show tells it apart. With
            // bars 1, 2 and 3 and bar 2 hidden, only 1 and 3 are stored.
            if (bar->isHidden())
                continue;
            logDebug(log, L"temp storing height of bar %d as %d", bar->getId(), bar->height());
            m_hiddenBarSizes[bar->getId()] = bar->height();
            bar->hide();
        }
        return;
    }
    QList<QDockWidget*> shown;
    QList<int> heights;
    for (CViewControlBar* bar : barsInOrder()) {
        const auto stored = m_hiddenBarSizes.find(bar->getId());
        // Continuing that example, bar 2 is skipped unless forced; when forced it is shown, but
        // without a stored height. An empty map filters nothing, so Show then brings up each bar.
        if (!m_hiddenBarSizes.empty() && stored == m_hiddenBarSizes.end() && force == Force::No)
            continue;
        logDebug(log, L"restoring bar %d", bar->getId());
        bar->show();
        if (stored != m_hiddenBarSizes.end() && stored->second > 0) {
            shown.append(bar);
            heights.append(stored->second);
        }
    }
    // The heights serve one Show; old entries would otherwise filter a later one. The resize comes
    // after the loop so that the docks are visible and get their heights in one call.
    m_hiddenBarSizes.clear();
    if (!shown.isEmpty())
        m_frame.resizeDocks(shown, heights, Qt::Vertical);
}

void ViewControlBars::shareColumn(Qt::DockWidgetArea area)
{
    std::vector<CViewControlBar*> column;
    int height = 0;
    for (CViewControlBar* bar : barsInOrder()) {
        // Hidden, floating and other-side bars take no space in this column. The total comes from
        // the current heights, so bars of 200 and 400 pixels have 600 to share.
        if (bar->isHidden() || bar->isFloating() || m_frame.dockWidgetArea(bar) != area)
            continue;
        column.push_back(bar);
        height += bar->height();
    }
    if (column.empty())
        return;
    QList<QDockWidget*> docks;
    QList<int> heights;
    for (CViewControlBar* bar : column) {
        // The calculation for one bar needs the wishes of the others, so its own preferred height
        // is left out of this list and passed separately.
        std::vector<int> others;
        for (CViewControlBar* other : column) {
            if (other != bar)
                others.push_back(other->getPreferredHeight());
        }
        docks.append(bar);
        heights.append(ControlBarLayout::calcApportionedHeight(
            bar->getPreferredHeight(), height, static_cast<int>(column.size()), others));
    }
    m_frame.resizeDocks(docks, heights, Qt::Vertical);
}

CViewControlBar* ViewControlBars::extractPage(CTabView& from, int index, const QPoint& globalPos)
{
    QWidget* view = from.getPage(index);
    if (!view)
        return nullptr;
    // Both x values are in global coordinates. With the window's centre at 960, a point at 961
    // docks right and one at 960 docks left.
    const int centre = m_frame.mapToGlobal(m_frame.rect().center()).x();
    const Qt::DockWidgetArea area = globalPos.x() > centre ? Qt::RightDockWidgetArea : Qt::LeftDockWidgetArea;
    // The new bar is made before the page is touched, so a failure leaves the page where it was.
    CViewControlBar* bar = createBar(0, QString::fromStdWString(std::wstring(EXTRACTED_BAR_TITLE)), area);
    if (!bar) {
        logError(log, L"Failed to create new view window %s.%s", EXTRACTED_BAR_TITLE, EXTRACTED_BAR_TITLE);
        return nullptr;
    }
    // The title is looked up by index, which stops being valid for this page once removePage has
    // run.
    const QString title = from.tabText(index);
    const std::wstring className = CTabView::viewClass(view);
    from.removePage(index, false);
    bar->getTabView().addPage(title, view, className);
    view->show();
    bar->show();
    // If the old bar was already removed through the emptied signal, onEmptied finds no match in
    // m_bars and does nothing; `from` still exists then because the deletion is deferred.
    if (from.getPageCount() == 0)
        onEmptied(&from);
    return bar;
}

std::vector<SavedBar> ViewControlBars::savedBars() const
{
    std::vector<SavedBar> bars;
    for (CViewControlBar* bar : barsInOrder())
        bars.push_back({ bar->getId(), bar->getTabView().savePages() });
    return bars;
}

void ViewControlBars::saveLayout(settings::Settings& settings) const
{
    settings.setString(settings::SECTION_SETTINGS, KEY_BARS, ControlBarLayout::formatBars(savedBars()));
    // The state is binary; Base64 makes it plain ASCII, which passes through the wide-string
    // setting unchanged.
    const QByteArray state = m_frame.saveState(STATE_VERSION).toBase64();
    settings.setString(settings::SECTION_MAIN_WINDOW, KEY_STATE, QString::fromLatin1(state).toStdWString());
}

// Call this while no bar exists: bars already present would occupy saved ids and count as restored
// in the check for an empty map.
bool ViewControlBars::loadLayout(const settings::Settings& settings)
{
    const std::wstring text = settings.getString(settings::SECTION_SETTINGS, KEY_BARS);
    if (text.empty()) {
        logInfo(log, L"No saved tool bar config found");
        return false;
    }
    logInfo(log, L"Found toolbar config: %s", text);
    for (const SavedBar& saved : ControlBarLayout::parseBars(text, log)) {
        // Area and title are starting values; restoreState later sets the positions. One bar that
        // cannot be created does not stop the rest.
        CViewControlBar* bar
            = createBar(saved.id, QString::fromStdWString(std::wstring(RESTORED_BAR_TITLE)), Qt::LeftDockWidgetArea);
        if (!bar) {
            logError(log, L"Failed to create view control bar %d", saved.id);
            continue;
        }
        for (const SavedPage& page : saved.pages)
            addView(*bar, page.className, QString::fromStdWString(page.title));
        // addView may have failed for each page, for example when the factory no longer knows
        // their classes; such a bar is dropped.
        if (bar->getTabView().getPageCount() == 0)
            removeBar(saved.id);
    }
    if (m_bars.empty()) {
        logError(log, L"Saved tool bar config holds no usable bar: using the default layout");
        return false;
    }
    const QByteArray state = QByteArray::fromBase64(
        QString::fromStdWString(settings.getString(settings::SECTION_MAIN_WINDOW, KEY_STATE)).toLatin1());
    // restoreState arranges docks that already exist, hence its place after the loop. It refuses a
    // state saved under another STATE_VERSION, and the bars just built are then removed again.
    if (state.isEmpty() || !m_frame.restoreState(state, STATE_VERSION)) {
        logError(log, L"Saved bar positions cannot be restored: using the default layout");
        destroyBars();
        return false;
    }
    return true;
}

} // namespace ostrel
