#include "ui/shell/MainFrame.h"
#include "ui/browser/BrowserBarDlg.h"
#include "ui/browser/CBrowserView.h"
#include "ui/browser/ViewRecorder.h"
#include "ui/items/QtPropertySheetHost.h"
#include "ui/items/QtSaveToolHost.h"
#include "ui/shell/QtResponseViewHost.h"
#include "ui/tree/DocumentTreeHost.h"

#include "app/browserhost/Recording.h"
#include "app/shell/DocumentCommands.h"
#include "app/shell/DocumentHints.h"
#include "app/shell/OstrelDoc.h"
#include "app/shell/PreferenceTable.h"
#include "app/shell/Preferences.h"
#include "app/shell/RecentFileList.h"
#include "app/shell/SourceFinder.h"
#include "app/tree/HandlerFactory.h"
#include "app/tree/HandlerHost.h"
#include "app/tree/ItemHandler.h"
#include "ui/tree/ScriptTreeModel.h"
#include "ui/tree/ScriptTreeView.h"
#include "base/Logging.h"
#include "core/browser/BrowseContext.h"
#include "core/browser/BrowserList.h"
#include "core/engine/ScriptEngine.h"
#include "core/engine/Documentable.h"
#include "core/engine/Playable.h"
#include "core/engine/Step.h"
#include "core/model/Version.h"
#include "platform/settings/Settings.h"
#include "ui/shell/CommandTable.h"
#include "ui/shell/LogProviders.h"
#include "ui/shell/LogViewEx.h"
#include "ui/shell/MainBrowserHost.h"
#include "ui/shell/PopupWindows.h"
#include "ui/shell/OstrelApplication.h"
#include "ui/shell/PlotView.h"
#include "ui/shell/PumpedRawBrowser.h"
#include "ui/shell/ShellTexts.h"
#include "ui/shell/StartupSettings.h"
#include "ui/shell/SummaryView.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QToolBar>
#include <QWebEngineView>

#include <algorithm>
#include <filesystem>

namespace ostrel {

log4cpp::Category& CMainFrame::log = logCategory("CMainFrame");

namespace {

constexpr std::wstring_view USER_AGENT = L"Ostrel";
constexpr std::wstring_view HEIGHT = L"Height";
constexpr std::wstring_view WIDTH = L"Width";
constexpr std::wstring_view STATE = L"State";
constexpr std::wstring_view LEFT = L"Left";
constexpr std::wstring_view TOP = L"Top";
constexpr std::wstring_view GO_BAR_VALUE = L"GoBarValue";
constexpr std::wstring_view BARS_SECTION = L"Ostrel-Summary";
constexpr std::wstring_view BARS = L"Bars";
constexpr std::wstring_view BAR_STATE = L"Bar State";
constexpr int NO_SAVED_BARS = 32767;
constexpr int STATE_MAXIMIZED = 3;
constexpr int STATE_NORMAL = 1;
constexpr int BAR_STATE_VERSION = 1;
constexpr int REFRESH_DELAY_MS = 200;
constexpr int LOWER_PANE_HEIGHT = 300;
constexpr int SMALL_CLIENT_HEIGHT = 400;
constexpr int SMALL_CLIENT_SPLIT = 100;

const QString PROGRAM_LOG_PAGE = QStringLiteral("Ostrel Log");
const QString REQUEST_LOG_PAGE = QStringLiteral("Request Log");
const QString SERVER_LOG_PAGE = QStringLiteral("Server Log");

QString toQString(std::wstring_view text)
{
    return QString::fromWCharArray(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

CMainFrame::CMainFrame(settings::Settings& settings, Preferences& preferences, QWidget* parent)
    : QMainWindow(parent)
    , m_settings(settings)
    , m_preferences(preferences)
    , m_browser(std::make_unique<PumpedRawBrowser>(std::wstring(USER_AGENT)))
    , m_document(std::make_unique<COstrelDoc>(&preferences))
    , m_handlerHost(std::make_unique<DefaultHandlerHost>())
{
    setObjectName(QStringLiteral("OstrelMainWindow"));
    m_handlerFactory = std::make_unique<HandlerFactory>(*m_document, nullptr, *m_handlerHost);
    m_documentCommands = std::make_unique<DocumentCommands>(*m_document);
    // Everything plays in the view (made with the other views), the document's primary browser:
    // requests too, unless they name another window. The raw client plays nothing.
    m_browser->setDocument(m_document.get());
    m_browser->resetState();
    // The document is this thread's, as are its views: other threads hand their results over the
    // queue the tick drains, so every update arrives here.
    m_document->setViewsUpdater([this](long hint, Persistent* object) {
        m_document->getOwnerThread().check("views update", hint);
        onViewsUpdated(hint, object);
    });

    m_recentFiles = std::make_unique<RecentFileList>(m_settings, startup::recentFileCount(m_settings));
    m_recentFiles->load();
    createViews();
    registerCommands();
    createActions();
    m_engineStateChanged = m_document->getEngine().stateChangedSignal.connect([this] { followEngineState(); });

    m_refreshTimer.setSingleShot(true);
    m_refreshTimer.setInterval(REFRESH_DELAY_MS);
    connect(&m_refreshTimer, &QTimer::timeout, this, &CMainFrame::refreshViews);
    connect(&m_tickTimer, &QTimer::timeout, this, &CMainFrame::tick);
    m_tickTimer.start(IDLE_TICK_MS);
    newDocument();
}

CMainFrame::~CMainFrame()
{
    // What the document does while it goes (its engine stops) is for no command of this window.
    m_engineStateChanged.disconnect();
    m_tickTimer.stop();
    m_document->setViewsUpdater({});
    // The tree's handlers watch the document's items: the view goes before the document.
    delete m_scriptTree;
    m_scriptTree = nullptr;
    // The browser view leaves the document's list (its popups with it) while the document lives,
    // and its site goes with it before the site's host.
    m_viewRecorder.reset();
    m_document->getBrowserList()->unregister(m_view);
    m_document->setPrimaryBrowser(nullptr);
    delete m_view;
    m_view = nullptr;
    m_viewHost.reset();
    m_documentCommands.reset();
    m_handlerFactory.reset();
    m_document.reset();
}

void CMainFrame::createViews()
{
    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->setObjectName(QStringLiteral("DomSplitter"));
    m_view = new CBrowserView(m_splitter);
    m_view->setObjectName(QStringLiteral("BrowserPane"));
    m_view->setDocument(m_document.get());
    m_document->getBrowserList()->registerBrowser(m_view);
    m_document->setPrimaryBrowser(m_view);
    // The view's browses end the items playing in it, requests and page items alike.
    // Only during play: the tester's own browsing is the recorder's to follow, from the view.
    // The signals go with the view, which goes before the document.
    m_view->browseCompleteSignal.connect([doc = m_document.get()](const std::shared_ptr<BrowseContext>& context) {
        if (doc->getEngine().isPlaying())
            doc->navigationCompleteSignal(context);
    });
    m_view->browseStartedSignal.connect([doc = m_document.get()](const std::shared_ptr<BrowseContext>& context) {
        if (doc->getEngine().isPlaying())
            doc->documentCompleteSignal(context);
    });
    // A browse is quiet after the playing item's quiet time.
    m_view->setQuiescenceSource([doc = m_document.get()] {
        const Playable* playing = doc->getEngine().isPlaying() ? doc->getEngine().getCurrentPlayingItem() : nullptr;
        return playing && playing->getQuiescenceTimeMs() > 0 ? static_cast<long>(playing->getQuiescenceTimeMs())
                                                             : CBrowserView::DEFAULT_QUIESCENCE_MS;
    });
    m_viewHost = std::make_unique<MainBrowserHost>(
        *m_document, *m_view, [this](const QString& text) { statusBar()->showMessage(text); });
    m_view->installHostSite(*m_viewHost);
    m_popupWindows = std::make_unique<PopupWindows>(*m_view);
    m_viewRecorder = std::make_unique<ViewRecorder>(*m_document, *m_view);
    createBrowserBar();
    connect(m_view, &CBrowserView::keyCommandPressed, this, [this](ViewKeyCommand key) {
        if (const std::optional<int> id = commandOfViewKey(key))
            runCommand(*id);
        else
            logInfo(log, L"The key's command is not available: %s", viewKeyLogText(key));
    });
    m_lowerPane = new QTabWidget(m_splitter);
    m_lowerPane->setObjectName(QStringLiteral("LowerPane"));
    createLogPanes();
    m_lowerPane->hide();
    setCentralWidget(m_splitter);

    m_treeBar = new QDockWidget(tr("Script Tree"), this);
    m_treeBar->setObjectName(QStringLiteral("ScriptTreeBar"));
    m_scriptTree = new CScriptTreeView(*m_document, m_treeBar);
    // Play announces every item: the tree gathers those updates into one refresh.
    m_scriptTree->setRefreshDelay(REFRESH_DELAY_MS);
    // The tree's popup and key commands run outside runCommand: they too stay out of a play step
    // that waits on its page.
    m_scriptTree->setCommandGate([this] { return !isBrowserInCall(); });
    m_sheets = std::make_unique<QtPropertySheetHost>(this, [this] { m_document->setModifiedFlag(true); });
    m_scriptTree->host().setSheetHost(m_sheets.get());
    m_saveTool = std::make_unique<QtSaveToolHost>(this, [this] { return m_document->getPathName(); });
    m_scriptTree->host().setSaveToolHost(m_saveTool.get());
    m_scriptTree->host().setSourceEditor([this](Playable& item, const std::wstring& url) { editSource(&item, url); });
    m_responseView = std::make_unique<QtResponseViewHost>(
        this,
        [this](const std::string& content, const std::wstring& extension) { return showContent(content, extension); },
        [this] {
            return DiffSettings { m_preferences.getString(prefs::DIFF_PROGRAM),
                m_preferences.getInt(prefs::DIFF_CAPTURE_OUTPUT, 0) != 0 };
        });
    m_scriptTree->host().setResponseViewHost(m_responseView.get());
    applyAnnotationsSetting();
    m_scriptTree->setPropertiesRunner(
        [](ItemHandler& handler) { static_cast<void>(handler.showProperties(nullptr, ItemHandler::WithUndo::Yes)); });
    m_treeBar->setWidget(m_scriptTree);
    addDockWidget(Qt::LeftDockWidgetArea, m_treeBar);

    m_tabBar = new QDockWidget(tr("Tab View"), this);
    m_tabBar->setObjectName(QStringLiteral("TabViewBar"));
    auto* tabs = new QTabWidget(m_tabBar);
    tabs->setObjectName(QStringLiteral("TabView"));
    m_summaryView = new SummaryView(tabs);
    tabs->addTab(m_summaryView, tr("Summary"));
    m_plotView = new PlotView(*m_document, tabs);
    m_plotView->setObjectName(QStringLiteral("GraphView"));
    tabs->addTab(m_plotView, tr("Graph"));
    // The tree's selection is a view update of its own for the graph page.
    connect(
        m_scriptTree->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
            HandlerFactory* factory = m_document->getHandlerFactory();
            ItemHandler* handler
                = factory ? factory->getHandlerForTreeItem(m_scriptTree->treeModel().nodeOf(current)) : nullptr;
            m_plotView->onUpdate(hints::TREE_SELECTION_CHANGED, handler ? &handler->getItem() : nullptr);
        });
    m_tabBar->setWidget(tabs);
    addDockWidget(Qt::RightDockWidgetArea, m_tabBar);

    m_statusPane = new QLabel(toQString(texts::STATUS_IDLE), this);
    m_statusPane->setObjectName(QStringLiteral("StatusPane"));
    statusBar()->addPermanentWidget(m_statusPane);
}

void CMainFrame::createBrowserBar()
{
    auto* holder = new QToolBar(tr("Browser Bar"), this);
    holder->setObjectName(QStringLiteral("BrowserBar"));
    holder->setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);
    m_browserBar = new BrowserBarDlg(holder);
    holder->addWidget(m_browserBar);
    addToolBar(Qt::TopToolBarArea, holder);
    m_browserBar->setView(m_view->webView());
    try {
        m_browserBar->loadHistory();
    } catch (const std::exception& error) {
        logWarn(log, L"Error while loading history:  %s", fromUtf8(error.what()));
    } catch (...) {
        logWarn(log, L"Unknown error while loading history.");
    }
    m_browserBar->setUrl(m_settings.getString(settings::SECTION_SETTINGS, GO_BAR_VALUE));
    connect(m_browserBar, &BrowserBarDlg::addressEntered, this, &CMainFrame::onAddressEntered);
    connect(m_view->webView(), &QWebEngineView::urlChanged, this, &CMainFrame::synchronizeAddress);
}

void CMainFrame::onAddressEntered(const QString& address)
{
    m_settings.setString(settings::SECTION_SETTINGS, GO_BAR_VALUE, address.toStdWString());
    try {
        m_settings.sync();
    } catch (const std::exception& e) {
        logError(log, L"%s", fromUtf8(e.what()));
    }
    // The view finds its page on the DevTools endpoint by the address it starts at: it attaches
    // before the bar's address replaces that one (waiting with Qt's events flowing).
    try {
        m_view->attach();
    } catch (const std::exception& e) {
        logError(log, L"The browser view could not attach to its page: %s", fromUtf8(e.what()));
    }
    // A browse the tester starts from the address bar records requests, not a navigation; the
    // mode lasts until the view's next browse has completed.
    m_document->pushRecordMode(0);
    auto popper = std::make_shared<boost::signals2::connection>();
    *popper
        = m_view->browseCompleteSignal.connect([doc = m_document.get(), popper](const std::shared_ptr<BrowseContext>&) {
              doc->popRecordMode();
              popper->disconnect();
          });
}

void CMainFrame::synchronizeAddress(const QUrl& url)
{
    const std::wstring address = url.toString().toStdWString();
    if (address.empty() || Recording::isInternalPage(address) || address.starts_with(L"about:blank"))
        return;
    if (m_preferences.getInt(prefs::SYNCHRONIZE_URL_BAR, 1) == 0)
        return;
    // Never under the tester's fingers: an address being typed stays as it is.
    if (m_browserBar->isAncestorOf(QApplication::focusWidget()))
        return;
    m_browserBar->setUrl(address);
}

void CMainFrame::createLogPanes()
{
    const auto preference = [this](std::wstring_view name) { return m_preferences.getString(name); };
    if (m_preferences.getInt(prefs::ENABLE_LOGGING, 0) != 0 && !preference(prefs::LOGFILE_LOCATION).empty()) {
        auto* view = new LogViewEx(std::make_unique<FileLogProvider>(preference(prefs::LOGFILE_LOCATION)), m_lowerPane);
        m_lowerPane->addTab(view, PROGRAM_LOG_PAGE);
    }
    m_lowerPane->addTab(new LogViewEx(std::make_unique<RequestLogProvider>(), m_lowerPane), REQUEST_LOG_PAGE);
    if (m_preferences.getInt(prefs::ENABLE_SERVER_LOG_CAPTURE, 0) != 0
        && !preference(prefs::SERVER_LOG_FILE_LOCATION).empty()) {
        auto* view = new LogViewEx(
            std::make_unique<FileLogProvider>(preference(prefs::SERVER_LOG_FILE_LOCATION)), m_lowerPane);
        m_lowerPane->addTab(view, SERVER_LOG_PAGE);
    }
}

void CMainFrame::createActions()
{
    std::map<std::wstring, QMenu*> menus;
    std::map<std::wstring, QMenu*> submenus;
    for (const commands::MenuEntry& entry : commands::mainMenu()) {
        QMenu*& menu = menus[std::wstring(entry.menu)];
        if (!menu) {
            menu = menuBar()->addMenu(toQString(entry.menu));
            menu->setObjectName(toQString(entry.menu).remove(QLatin1Char('&')));
        }
        QMenu* target = menu;
        if (!entry.submenu.empty()) {
            QMenu*& submenu = submenus[std::wstring(entry.menu) + L"/" + std::wstring(entry.submenu)];
            if (!submenu)
                submenu = menu->addMenu(toQString(entry.submenu));
            target = submenu;
        }
        if (entry.id == commands::SEPARATOR) {
            target->addSeparator();
            continue;
        }
        auto* action = new QAction(toQString(entry.text), this);
        target->addAction(action);
        m_actions.emplace(entry.id, action);
    }
    for (const commands::CommandKeys& keys : commands::effectiveAccelerators()) {
        QAction*& action = m_actions[keys.id];
        if (!action) {
            // A command reached by its keys only: the action lives on the window itself.
            action = new QAction(this);
            addAction(action);
        }
        QList<QKeySequence> sequences;
        for (const std::string_view key : keys.keys)
            sequences.append(QKeySequence(QString::fromLatin1(key.data(), static_cast<qsizetype>(key.size()))));
        action->setShortcuts(sequences);
    }
    for (auto& [id, action] : m_actions) {
        action->setObjectName(QStringLiteral("command%1").arg(id));
        action->setData(id);
        const auto handler = m_handlers.find(id);
        if (handler != m_handlers.end() && handler->second.checked)
            action->setCheckable(true);
        connect(action, &QAction::triggered, this, [this, id = id] { runCommand(id); });
    }
    createToolBar();
    updateRecentFileMenu();
    updateCommands();
}

std::optional<int> CMainFrame::commandOfViewKey(ViewKeyCommand key)
{
    switch (key) {
    case ViewKeyCommand::ReplayStep:
        return commands::REPLAY_CURRENT;
    case ViewKeyCommand::StartPlaying:
        return commands::PLAY;
    case ViewKeyCommand::ReplayItem:
        return commands::REPLAY_REQUEST;
    case ViewKeyCommand::Rewind:
        return commands::REWIND;
    case ViewKeyCommand::PlayNextItem:
        return commands::PLAY_SINGLE_REQUEST;
    case ViewKeyCommand::CaptureForm: // no form capture or click capture in this window yet
    case ViewKeyCommand::CaptureMouseClick:
        return std::nullopt;
    }
    return std::nullopt;
}

QAction* CMainFrame::action(int id) const
{
    const auto found = m_actions.find(id);
    return found == m_actions.end() ? nullptr : found->second;
}

void CMainFrame::runCommand(int id)
{
    const auto handler = m_handlers.find(id);
    if (handler == m_handlers.end())
        return;
    if (isBrowserInCall()) {
        // The engine is inside a browser call: change nothing under it. Stop does not wait out
        // a page that is slow to answer: the view gives up its wait, and no item starts before
        // Stop has run.
        if (id == commands::STOP) {
            m_stopPending = true;
            abandonViewCalls();
        }
        QTimer::singleShot(PLAY_TICK_MS, this, [this, id] { runCommand(id); });
        return;
    }
    if (id == commands::STOP)
        m_stopPending = false;
    if (handler->second.enabled && !handler->second.enabled())
        return;
    try {
        handler->second.run();
    } catch (...) {
        OstrelApplication::reportCurrentException(id);
    }
    updateCommands();
}

void CMainFrame::updateCommands()
{
    for (auto& [id, action] : m_actions) {
        const auto handler = m_handlers.find(id);
        const bool available = handler != m_handlers.end();
        action->setEnabled(available && (!handler->second.enabled || handler->second.enabled()));
        if (available && handler->second.checked)
            action->setChecked(handler->second.checked());
    }
}

void CMainFrame::tick()
{
    // A view waiting for its page holds the whole tick, as the page's scripts may be running on
    // our behalf; the raw client's fetch holds only the engine.
    ScriptEngine& engine = m_document->getEngine();
    const bool viewInCall = isViewInCall();
    if (!viewInCall)
        m_document->tickSignal();
    if (!viewInCall && !m_browser->isInCall() && !m_stopPending)
        engine.tick();
    m_statusPane->setText(currentStatusText());
}

void CMainFrame::followEngineState()
{
    // A play that begins takes its next item on the play tick, not after the rest of an idle one;
    // play, record and stop change which commands are open, wherever the change came from.
    const int interval = m_document->getEngine().isPlaying() ? PLAY_TICK_MS : IDLE_TICK_MS;
    if (m_tickTimer.interval() != interval)
        m_tickTimer.start(interval);
    updateCommands();
}

bool CMainFrame::isBrowserInCall() const { return m_browser->isInCall() || isViewInCall(); }

bool CMainFrame::isViewInCall() const
{
    const BrowserList* browsers = m_document->getBrowserList();
    return browsers && std::any_of(browsers->begin(), browsers->end(), [](Browser* browser) {
        const auto* view = dynamic_cast<CBrowserView*>(browser);
        return view && view->isInCall();
    });
}

void CMainFrame::abandonViewCalls()
{
    if (const BrowserList* browsers = m_document->getBrowserList())
        for (Browser* browser : *browsers)
            if (auto* view = dynamic_cast<CBrowserView*>(browser))
                view->abandonCall();
}

std::wstring CMainFrame::statusText(bool playing, const std::wstring* stepName, bool recording)
{
    std::wstring text;
    if (playing)
        text = stepName ? format(texts::STATUS_PLAYING_STEP, *stepName) : std::wstring(texts::STATUS_PLAYING);
    else
        text = std::wstring(recording ? texts::STATUS_RECORDING : texts::STATUS_IDLE);
    if (text.size() > static_cast<std::size_t>(MAX_STATUS_LENGTH))
        text = text.substr(0, MAX_STATUS_LENGTH - 3) + L"...";
    return text;
}

QString CMainFrame::currentStatusText() const
{
    ScriptEngine& engine = m_document->getEngine();
    const std::wstring* stepName = nullptr;
    if (engine.isPlaying()) {
        for (ScriptItem* at = engine.getCurrentPlayingItem(); at && !stepName; at = at->getParent())
            if (const auto* step = dynamic_cast<const Step*>(at))
                stepName = &step->getName();
    }
    return toQString(statusText(engine.isPlaying(), stepName, engine.isRecording()));
}

void CMainFrame::onViewsUpdated(long hint, Persistent* object)
{
    // A new or reset document is built anew (a rebuild), everything else reconciled.
    if (m_scriptTree)
        m_scriptTree->onViewHint(hint == hints::DOCUMENT_OPENED || hint == hints::DOCUMENT_RESET ? 15 : hint, object);
    if (m_plotView)
        m_plotView->onUpdate(hint, object);
    switch (hint) {
    case hints::STYLESHEETS_RELOADED:
        m_summaryView->reloadStylesheet();
        break;
    default:
        break;
    }
    if (!m_refreshTimer.isActive())
        m_refreshTimer.start();
}

void CMainFrame::refreshViews()
{
    const std::wstring stylesheet = m_preferences.getString(prefs::SUMMARY_STYLE_SHEET);
    m_summaryView->setStylesheetIfChanged(stylesheet);
    m_summaryView->showItem(m_document->getRoot(), m_preferences.getInt(prefs::SHOW_SUMMARY_DESCRIPTIONS, 0) != 0);
    updateTitle();
    updateCommands();
}

void CMainFrame::updateTitle()
{
    const std::wstring& path = m_document->getPathName();
    const std::wstring title
        = path.empty() ? std::wstring(texts::UNTITLED) : std::filesystem::path(path).filename().wstring();
    const bool recording = m_document->getEngine().isRecording();
    setWindowTitle(toQString(format(texts::TITLE_FORMAT, title, recording ? texts::TITLE_RECORDING : L"")).trimmed());
}

bool CMainFrame::isLowerPaneOpen() const { return m_lowerPane->isVisible() || !m_lowerPane->isHidden(); }

void CMainFrame::toggleLowerPane(bool keepOpen, const QString& page)
{
    if (m_lowerPane->isHidden()) {
        m_lowerPane->show();
        const int client = m_splitter->height();
        const int upper = client < SMALL_CLIENT_HEIGHT ? SMALL_CLIENT_SPLIT : client - LOWER_PANE_HEIGHT;
        m_splitter->setSizes({ upper, client - upper });
    } else if (!keepOpen) {
        m_lowerPane->hide();
        return;
    }
    for (int i = 0; i < m_lowerPane->count(); ++i)
        if (m_lowerPane->tabText(i) == page)
            m_lowerPane->setCurrentIndex(i);
}

QTextBrowser* CMainFrame::reportWindowView() const
{
    return m_reportWindow ? m_reportWindow->findChild<QTextBrowser*>() : nullptr;
}

void CMainFrame::restoreLayout()
{
    using settings::SECTION_MAIN_WINDOW;
    const int width = m_settings.getInt(SECTION_MAIN_WINDOW, WIDTH, 0);
    const int height = m_settings.getInt(SECTION_MAIN_WINDOW, HEIGHT, 0);
    if (width != 0 && height != 0) {
        resize(width, height);
        const int left = m_settings.getInt(SECTION_MAIN_WINDOW, LEFT, -1);
        const int top = m_settings.getInt(SECTION_MAIN_WINDOW, TOP, -1);
        if (left >= 0 && top >= 0)
            move(left, top);
    }
    if (m_settings.getInt(BARS_SECTION, BARS, NO_SAVED_BARS) == NO_SAVED_BARS) {
        logInfo(log, texts::SAVED_BARS_NOT_FOUND);
        return; // the default bars as made
    }
    const std::string state = toUtf8(m_settings.getString(BARS_SECTION, BAR_STATE));
    static_cast<void>(restoreState(QByteArray::fromBase64(QByteArray::fromStdString(state)), BAR_STATE_VERSION));
}

bool CMainFrame::savedMaximized() const
{
    return m_settings.getInt(settings::SECTION_MAIN_WINDOW, STATE, STATE_NORMAL) == STATE_MAXIMIZED;
}

void CMainFrame::saveLayout()
{
    using settings::SECTION_MAIN_WINDOW;
    // The size of the client area and the position of the frame: what resize() and move() take.
    const QRect placement = isMaximized() ? normalGeometry() : geometry();
    const QPoint frameOffset = frameGeometry().topLeft() - geometry().topLeft();
    m_settings.setInt(SECTION_MAIN_WINDOW, HEIGHT, placement.height());
    m_settings.setInt(SECTION_MAIN_WINDOW, WIDTH, placement.width());
    m_settings.setInt(SECTION_MAIN_WINDOW, STATE, isMaximized() ? STATE_MAXIMIZED : STATE_NORMAL);
    m_settings.setInt(SECTION_MAIN_WINDOW, LEFT, placement.x() + frameOffset.x());
    m_settings.setInt(SECTION_MAIN_WINDOW, TOP, placement.y() + frameOffset.y());
    m_settings.setInt(BARS_SECTION, BARS, 1);
    m_settings.setString(BARS_SECTION, BAR_STATE, fromUtf8(saveState(BAR_STATE_VERSION).toBase64().toStdString()));
    try {
        m_settings.sync();
    } catch (const std::exception& e) {
        logError(log, L"%s", fromUtf8(e.what()));
    }
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (isBrowserInCall()) {
        // Not from inside a browser call: the document must outlive it.
        abandonViewCalls();
        event->ignore();
        QTimer::singleShot(PLAY_TICK_MS, this, &QWidget::close);
        return;
    }
    if (!maybeDiscard()) {
        event->ignore();
        return;
    }
    if (m_document->getEngine().isPlaying())
        m_document->stop();
    saveLayout();
    logInfo(log, texts::QUIT_FLAG_SET);
    event->accept();
}

} // namespace ostrel
