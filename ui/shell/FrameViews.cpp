/*
 * Makes the main window's views, places them in the bars and the lower pane, and passes document
 * updates on to them. createBars() comes first: it loads the saved layout or builds the default
 * one, fills in absent pages and then connects the views. Views are made on request by makePage(),
 * by class name, and m_pages keeps each one so that none is made twice. Afterwards onUpdate()
 * carries every hint to the tree, plot, variable and summary views and then to the receivers that
 * pages registered.
 */
#include "ui/shell/FrameViews.h"
#include "ui/plugins/PluginView.h"
#include "ui/items/QtPropertySheetHost.h"
#include "ui/items/QtSaveToolHost.h"
#include "ui/shell/FrameDomPage.h"
#include "ui/shell/FramePages.h"
#include "ui/shell/LogProviders.h"
#include "ui/shell/LogViewEx.h"
#include "ui/shell/EditorHost.h"
#include "ui/shell/PlotView.h"
#include "ui/shell/QtResponseViewHost.h"
#include "ui/shell/ShellTexts.h"
#include "ui/shell/SummaryView.h"
#include "ui/shell/VariableView.h"
#include "ui/shell/ViewOverlay.h"
#include "ui/toolkit/CTabView.h"
#include "ui/toolkit/CViewControlBar.h"
#include "ui/toolkit/ViewControlBars.h"
#include "ui/tree/DocumentTreeHost.h"
#include "ui/tree/ScriptTreeModel.h"
#include "ui/tree/ScriptTreeView.h"

#include "app/shell/DocumentHints.h"
#include "app/shell/OstrelDoc.h"
#include "app/shell/PreferenceTable.h"
#include "app/shell/Preferences.h"
#include "app/tree/HandlerFactory.h"
#include "app/tree/ItemHandler.h"
#include "base/Logging.h"
#include "base/Text.h"
#include "platform/settings/Settings.h"
#include "ui/toolkit/QtText.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QMainWindow>
#include <QSplitter>
#include <QTabWidget>

namespace ostrel {

namespace {

// Play announces every item: the tree gathers those updates into one refresh.
constexpr int TREE_REFRESH_DELAY_MS = 200;
constexpr long TREE_REBUILD_HINT = 15;
constexpr std::wstring_view OTHER_BAR_TITLE = L"Ostrel View";
constexpr std::wstring_view ERROR_CREATING_BARS = L"Error while creating tool bars: %s";

const QString PROGRAM_LOG_PAGE = QStringLiteral("Ostrel Log");
const QString REQUEST_LOG_PAGE = QStringLiteral("Request Log");
const QString SERVER_LOG_PAGE = QStringLiteral("Server Log");

} // namespace

FrameViews::FrameViews(
    QMainWindow& window, COstrelDoc& document, CBrowserView& browserView, EditorHost& editor, Services services)
    : m_window(window)
    , m_browserView(browserView)
    , m_editor(editor)
    , m_document(document)
    , m_services(std::move(services))
{
    // The program gaining or losing the user's focus: what floats above other programs' windows
    // (the DOM pane's element popup) goes.
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, &m_window,
        [this](Qt::ApplicationState) { m_document.updateViews(hints::APPLICATION_DEACTIVATED, nullptr); });
}

// Defaulted here, where the types held by the unique_ptr members are complete.
FrameViews::~FrameViews() = default;

void FrameViews::createBars()
{
    // The bars call back into makePage() for the views they need, both while loading a layout and
    // when addView() places a page.
    m_bars = new ViewControlBars(m_window, [this](const std::wstring& className) { return makePage(className); });
    bool loaded = false;
    try {
        loaded = m_bars->loadLayout(m_services.settings);
    } catch (const std::exception& e) {
        logError(m_services.log, ERROR_CREATING_BARS, fromUtf8(e.what()));
        // Loading may have failed halfway, so the bars made until then are removed; `loaded` is
        // still false and the default bars follow.
        m_bars->destroyBars();
    }
    m_loadedSavedBars = loaded;
    if (!loaded) {
        // Whatever the unusable layout made goes with its bars.
        forgetPages();
        logInfo(m_services.log, texts::SAVED_BARS_NOT_FOUND);
        buildDefaultBars();
    }
    // A page the saved bars lack (a layout saved before the page existed) joins its own bar.
    addMissingPages();
    // Runs for restored bars as well as new ones, so titles and heights come from the table and
    // not from the saved layout. Bars whose id the table lacks are left as they are.
    for (const FrameBar& row : framePages::bars()) {
        if (CViewControlBar* bar = m_bars->getBar(row.id)) {
            bar->setWindowTitle(toQString(row.title));
            bar->setPreferredHeight(row.preferredHeight);
            if (row.id == framePages::TAB_VIEW_BAR)
                bar->getTabView().setObjectName(QStringLiteral("TabView"));
        }
    }
    // Has to come last: it dereferences the script tree and connects it to the plot and summary
    // views, which must all have been made by then.
    connectViews();
}

// Returns null for an unknown class and for a view that is already placed.
QWidget* FrameViews::makePage(const std::wstring& className)
{
    // A plug-in's view of the saved layout: named by the bars, shown once its plug-in adds it.
    if (className == PLUGIN_VIEW_CLASS)
        return new PluginView({});
    const FramePage* page = framePages::findPage(className);
    if (!page)
        return nullptr;
    // Each view exists once: a second page of the same class is not made. A view made ahead for
    // another page is placed now.
    if (QWidget* made = m_pages[className])
        return m_madeAhead.erase(made) > 0 ? made : nullptr;
    // Creating a page can re-enter this method through treeForPages(). If the references page is
    // made before the tree, the tree is made within this call and noted in m_madeAhead. When the
    // tree's own bar asks for it, erase() returns 1 and the same tree is handed over; a further
    // request finds nothing to erase and gets null.
    QWidget* view = page->create(FramePageContext { m_window, m_document, m_document, m_document.toolboxes(), *this });
    m_pages[className] = view;
    return view;
}

CScriptTreeView& FrameViews::treeForPages()
{
    // The tree is read from m_scriptTree, which makeScriptTree() sets. Marking it as made ahead
    // keeps it available for its own bar, as it has no place yet.
    if (!m_scriptTree) {
        if (QWidget* tree = makePage(std::wstring(framePages::SCRIPT_TREE_VIEW)))
            m_madeAhead.insert(tree);
    }
    return *m_scriptTree;
}

// The owner is held weakly, and onUpdate() drops the receiver once the owner is gone. A receiver
// may therefore capture its page as a plain pointer.
void FrameViews::addUpdateReceiver(QObject& owner, std::function<void(long hint, Persistent* object)> receiver)
{
    m_updateReceivers.emplace_back(QPointer<QObject>(&owner), std::move(receiver));
}

void FrameViews::forgetPages()
{
    // A view already deleted along with its bar reads as null here, and deleting null does
    // nothing.
    for (auto& [className, view] : m_pages)
        delete view.data();
    m_pages.clear();
    // Otherwise the set would keep the addresses of deleted views, and makePage() could take a new
    // view at the same address for one made ahead.
    m_madeAhead.clear();
}

// Gives the bar of this id, made if need be. An id the table lacks gets a general bar on the left;
// the result may be null, so callers check it.
CViewControlBar* FrameViews::barFor(unsigned id)
{
    if (CViewControlBar* bar = m_bars->getBar(id))
        return bar;
    const FrameBar* row = framePages::findBar(id);
    if (!row)
        return m_bars->createBar(id, toQString(OTHER_BAR_TITLE), Qt::LeftDockWidgetArea);
    CViewControlBar* bar = m_bars->createBar(id, toQString(row->title), row->area);
    // Applies only to a bar made just now: one restored from the saved layout was returned above
    // with the visibility it had.
    if (bar && row->startsHidden)
        bar->hide();
    return bar;
}

void FrameViews::buildDefaultBars()
{
    for (const FrameBar& row : framePages::bars()) {
        const auto pages = framePages::pages();
        if (std::none_of(pages.begin(), pages.end(), [&row](const FramePage& page) { return page.barId == row.id; }))
            continue; // a bar is made only for pages
        CViewControlBar* bar = barFor(row.id);
        if (!bar)
            continue;
        for (const FramePage& page : pages) {
            if (page.barId == row.id)
                m_bars->addView(*bar, std::wstring(page.className), toQString(page.title));
        }
        // The count is checked because a bar may have received no page, and then there is no page
        // 0.
        if (bar->getTabView().getPageCount() > 0)
            bar->getTabView().activatePage(0);
    }
}

void FrameViews::addMissingPages()
{
    for (const FramePage& page : framePages::pages()) {
        // Null means the view was not made, or is gone. A view made ahead exists but sits in no
        // bar, so it is added below like a missing one.
        QWidget* made = m_pages[std::wstring(page.className)];
        if (made && !m_madeAhead.contains(made))
            continue;
        if (CViewControlBar* bar = barFor(page.barId))
            m_bars->addView(*bar, std::wstring(page.className), toQString(page.title));
    }
}

// This and the three accessors below dereference without a check: they may be called only once the
// view exists, and scriptTree() not after destroyScriptTree().
CScriptTreeView& FrameViews::scriptTree() const { return *m_scriptTree; }

SummaryView& FrameViews::summaryView() const { return *m_summaryView; }

PlotView& FrameViews::plotView() const { return *m_plotView; }

VariableView& FrameViews::variableView() const { return *m_variableView; }

QWidget* FrameViews::findView(std::wstring_view className) const
{
    // Uses find() so that a lookup adds no entry. A view that was never made and one since deleted
    // both give null.
    const auto found = m_pages.find(std::wstring(className));
    return found == m_pages.end() ? nullptr : found->second.data();
}

// The sheet, save tool and response view hosts stay owned here while the tree gets plain pointers,
// so the tree must not use them once this object is gone. If the tree is made again after
// forgetPages(), the hosts are replaced, but the old tree has been deleted by then.
QWidget* FrameViews::makeScriptTree()
{
    auto* tree = new CScriptTreeView(m_document);
    tree->setObjectName(QStringLiteral("Script"));
    tree->setRefreshDelay(TREE_REFRESH_DELAY_MS);
    // The tree's popup and key commands run outside the window's commands: they too stay out of a
    // play step that waits on its page.
    tree->setCommandGate(m_services.commandGate);
    m_sheets = std::make_unique<QtPropertySheetHost>(&m_window, [this] { m_document.setModifiedFlag(true); });
    tree->host().setSheetHost(m_sheets.get());
    m_saveTool = std::make_unique<QtSaveToolHost>(&m_window, [this] { return m_document.getPathName(); });
    tree->host().setSaveToolHost(m_saveTool.get());
    tree->host().setSourceEditor([this](Playable& item, const std::wstring& url) { m_editor.editSource(&item, url); });
    Preferences& preferences = m_services.preferences;
    m_responseView = std::make_unique<QtResponseViewHost>(
        &m_window,
        [this](const std::string& content, const std::wstring& extension) {
            return m_editor.showContent(content, extension);
        },
        [&preferences] {
            // Read at each call, so a changed preference takes effect without making the tree
            // again.
            return DiffSettings { preferences.getString(prefs::DIFF_PROGRAM),
                preferences.getInt(prefs::DIFF_CAPTURE_OUTPUT, 0) != 0 };
        });
    tree->host().setResponseViewHost(m_responseView.get());
    // The marks handlers draw over the window's browser view (the click item's crosshair).
    m_overlay = std::make_unique<ViewOverlay>([this] { return &m_browserView; });
    tree->host().setOverlayProvider([this](Browser& browser) { return m_overlay->overlayFor(browser); });
    tree->setPropertiesRunner(
        [](ItemHandler& handler) { static_cast<void>(handler.showProperties(nullptr, ItemHandler::WithUndo::Yes)); });
    m_scriptTree = tree;
    return tree;
}

QWidget* FrameViews::makeSummaryView()
{
    m_summaryView = new SummaryView;
    // The factory is fetched from the document whenever it is needed, not kept from the time the
    // view was made.
    m_summaryView->setHandlerFactory([this] { return m_document.getHandlerFactory(); });
    return m_summaryView;
}

QWidget* FrameViews::makeVariableView()
{
    m_variableView = new VariableView(m_document, m_document.variables());
    return m_variableView;
}

QWidget* FrameViews::makePlotView()
{
    m_plotView = new PlotView(m_document, m_document.selection());
    m_plotView->setObjectName(QStringLiteral("GraphView"));
    return m_plotView;
}

void FrameViews::connectViews()
{
    // The tree's selection is a view update of its own for the graph page.
    QObject::connect(m_scriptTree->selectionModel(), &QItemSelectionModel::currentChanged, m_plotView,
        [this](const QModelIndex& current) {
            HandlerFactory* factory = m_document.getHandlerFactory();
            ItemHandler* handler
                = factory ? factory->getHandlerForTreeItem(m_scriptTree->treeModel().nodeOf(current)) : nullptr;
            // Without a handler the plot still gets the update, with a null item. The summary page
            // below differs: it is not updated and keeps what it showed.
            m_plotView->onUpdate(hints::TREE_SELECTION_CHANGED, handler ? &handler->getItem() : nullptr);
        });
    // And for the summary page, which shows the selected item at once.
    QObject::connect(m_scriptTree->selectionModel(), &QItemSelectionModel::currentChanged, m_summaryView,
        [this](const QModelIndex& current) {
            HandlerFactory* factory = m_document.getHandlerFactory();
            ItemHandler* handler
                = factory ? factory->getHandlerForTreeItem(m_scriptTree->treeModel().nodeOf(current)) : nullptr;
            if (!handler)
                return;
            m_summaryView->onUpdate(hints::TREE_SELECTION_CHANGED, &handler->getItem());
            m_summaryView->refresh(
                m_document.getRoot(), m_services.preferences.getInt(prefs::SHOW_SUMMARY_DESCRIPTIONS, 0) != 0);
        });
}

QTabWidget& FrameViews::createLowerPane(QSplitter& splitter)
{
    auto* pane = new QTabWidget(&splitter);
    pane->setObjectName(QStringLiteral("LowerPane"));
    Preferences& preferences = m_services.preferences;
    const auto preference = [&preferences](std::wstring_view name) { return preferences.getString(name); };
    pane->addTab(makeDomPage(m_document, m_document.record(), m_editor, *this, m_services.settings,
                     m_services.commandGate, m_browserView, *pane),
        QString::fromLatin1(DOM_PAGE_TITLE));
    // The file log tabs need both the switch and a path. The preferences are read only while the
    // pane is made, so a later change does not add or remove a tab.
    if (preferences.getInt(prefs::ENABLE_LOGGING, 0) != 0 && !preference(prefs::LOGFILE_LOCATION).empty()) {
        auto* view = new LogViewEx(std::make_unique<FileLogProvider>(preference(prefs::LOGFILE_LOCATION)), pane);
        pane->addTab(view, PROGRAM_LOG_PAGE);
    }
    pane->addTab(new LogViewEx(std::make_unique<RequestLogProvider>(), pane), REQUEST_LOG_PAGE);
    if (preferences.getInt(prefs::ENABLE_SERVER_LOG_CAPTURE, 0) != 0
        && !preference(prefs::SERVER_LOG_FILE_LOCATION).empty()) {
        auto* view
            = new LogViewEx(std::make_unique<FileLogProvider>(preference(prefs::SERVER_LOG_FILE_LOCATION)), pane);
        pane->addTab(view, SERVER_LOG_PAGE);
    }
    // The pane starts hidden; showing it is left to the caller.
    pane->hide();
    return *pane;
}

void FrameViews::saveBars() { m_bars->saveLayout(m_services.settings); }

void FrameViews::restorePlaces()
{
    // The bars were rebuilt (and placed) when the window was made; a geometry that could not be
    // used then was reported and replaced by the default bars.
    if (!m_loadedSavedBars)
        return;
    // The state is stored as Base64 text, as the settings hold strings and the window's state is
    // binary.
    const QByteArray state = QByteArray::fromBase64(QString::fromStdWString(
        m_services.settings.getString(settings::SECTION_MAIN_WINDOW, ViewControlBars::KEY_STATE))
                                                        .toLatin1());
    // restoreState() leaves the window unchanged when the version differs, so the result needs no
    // handling.
    static_cast<void>(m_window.restoreState(state, ViewControlBars::STATE_VERSION));
}

void FrameViews::onUpdate(long hint, Persistent* object)
{
    // A new or reset document is built anew (a rebuild), everything else reconciled.
    if (m_scriptTree) {
        // Both document hints are translated for the tree alone; the other views and the receivers
        // get the original hint.
        const bool rebuild = hint == hints::DOCUMENT_OPENED || hint == hints::DOCUMENT_RESET;
        m_scriptTree->onViewHint(rebuild ? TREE_REBUILD_HINT : hint, object);
    }
    if (m_plotView)
        m_plotView->onUpdate(hint, object);
    if (m_variableView)
        m_variableView->onUpdate(hint, object);
    if (m_summaryView)
        m_summaryView->onUpdate(hint, object);
    // Dead owners go first, so that the loop does not call into deleted pages. A receiver must not
    // call addUpdateReceiver(), directly or by having a page made, since that changes the
    // container while it is being walked.
    std::erase_if(m_updateReceivers, [](const auto& receiver) { return receiver.first.isNull(); });
    for (const auto& [owner, receiver] : m_updateReceivers)
        receiver(hint, object);
}

void FrameViews::toggleBarOf(std::wstring_view className)
{
    // isHidden() tells whether the bar itself was hidden, not whether it can be seen: in a
    // minimised window a shown bar still counts as shown and is hidden by the toggle.
    if (CViewControlBar* bar = m_bars->findBar(std::wstring(className)))
        bar->setVisible(bar->isHidden());
}

bool FrameViews::isBarOfVisible(std::wstring_view className) const
{
    const CViewControlBar* bar = m_bars->findBar(std::wstring(className));
    return bar && !bar->isHidden();
}

void FrameViews::toggleAllBars()
{
    const CViewControlBar* tree = m_bars->findBar(std::wstring(framePages::SCRIPT_TREE_VIEW));
    const CViewControlBar* summary = m_bars->findBar(std::wstring(framePages::SUMMARY_VIEW));
    if (!tree || !summary)
        return;
    // The tree and summary bars decide for all: with the tree hidden and the summary shown the
    // result is Hide, and only with both hidden is it Show.
    const bool anyShown = !tree->isHidden() || !summary->isHidden();
    m_bars->showToolbars(anyShown ? ViewControlBars::Visibility::Hide : ViewControlBars::Visibility::Show);
}

void FrameViews::showAllBars() { m_bars->showToolbars(ViewControlBars::Visibility::Show, ViewControlBars::Force::Yes); }

void FrameViews::showPage(std::wstring_view className, bool toggle)
{
    if (!m_bars->showTab(std::wstring(className), toggle))
        return;
    // The call may have hidden the tree's bar when toggling, so its visibility is asked again
    // before the selected item is scrolled into view.
    if (m_scriptTree && isBarOfVisible(framePages::SCRIPT_TREE_VIEW) && m_scriptTree->currentIndex().isValid())
        m_scriptTree->scrollTo(m_scriptTree->currentIndex());
}

// m_scriptTree becomes null with the deletion, so onUpdate() and showPage() pass over the tree
// from then on.
void FrameViews::destroyScriptTree() { delete m_scriptTree.data(); }

} // namespace ostrel
