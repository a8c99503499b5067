/*
 * Shows the page's elements as a tree, one frame at a time, and lets the tester highlight, inspect
 * and act on them. A page-change hint only marks the tree stale; the rebuild follows from the
 * event loop once the view is visible and the gate open. Commands find an item's element through
 * the state's node map, whose entries must go when their items go. m_building silences the
 * selection handler while items come and go. At most one element is recorded as highlighted, and
 * its old border is put back before another is marked.
 */
#include "ui/dom/DomFormView.h"
#include "ui/dom/DomFormViewState.h"

#include "app/shell/DocumentHints.h"
#include "app/shell/DomPageReader.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "core/browser/Browser.h"
#include "platform/settings/Settings.h"
#include "core/browser/PageCapability.h"
#include "core/browser/JavascriptReference.h"
#include "core/model/MessagePresenter.h"
#include "core/model/MiscUtils.h"
#include "ui/dom/DomConsole.h"
#include "ui/dom/ElementInfoPopup.h"
#include "ui/dom/ElementSelectionDlg.h"
#include "ui/dom/PagePointerWatch.h"
#include "ui/dom/StyleDlg.h"
#include "ui/toolkit/CScintillaWnd.h"
#include "ui/toolkit/ExceptionGuard.h"
#include "ui/toolkit/QtText.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QShortcut>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <iterator>
#include <map>
#include <optional>

namespace ostrel {

log4cpp::Category& CDomFormView::log = logCategory("CDomFormView");

namespace {

// How long a rebuild waits for a browser call under way to end before it tries again.
constexpr int GATE_RETRY_MS = 100;
constexpr int EVENT_COMMAND = 0;

// One checkbox above the tree: its caption, the setting that remembers it and the tags it lets
// into the filter.
struct TagGroup {
    const wchar_t* title;
    const wchar_t* setting;
    std::vector<std::wstring> tags;
};

const std::array<TagGroup, CDomFormView::TOGGLE_COUNT>& tagGroups()
{
    // The order is shared with m_toggles, which the constructor fills by walking this array;
    // loading, saving and applying pair the two by index.
    static const std::array<TagGroup, CDomFormView::TOGGLE_COUNT> groups { {
        { L"Divs", L"DOMShowDivs", { L"DIV", L"SPAN" } },
        { L"Forms", L"DOMShowForms", { L"FORM", L"INPUT", L"SELECT", L"OPTION", L"TEXTAREA" } },
        { L"Links", L"DOMShowLinks", { L"A" } },
        { L"Tables", L"DOMShowTables", { L"TABLE", L"TR", L"TD", L"TH" } },
        { L"Images", L"DOMShowImages", { L"IMG" } },
    } };
    return groups;
}

} // namespace

CDomFormView::CDomFormView(settings::Settings& settings, BrowserSource browser, CallGate gate, QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_browser(std::move(browser))
    , m_gate(std::move(gate))
    , m_state(std::make_unique<State>())
{
    auto* layout = new QVBoxLayout(this);
    auto* controls = new QHBoxLayout;
    controls->addWidget(new QLabel(tr("Frame"), this));
    m_frames = new QComboBox(this);
    m_frames->setObjectName(QStringLiteral("FrameBox"));
    m_frames->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    controls->addWidget(m_frames);
    controls->addStretch(1);
    for (const TagGroup& group : tagGroups()) {
        auto* box = new QCheckBox(QString::fromWCharArray(group.title), this);
        m_toggles.push_back(box);
        controls->addWidget(box);
        // clicked comes from the user, not from setChecked, so loading the saved ticks does not
        // set off a rebuild.
        connect(box, &QCheckBox::clicked, this,
            [this] { runGuarded(log, EVENT_COMMAND, [this] { applyFilterToggles(); }); });
    }
    layout->addLayout(controls);
    // The console on the left, as wide as the tester last made it; the tree and the readout right.
    auto* split = new QSplitter(Qt::Horizontal, this);
    // Added first, so the console is entry 0 of the splitter's sizes, the one saved and loaded
    // below.
    split->addWidget(buildConsole(split));
    auto* right = new QWidget(split);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    m_tree = new QTreeWidget(right);
    m_tree->setObjectName(QStringLiteral("DomTree"));
    m_tree->setHeaderHidden(true);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    rightLayout->addWidget(m_tree, 1);
    auto* readout = new QHBoxLayout;
    m_swatch = new QLabel(right);
    m_swatch->setObjectName(QStringLiteral("ColourSwatch"));
    m_swatch->setFixedSize(16, 16);
    m_swatch->setAutoFillBackground(true);
    m_status = new QLineEdit(right);
    m_status->setObjectName(QStringLiteral("PointerStatus"));
    m_status->setReadOnly(true);
    readout->addWidget(m_swatch);
    readout->addWidget(m_status, 1);
    rightLayout->addLayout(readout);
    split->addWidget(right);
    layout->addWidget(split, 1);
    // With nothing saved the width is -1 and the splitter keeps its own division. A saved 0, a
    // console dragged shut, still gives the right side a size of 1, so the two are not both 0.
    const int width = m_settings.getInt(settings::SECTION_SETTINGS, SCRIPT_WINDOW_WIDTH, -1);
    if (width >= 0)
        split->setSizes({ width, std::max(width, 1) });
    connect(split, &QSplitter::splitterMoved, this,
        [this, split] { m_settings.setInt(settings::SECTION_SETTINGS, SCRIPT_WINDOW_WIDTH, split->sizes().value(0)); });
    m_popup = new ElementInfoPopup(this);
    // The page widget arrives later through setPageWidget, so the watch looks it up through a
    // callback that yields null until then.
    m_watch = new PagePointerWatch([this] { return m_pageWidget ? m_pageWidget() : nullptr; }, this);
    connect(m_watch, &PagePointerWatch::picked, this,
        [this](QPoint at) { runGuarded(log, EVENT_COMMAND, [this, at] { pickAt(at); }); });
    connect(m_watch, &PagePointerWatch::sampled, this, &CDomFormView::onSampled);
    connect(m_tree, &QTreeWidget::currentItemChanged, this,
        [this] { runGuarded(log, EVENT_COMMAND, [this] { onSelectionChanged(); }); });
    connect(m_tree, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& at) { showMenu(at); });
    // activated is sent for the user's choice but not for setCurrentIndex, which is why the
    // shortcuts below and rebuild call selectFrame themselves.
    connect(m_frames, &QComboBox::activated, this,
        [this](int index) { runGuarded(log, EVENT_COMMAND, [this, index] { selectFrame(index); }); });
    // Ctrl+Page Up and Ctrl+Page Down anywhere in the pane: the frame before or after the one
    // shown, when there is one.
    for (const auto& [key, by] : { std::pair(Qt::Key_PageUp, -1), std::pair(Qt::Key_PageDown, 1) }) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | key), this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        // by is copied into the lambda, since the loop's variable is gone by the time a key is
        // pressed.
        connect(shortcut, &QShortcut::activated, this, [this, by = by] {
            runGuarded(log, EVENT_COMMAND, [this, by] {
                const int next = m_frames->currentIndex() + by;
                if (next < 0 || next >= m_frames->count())
                    return;
                m_frames->setCurrentIndex(next);
                selectFrame(next);
            });
        });
    }
    loadToggles();
}

// The highlight comes off the page as the view is hidden (with its pane or its window).
CDomFormView::~CDomFormView()
{
    // Before the members the watch calls back into go.
    m_watch->stop();
}

std::unique_ptr<DomPageReader> CDomFormView::reader() const
{
    // Looked up for each command instead of being kept, so a changed browser is noticed. Callers
    // must expect null when there is none.
    Browser* browser = m_browser ? m_browser() : nullptr;
    return browser ? std::make_unique<DomPageReader>(*browser) : nullptr;
}

void CDomFormView::onViewHint(long hint)
{
    if (hint == hints::APPLICATION_DEACTIVATED)
        m_popup->hide();
    if (hint != hints::PAGE_CHANGED)
        return;
    // Set even while the view is hidden: showEvent finds it and schedules the rebuild then.
    m_stale = true;
    if (isVisible())
        scheduleRebuild();
}

void CDomFormView::scheduleRebuild()
{
    // Several hints before the timer fires end in a single rebuild.
    if (m_rebuildScheduled)
        return;
    m_rebuildScheduled = true;
    // Not inside the update's own call chain: the engine or the view may be inside a page call.
    QTimer::singleShot(0, this, [this] {
        // Lowered before the work starts, so a hint that arrives during the rebuild can schedule
        // another.
        m_rebuildScheduled = false;
        // Checked again because the view may have been hidden, or already rebuilt by a checkbox,
        // since the timer was set.
        if (!m_stale || !isVisible())
            return;
        if (m_gate && !m_gate()) {
            // The flag stays up during the wait, so further hints do not start a second chain of
            // timers. Afterwards scheduleRebuild begins again with all its checks.
            m_rebuildScheduled = true;
            QTimer::singleShot(GATE_RETRY_MS, this, [this] {
                m_rebuildScheduled = false;
                scheduleRebuild();
            });
            return;
        }
        runGuarded(log, EVENT_COMMAND, [this] { rebuild(); });
    });
}

void CDomFormView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_watch->start();
    if (m_stale)
        scheduleRebuild();
}

void CDomFormView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Pointer watching runs only between showEvent and here.
    m_watch->stop();
    m_popup->hide();
    // A hidden inspector leaves no highlight on the page.
    try {
        // Caught here because an exception must not leave a Qt event handler; a page that can no
        // longer be reached is only logged.
        restoreHighlight();
    } catch (const GenericException& error) {
        logDebug(log, L"Border not restored: %s", error.getMessage());
    }
}

void CDomFormView::clearTree()
{
    // Clearing the widget can change the current item, which onSelectionChanged must ignore. The
    // flag is down again on return, so a caller about to fill the tree raises it after this call,
    // not before.
    m_building = true;
    // The keys are pointers to the items deleted on the next line.
    m_state->nodes.clear();
    m_tree->clear();
    m_building = false;
}

void CDomFormView::rebuild()
{
    logDebug(log, L"Updating DOM View");
    // Lowered at the start, so a hint during the rebuild marks the tree stale again. A failed read
    // is therefore not repeated by itself; the placeholder stays until something asks for a new
    // rebuild.
    m_stale = false;
    // The page was replaced or changed: the highlighted element is forgotten with it.
    m_state->highlighted.reset();
    m_state->popupPlace.reset();
    clearTree();
    m_frames->clear();
    m_console->editor().setBrowser(m_browser ? m_browser() : nullptr);
    // Completion returns to the top window until selectFrame names another frame.
    m_console->editor().setCompletionFrame({});
    m_state->frameInfos.clear();
    auto* root = new QTreeWidgetItem(m_tree, { toQString(TOP_FRAME) });
    try {
        const std::unique_ptr<DomPageReader> page = reader();
        const FrameTree frames = page ? page->frames() : FrameTree {};
        // Having no browser and having no frames both take the same way out as a failed read.
        if (frames.empty())
            throw GenericException(L"the browser has no page");
        // Entry 0 of the box and of frameInfos is the top window. selectFrame and the console's
        // target use the box's index to look into frameInfos, so the two must stay in step.
        m_frames->addItem(toQString(TOP_WINDOW));
        m_state->frameInfos.push_back(frames.front());
        m_building = true;
        // Only this call passes the frame box. Refilling a frame or a single node passes null,
        // which leaves the list of frames as it is.
        m_state->populate(*root, page->read(frames.front(), m_state->filter), m_frames);
        m_building = false;
        root->setExpanded(true);
    } catch (const GenericException& error) {
        // The exception skipped the reset above, and a flag left up would make the tree ignore
        // later selections.
        m_building = false;
        logError(log, UNABLE_TO_POPULATE, error.getMessage());
        // Removes a half-filled tree together with its root, leaving just the placeholder, which
        // the tree owns.
        clearTree();
        new QTreeWidgetItem(m_tree, { toQString(NOT_AVAILABLE) });
        return;
    }
    // Empty stands for the top window, which is already shown, and for a frame without a name,
    // which cannot be found again. If no frame matches below, the name is kept, so a later page
    // that has the frame gets it chosen again.
    if (m_state->selectedFrameName.empty())
        return;
    // A chosen frame stays chosen while the page still has a frame of that name.
    for (std::size_t i = 1; i < m_state->frameInfos.size(); ++i) {
        if (m_state->frameInfos[i].name == m_state->selectedFrameName) {
            m_frames->setCurrentIndex(static_cast<int>(i));
            selectFrame(static_cast<int>(i));
            return;
        }
    }
}

void CDomFormView::selectFrame(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_state->frameInfos.size())
        return;
    // Done before the items go, because clearTree keeps the selection handler from doing it.
    restoreHighlight();
    const FrameInfo frame = m_state->frameInfos[static_cast<std::size_t>(index)];
    m_state->selectedFrameName = frame.name;
    m_console->editor().setCompletionFrame(index == 0 ? std::wstring() : frame.name);
    const std::unique_ptr<DomPageReader> page = reader();
    // Without a browser the old tree stays, but the name is already remembered for the next
    // rebuild.
    if (!page)
        return;
    clearTree();
    const std::wstring title = index == 0 ? std::wstring(TOP_FRAME)
                                          : (frame.name.empty() ? std::wstring(L"IFRAME") : L"IFRAME - " + frame.name);
    auto* root = new QTreeWidgetItem(m_tree, { QString::fromStdWString(title) });
    m_building = true;
    m_state->populate(*root, page->read(frame, m_state->filter), nullptr);
    m_building = false;
    root->setExpanded(true);
}

const std::set<std::wstring>& CDomFormView::filter() const { return m_state->filter; }

const DomPlace* CDomFormView::placeOf(const QTreeWidgetItem& item) const
{
    // An item without an element, such as the placeholder, gives null. The pointer leads into the
    // node map and dies with its entry, so code that opens a dialog or refills the tree copies the
    // place first.
    const auto found = m_state->nodes.find(&item);
    return found == m_state->nodes.end() ? nullptr : &found->second.place;
}

void CDomFormView::restoreHighlight()
{
    if (!m_state->highlighted)
        return;
    const DomPlace place = *m_state->highlighted;
    // Forgotten before the page is called: if the call throws, later selections do not try the
    // same element again.
    m_state->highlighted.reset();
    if (const std::unique_ptr<DomPageReader> page = reader())
        page->restoreBorder(place, m_state->savedBorder);
}

void CDomFormView::onSelectionChanged()
{
    // Changes of the current item made by filling or clearing are not the tester's.
    if (m_building)
        return;
    // The previous border goes back even when the new item has no element.
    restoreHighlight();
    QTreeWidgetItem* item = m_tree->currentItem();
    const DomPlace* place = item ? placeOf(*item) : nullptr;
    const std::unique_ptr<DomPageReader> page = reader();
    if (!place || !page)
        return;
    // The popup describes the element as the page has it: read before the highlight's border
    // makes its box larger (and may move it on its line).
    showElementPopup(*place);
    try {
        // Remembered only when the page returned the former border, since there would otherwise be
        // nothing to put back. A failure is logged and the selection stands.
        if (std::optional<DomBorder> old = page->highlight(*place)) {
            m_state->savedBorder = std::move(*old);
            m_state->highlighted = *place;
        }
    } catch (const GenericException& error) {
        logWarn(log, L"Failed to highlight element: %s", error.getMessage());
    }
}

void CDomFormView::showMenu(const QPoint& at)
{
    QTreeWidgetItem* item = m_tree->itemAt(at);
    if (!item || !placeOf(*item))
        return;
    // Making the item current runs onSelectionChanged when it was not current before, so the popup
    // and the highlight follow a right click as well.
    m_tree->setCurrentItem(item);
    const bool form = isForm(*item);
    QMenu menu(this);
    QMenu* add = menu.addMenu(toQString(ADD_TO_SCRIPT));
    QAction* formPopulator = form ? add->addAction(toQString(FORM_POPULATOR)) : nullptr;
    QAction* navigation = add->addAction(toQString(NAVIGATION));
    QAction* source = menu.addAction(toQString(VIEW_SOURCE));
    QAction* elements = menu.addAction(toQString(CHOOSE_ELEMENTS));
    QAction* reference = menu.addAction(toQString(GENERATE_REFERENCE));
    QAction* styles = menu.addAction(toQString(CSS_PROPERTIES));
    QAction* addForm = form ? menu.addMenu(toQString(FORM))->addAction(toQString(ADD_FORM_POPULATOR)) : nullptr;
    QAction* chosen = menu.exec(m_tree->viewport()->mapToGlobal(at));
    // Must come before the comparisons: the two form actions are null for an element that is no
    // form, and a dismissed menu would match them.
    if (!chosen)
        return;
    runGuarded(log, EVENT_COMMAND, [&] {
        if (chosen == navigation)
            addNavigation(*item);
        else if (chosen == formPopulator || chosen == addForm)
            addFormPopulator(*item);
        else if (chosen == source)
            viewSource(*item);
        else if (chosen == reference)
            generateReference(*item);
        else if (chosen == styles)
            showStyles(*item);
        else if (chosen == elements)
            chooseElements(*item);
    });
}

void CDomFormView::showStyles(QTreeWidgetItem& item)
{
    const DomPlace* found = placeOf(item);
    const std::unique_ptr<DomPageReader> page = reader();
    if (!found || !page)
        return;
    // Copies, because the dialog runs its own event loop, in which a rebuild may empty the node
    // map. The reader and the place the callbacks use do not depend on it.
    const DomPlace place = *found;
    const DomPageReader reading = *page;
    CStyleDlg dialog([&](const std::vector<std::wstring>& names) { return reading.computedStyles(place, names); },
        [reading, place](const std::wstring& name, const std::wstring& value) {
            if (!reading.setInlineStyle(place, name, value))
                logWarn(log, L"The element is gone: %s not set", name);
        },
        this);
    dialog.exec();
}

void CDomFormView::addNavigation(QTreeWidgetItem& item)
{
    const DomPlace* place = placeOf(item);
    Browser* browser = m_browser ? m_browser() : nullptr;
    if (place && browser && m_addNavigation)
        m_addNavigation(*browser, *place);
}

void CDomFormView::chooseElements(QTreeWidgetItem& item)
{
    const auto found = m_state->nodes.find(&item);
    const std::unique_ptr<DomPageReader> page = reader();
    if (found == m_state->nodes.end() || !page)
        return;
    // A node that was given its own filter earlier starts from that one, others from the view's.
    // The choice is stored on the node and leaves the view's filter unchanged.
    std::set<std::wstring> filter = found->second.ownFilter.value_or(m_state->filter);
    CElementSelectionDialog dialog(filter, m_settings, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    found->second.ownFilter = filter;
    const DomPlace place = found->second.place;
    // The highlighted element may be among the children about to go.
    restoreHighlight();
    m_building = true;
    // The node's children go (with their entries) and come back read with the node's own filter.
    const auto forget = [this](const auto& self, QTreeWidgetItem& parent) -> void {
        // Works from the deepest items up and before the deletion, as the walk needs living items.
        // A key left behind could later match a new item at the same address.
        for (int i = 0; i < parent.childCount(); ++i) {
            self(self, *parent.child(i));
            m_state->nodes.erase(parent.child(i));
        }
    };
    forget(forget, item);
    // takeChildren gives up the tree's ownership, so the items have to be deleted here.
    qDeleteAll(item.takeChildren());
    m_state->populate(item, page->readBelow(place, filter), nullptr);
    m_building = false;
    item.setExpanded(true);
}

void CDomFormView::loadToggles()
{
    const std::wstring saved = m_settings.getString(
        settings::SECTION_SETTINGS, CElementSelectionDialog::DOM_FILTER, DomPageReader::DEFAULT_FILTER_TEXT);
    // The saved filter text is the base, and each ticked group adds its tags: Tables brings TABLE,
    // TR, TD and TH.
    m_state->filter = DomPageReader::filterFromText(saved);
    for (std::size_t i = 0; i < tagGroups().size(); ++i) {
        const bool on = m_settings.getInt(settings::SECTION_SETTINGS, tagGroups()[i].setting, 0) != 0;
        m_toggles[i]->setChecked(on);
        if (on)
            m_state->filter.insert(tagGroups()[i].tags.begin(), tagGroups()[i].tags.end());
    }
}

void CDomFormView::saveToggles()
{
    for (std::size_t i = 0; i < tagGroups().size(); ++i)
        m_settings.setInt(settings::SECTION_SETTINGS, tagGroups()[i].setting, m_toggles[i]->isChecked() ? 1 : 0);
}

void CDomFormView::applyFilterToggles()
{
    bool any = false;
    for (QCheckBox* box : m_toggles)
        any = any || box->isChecked();
    if (!any) {
        // Nothing ticked: the saved default filter applies.
        m_state->filter = DomPageReader::filterFromText(m_settings.getString(
            settings::SECTION_SETTINGS, CElementSelectionDialog::DOM_FILTER, DomPageReader::DEFAULT_FILTER_TEXT));
    } else {
        // Works on the current filter, so tags outside the groups stay as they are. With only
        // Links ticked, A is put in and the tags of the other four groups are taken out. No tag
        // belongs to two groups; a shared one would be decided by the last of them.
        for (std::size_t i = 0; i < tagGroups().size(); ++i) {
            for (const std::wstring& tag : tagGroups()[i].tags) {
                if (m_toggles[i]->isChecked())
                    m_state->filter.insert(tag);
                else
                    m_state->filter.erase(tag);
            }
        }
    }
    // rebuild forgets the highlight without undoing it, so the border has to come off first.
    restoreHighlight();
    saveToggles();
    m_stale = true;
    rebuild();
}

QWidget* CDomFormView::buildConsole(QWidget* parent)
{
    m_console = new DomConsole(
        [this] {
            // Worked out whenever the console asks, from the frame box as it stands then. Entry 0,
            // the top window, keeps an empty frame name.
            DomConsole::Target target;
            const int index = m_frames->currentIndex();
            if (index < 0 || static_cast<std::size_t>(index) >= m_state->frameInfos.size())
                return target; // no entry selected: nothing runs
            target.browser = m_browser ? m_browser() : nullptr;
            target.frame = m_state->frameInfos[static_cast<std::size_t>(index)].id;
            if (index > 0)
                target.frameName = m_state->frameInfos[static_cast<std::size_t>(index)].name;
            return target;
        },
        m_gate, parent);
    return m_console;
}

void CDomFormView::setPageWidget(PageWidget page) { m_pageWidget = std::move(page); }

} // namespace ostrel
