#include "ui/shell/MainFrame.h"
#include "ui/browser/BrowserBarDlg.h"
#include "ui/browser/CBrowserView.h"
#include "ui/tree/DocumentTreeHost.h"

#include "app/shell/DocumentCommands.h"
#include "app/shell/DocumentHints.h"
#include "app/shell/DocumentFile.h"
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
#include "ui/items/CResponseContentTipDlg.h"
#include "ui/shell/CommandTable.h"
#include "ui/shell/FrameBrowserPane.h"
#include "ui/shell/FrameClickWindows.h"
#include "ui/shell/PopupDomPane.h"
#include "ui/shell/FrameCommands.h"
#include "ui/shell/FrameFileDrops.h"
#include "ui/shell/FrameLayout.h"
#include "ui/shell/FramePages.h"
#include "ui/shell/FrameViews.h"
#include "ui/shell/FrameRecentFiles.h"
#include "ui/shell/FrameReports.h"
#include "ui/shell/OstrelApplication.h"
#include "ui/shell/PlotView.h"
#include "ui/shell/PumpedRawBrowser.h"
#include "ui/shell/ShellTexts.h"
#include "ui/shell/StartupSettings.h"
#include "ui/shell/SummaryView.h"
#include "ui/shell/ViewContentControl.h"
#include "ui/toolkit/SmallDialogs.h"
#include "ui/toolkit/QtText.h"
#include "ui/toolkit/ViewControlBars.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QToolBar>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>
#include <filesystem>

namespace ostrel {

log4cpp::Category& CMainFrame::log = logCategory("CMainFrame");

namespace {

constexpr std::wstring_view USER_AGENT = L"Ostrel";
constexpr int REFRESH_DELAY_MS = 200;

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
    m_commands = std::make_unique<FrameCommands>(*this, [this](int id) { runCommand(id); });
    m_layout = std::make_unique<FrameLayout>(*this, m_settings, log);
    m_play = std::make_unique<PlayFollower>(
        *this, *m_document, m_document->file(), *m_browser, [this] { updateCommands(); });
    m_reports = std::make_unique<FrameReports>(
        *this, *m_document, m_document->exporter(),
        [this](const QString& title, const std::wstring& proposed, const QString& filter) {
            return chooseFile(FileDialogKind::Save, title, proposed, filter);
        },
        log);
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
    // Ctrl and Alt held down record navigations while they are held: the keys as the window
    // system has them now, whichever window has the focus.
    m_document->record().setKeyboardQuery([] {
        const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
        return held.testFlag(Qt::ControlModifier) && held.testFlag(Qt::AltModifier);
    });

    m_recentFiles = std::make_unique<FrameRecentFiles>(
        *this, m_settings, *m_commands, [this](const std::wstring& path) { return openDocument(path); },
        [this] { return !m_document->getEngine().isPlaying() && maybeDiscard(); });
    createViews();
    registerCommands();
    createActions();
    // A file dropped on the window opens as File > Open opens it.
    new FrameFileDrops(
        *this, [this](const std::wstring& path) { return openDocument(path); },
        [this] { return !m_document->getEngine().isPlaying() && maybeDiscard(); });
    m_document->file().setUpgradeQuestion([this](int fileVersion, int programVersion) {
        // A quiet or unattended run asks nobody: it tries the script, as its messages go to the log.
        if (m_document->getEngine().getSilent())
            return true;
        UpgradeRequiredDlg dialog(fileVersion, programVersion, this);
        return dialog.exec() == QDialog::Accepted;
    });
    // Asked on saving a script that holds responses while "Save Responses" says ask.
    m_document->file().setSaveResponsesQuestion([this] {
        if (m_document->getEngine().getSilent())
            return ostrel::DocumentFile::SaveResponsesAnswer {};
        CResponseContentTipDlg dialog(this);
        const bool withResponses = dialog.exec() == QDialog::Accepted;
        return ostrel::DocumentFile::SaveResponsesAnswer { withResponses, dialog.getRemember() };
    });

    m_refreshTimer.setSingleShot(true);
    m_refreshTimer.setInterval(REFRESH_DELAY_MS);
    connect(&m_refreshTimer, &QTimer::timeout, this, &CMainFrame::refreshViews);
    m_play->start();
    // The views' download control as the "Playing" preferences stand.
    ViewContentControl::apply(*browserView().webView()->page()->profile(), m_preferences);
    newDocument();
}

PlayDocument& CMainFrame::playDocument() { return *m_document; }

CMainFrame::~CMainFrame()
{
    // What the document does while it goes (its engine stops) is for no command of this window.
    m_play->stop();
    m_document->setViewsUpdater({});
    // The tree's handlers watch the document's items: the view goes before the document.
    m_views->destroyScriptTree();
    m_scriptTree = nullptr;
    // The browser view leaves the document's list (its popups with it) while the document lives,
    // and its site goes with it before the site's host.
    m_browserPane.reset();
    m_documentCommands.reset();
    m_handlerFactory.reset();
    m_document.reset();
}

void CMainFrame::createViews()
{
    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->setObjectName(QStringLiteral("DomSplitter"));
    m_browserPane = std::make_unique<FrameBrowserPane>(*this, *m_splitter, *m_document,
        FrameBrowserPane::Services { m_settings, m_preferences, log, [this](int id) { runCommand(id); },
            [this](CPopupFrame& popupFrame, CBrowserView& popup) {
                PopupDomPane::equip({ *m_commands, *m_document, m_document->record(), *this, *m_views, m_settings,
                                        [this] { return !isBrowserInCall(); } },
                    popupFrame, popup);
            } });
    m_views = std::make_unique<FrameViews>(*this, *m_document, m_browserPane->view(), *this,
        FrameViews::Services { m_settings, m_preferences, log, [this] { return !isBrowserInCall(); } });
    m_lowerPane = &m_views->createLowerPane(*m_splitter);
    setCentralWidget(m_splitter);

    m_views->createBars();
    m_scriptTree = &m_views->scriptTree();
    // Click items reach the window and its tree through it; the window owns it.
    new FrameClickWindows(*this, *m_scriptTree);
    m_summaryView = &m_views->summaryView();
    m_plotView = &m_views->plotView();
    applyAnnotationsSetting();

    m_play->createStatusPane();
    m_layout->setViews({ m_splitter, m_lowerPane });
}

void CMainFrame::createActions()
{
    m_commands->createMenus();
    m_commands->createToolBar(qobject_cast<QToolBar*>(m_browserPane->browserBar().parentWidget()));
    // The keys of Cut, Copy and Paste stay with the focused tree or editor, which handle them
    // themselves; the window's actions (menu, tool bar) only show them.
    for (const int id : { commands::EDIT_CUT, commands::EDIT_COPY, commands::EDIT_PASTE })
        if (QAction* clipboardAction = action(id))
            clipboardAction->setShortcutContext(Qt::WidgetShortcut);
    m_recentFiles->updateMenu();
    updateCommands();
}

CBrowserView& CMainFrame::browserView() { return m_browserPane->view(); }

BrowserBarDlg& CMainFrame::browserBar() { return m_browserPane->browserBar(); }

bool CMainFrame::hasHandler(int id) const { return m_commands->hasHandler(id); }

std::optional<int> CMainFrame::commandOfViewKey(ViewKeyCommand key) { return FrameCommands::commandOfViewKey(key); }

QAction* CMainFrame::action(int id) const { return m_commands->action(id); }

void CMainFrame::on(int id, std::function<void()> run, std::function<bool()> enabled, std::function<bool()> checked)
{
    m_commands->on(id, std::move(run), std::move(enabled), std::move(checked));
}

void CMainFrame::runCommand(int id)
{
    if (!m_commands->hasHandler(id) || m_play->deferWhileInCall(id, [this, id] { runCommand(id); }))
        return;
    if (m_commands->run(id))
        updateCommands();
}

void CMainFrame::updateCommands() { m_commands->updateStates(); }

void CMainFrame::tick() { m_play->tick(); }

bool CMainFrame::isBrowserInCall() const { return m_play->isBrowserInCall(); }

std::wstring CMainFrame::statusText(bool playing, const std::wstring* stepName, bool recording)
{
    return PlayFollower::statusText(playing, stepName, recording);
}

QString CMainFrame::currentStatusText() const { return m_play->currentStatusText(); }

void CMainFrame::onViewsUpdated(long hint, Persistent* object)
{
    m_views->onUpdate(hint, object);
    if (m_browserPane)
        m_browserPane->onViewHint(hint);
    if (!m_refreshTimer.isActive())
        m_refreshTimer.start();
}

void CMainFrame::refreshViews()
{
    const std::wstring stylesheet = m_preferences.getString(prefs::SUMMARY_STYLE_SHEET);
    m_summaryView->setStylesheetIfChanged(stylesheet);
    m_summaryView->refresh(m_document->getRoot(), m_preferences.getInt(prefs::SHOW_SUMMARY_DESCRIPTIONS, 0) != 0);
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

void CMainFrame::toggleLowerPane(bool keepOpen, const QString& page)
{
    // Without a page to show, the commands work on the pane of the popup the tester works in.
    if (page.isEmpty() && PopupDomPane::toggleActive(*m_document, keepOpen))
        return;
    m_layout->toggleLowerPane(keepOpen, page);
}

QTextBrowser* CMainFrame::reportWindowView() const { return m_reports->reportWindowView(); }

void CMainFrame::restoreLayout()
{
    m_layout->restore();
    m_views->restorePlaces();
}

bool CMainFrame::savedMaximized() const { return m_layout->savedMaximized(); }

void CMainFrame::saveLayout()
{
    m_views->saveBars();
    m_layout->save();
}

VariableView& CMainFrame::variableView() { return m_views->variableView(); }

RecentFileList& CMainFrame::recentFiles() { return m_recentFiles->list(); }

void CMainFrame::play() { runCommand(commands::PLAY); }

void CMainFrame::playAll() { runCommand(commands::PLAY_ALL); }

ViewControlBars& CMainFrame::bars() { return m_views->bars(); }

CViewControlBar* CMainFrame::scriptTreeBar()
{
    return m_views->bars().findBar(std::wstring(framePages::SCRIPT_TREE_VIEW));
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (isBrowserInCall()) {
        // Not from inside a browser call: the document must outlive it.
        m_play->abandonViewCalls();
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
