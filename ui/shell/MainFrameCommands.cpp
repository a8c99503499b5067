// The main window's command handlers, registered once under the ids of the command table.
#include "ui/shell/MainFrame.h"

#include "app/shell/DocumentCommands.h"
#include "app/shell/DocumentHints.h"
#include "app/shell/JMeterWarnings.h"
#include "app/shell/DocumentFile.h"
#include "app/shell/OstrelDoc.h"
#include "app/shell/RecentFileList.h"
#include "base/Logging.h"
#include "base/MiscFiles.h"
#include "core/browser/BrowseContext.h"
#include "core/engine/ScriptEngine.h"
#include "core/model/MiscUtils.h"
#include "core/model/Version.h"
#include "platform/settings/Settings.h"
#include "ui/shell/AboutDlg.h"
#include "ui/shell/CommandTable.h"
#include "ui/shell/FrameBrowserPane.h"
#include "ui/shell/FrameLayout.h"
#include "ui/shell/FramePages.h"
#include "ui/shell/FrameSearchReplace.h"
#include "ui/shell/FrameViews.h"
#include "ui/shell/FrameRecentFiles.h"
#include "ui/shell/FrameReports.h"
#include "ui/browser/BrowserBarDlg.h"
#include "ui/browser/CBrowserView.h"
#include "ui/shell/ShellTexts.h"
#include "ui/tree/DocumentTreeHost.h"
#include "ui/tree/ScriptTreeView.h"
#include "ui/toolkit/QtText.h"
#include "ui/toolkit/SaveFileDialog.h"

#include <QAction>
#include <QDockWidget>
#include <QFileDialog>
#include <QMessageBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>

#include <filesystem>

namespace ostrel {

namespace {

// The key is shared by the toggle, its tick and applyAnnotationsSetting. All of them read it with
// a default of 1, so a profile without the entry counts as switched on.
constexpr std::wstring_view SCRIPT_TREE_ANNOTATIONS = L"Script Tree Annotations";
const QString SCRIPT_FILTER = QStringLiteral("Ostrel Scripts (*.ol *.ox);;All Files (*)");

} // namespace

// Binds each command id to a handler, an optional enabled test and an optional tick test through
// on(). The lambdas keep references to the objects behind m_documentCommands and the document's
// engine, so both must exist before this runs and must not be replaced while the commands can
// still be called. newDocument and openDocument respect this by reloading the same document
// object.
void CMainFrame::registerCommands()
{
    using namespace commands;
    DocumentCommands& doc = *m_documentCommands;
    ScriptEngine& engine = m_document->getEngine();
    // Handlers take this lambda by value. It refers to the engine itself and not to a local, so
    // the copies stay usable after registration returns.
    const auto notPlaying = [&engine] { return !engine.isPlaying(); };

    on(
        PLAY, [&doc] { doc.onPlay(); }, notPlaying);
    on(
        PLAY_ALL, [&doc] { doc.onPlayAll(); }, notPlaying);
    on(
        PLAY_SINGLE_REQUEST, [&doc] { doc.onPlaySingleRequest(); }, notPlaying);
    // Stop also ends recording.
    on(STOP, [&doc] { doc.onStop(); });
    on(REWIND, [&doc] { doc.onRewind(); });
    // One command makes both calls, in this order, so play begins only after the rewind call has
    // returned. Unlike Play, it has no notPlaying test.
    on(REWIND_AND_PLAY, [&doc] {
        doc.onRewind();
        doc.onPlay();
    });
    // The two replay commands depend on the engine having a current item, not on play being
    // stopped, so they have the opposite kind of test to Play.
    on(
        REPLAY_REQUEST, [&doc] { doc.onReplayRequest(); },
        [&engine] { return engine.getCurrentPlayingItem() != nullptr; });
    on(
        REPLAY_CURRENT, [&doc] { doc.onReplayCurrent(); },
        [&engine] { return engine.getCurrentPlayingItem() != nullptr; });
    on(
        NEW_STEP, [&doc] { doc.onNewStep(); }, notPlaying);
    on(
        NEW_TEST, [&doc] { static_cast<void>(doc.onNewTest()); }, notPlaying);
    on(
        NEW_SUITE, [&doc] { static_cast<void>(doc.onNewSuite()); }, notPlaying);
    // The tick test also refreshes the window title, so the title is renewed whenever the tick is
    // asked for. The enabled test is left empty, so playing is not checked here.
    on(
        RECORD, [&doc] { doc.onRecord(); }, {},
        [this, &engine] {
            updateTitle();
            return engine.isRecording();
        });
    on(
        RECORD_MODE, [&doc] { doc.onToggleRecordMode(); }, {},
        [this] { return m_document->record().isNavigationRecordModeChosen(); });
    // Undo and redo need both a step to take and a stopped engine, so a play cannot have the
    // script changed under it from these commands.
    on(
        EDIT_UNDO, [&doc] { doc.onUndo(); }, [&doc, notPlaying] { return doc.canUndo() && notPlaying(); });
    on(
        EDIT_REDO, [&doc] { doc.onRedo(); }, [&doc, notPlaying] { return doc.canRedo() && notPlaying(); });
    on(
        CLEAR_RESPONSES, [this] { DocumentCommands(*m_document).removeResponses(&m_document->getRoot()); }, notPlaying);
    // Nothing is reloaded here: the hint goes to the document's views without an object, and the
    // response is theirs.
    on(RELOAD_STYLESHEETS, [this] { m_document->updateViews(hints::STYLESHEETS_RELOADED, nullptr); });
    on(APP_ABOUT, [this] {
        // Window-modal without a loop of its own: the dialog goes when it is closed.
        auto* about = new CAboutDlg(this);
        // open() returns at once, so the dialog is made on the heap and has to outlive this
        // handler. This attribute frees it on closing; without it each use would leave one more
        // dialog attached to the window until the window itself goes.
        about->setAttribute(Qt::WA_DeleteOnClose);
        about->open();
    });
    registerFileCommands();
    registerViewCommands();
    registerToolCommands();
    registerServiceCommands();
    registerSelectionCommands();
}

void CMainFrame::registerFileCommands()
{
    using namespace commands;
    ScriptEngine& engine = m_document->getEngine();
    const auto notPlaying = [&engine] { return !engine.isPlaying(); };
    // newDocument does not ask about unsaved changes, so the question has to come first here; a
    // false answer leaves the script untouched.
    on(
        FILE_NEW,
        [this] {
            if (maybeDiscard())
                newDocument();
        },
        notPlaying);
    on(
        FILE_OPEN,
        [this] {
            // The question comes before the file dialog, so cancelling it means no dialog appears.
            // Cancelling the file dialog afterwards also leaves the current script loaded.
            if (!maybeDiscard())
                return;
            if (const auto path = chooseFile(FileDialogKind::Open, tr("Open"), {}, SCRIPT_FILTER))
                static_cast<void>(openDocument(*path));
        },
        notPlaying);
    on(
        FILE_SAVE, [this] { static_cast<void>(saveDocument(false)); }, notPlaying);
    on(
        FILE_SAVE_AS, [this] { static_cast<void>(saveDocument(true)); }, notPlaying);
    // Goes through close(), so the window's closeEvent handles this exit just as it does the title
    // bar's button.
    on(APP_EXIT, [this] { close(); });
    on(
        SAVE_XML,
        [this] {
            m_reports->exportWithDialog(
                L"OstrelXmlWriter", tr("Save As XML"), QStringLiteral("XML Files (*.xml);;OLX Files (*.olx)"));
        },
        notPlaying);
    on(
        EXPORT_JMETER,
        [this] {
            // Collected before the export dialog opens, so the text describes the script as it
            // stood when the command started. An empty string means there is nothing to warn
            // about.
            const std::wstring warnings = collectJMeterWarnings(m_document->getRoot());
            m_reports->exportWithDialog(
                L"JMeter18Writer", tr("Export to JMeter"), QStringLiteral("JMeter Files (*.jmx)"));
            // Shown also when the export was cancelled: the user learns what the plan would lack.
            if (!warnings.empty())
                static_cast<void>(MiscUtils::showMessage(warnings, MessageStyle::OK | MessageStyle::ICON_WARNING));
        },
        notPlaying);
    on(
        EXPORT_RESPONSE_TIMES,
        [this] {
            m_reports->exportWithDialog(
                L"ResponseTimeWriter", tr("Export Response Times"), QStringLiteral("CSV Files (*.csv)"));
        },
        notPlaying);
    on(
        SAVE_HTML_REPORT, [this] { m_reports->saveReport(L"ReportWriter"); }, notPlaying);
    on(
        SAVE_SUMMARY_REPORT, [this] { m_reports->saveReport(L"SummaryReportWriter"); }, notPlaying);
    on(
        SAVE_DOCUMENTATION, [this] { m_reports->saveReport(L"DocumentationReportWriter"); }, notPlaying);
    // The three commands that show a report have no notPlaying test, unlike those above that save
    // one, so they can be used during a play.
    on(DETAIL_REPORT, [this] { m_reports->viewReport(L"ReportWriter"); });
    on(SUMMARY_REPORT, [this] { m_reports->viewReport(L"SummaryReportWriter"); });
    on(REVIEW_REPORT, [this] { m_reports->viewReport(L"ReviewReportWriter"); });
}

void CMainFrame::registerViewCommands()
{
    using namespace commands;
    // Tests isHidden() and not isVisible(): a bar inside a window that is not on screen is not
    // visible, yet it is not hidden either. The tick tests below use isHidden() too, so tick and
    // toggle agree.
    const auto toggleBar = [](QWidget* bar) { bar->setVisible(bar->isHidden()); };
    on(
        SCRIPT_TREE, [this] { m_views->toggleBarOf(framePages::SCRIPT_TREE_VIEW); }, {},
        [this] { return m_views->isBarOfVisible(framePages::SCRIPT_TREE_VIEW); });
    on(
        SUMMARY_VIEW, [this] { m_views->toggleBarOf(framePages::SUMMARY_VIEW); }, {},
        [this] { return m_views->isBarOfVisible(framePages::SUMMARY_VIEW); });
    on(VARIABLES, [this] { m_views->showPage(framePages::VARIABLE_VIEW, false); });
    on(TOOLS, [this] { m_views->showPage(framePages::TOOLS_VIEW, true); });
    on(SEARCH_REPLACE, [this] { runSearchReplaceCommand(*m_views); });
    on(
        VIEW_STATUS_BAR, [this, toggleBar] { toggleBar(statusBar()); }, {},
        [this] { return !statusBar()->isHidden(); });
    on(
        VIEW_TOOLBAR,
        [this, toggleBar] {
            // The bar is looked up by object name on each use, so the name must match the one set
            // where the bar is made. If none is found, the command does nothing and its tick is
            // off.
            if (auto* bar = findChild<QToolBar*>(QStringLiteral("MainToolBar")))
                toggleBar(bar);
        },
        {},
        [this] {
            auto* bar = findChild<QToolBar*>(QStringLiteral("MainToolBar"));
            return bar && !bar->isHidden();
        });
    on(
        BROWSER_BAR,
        [this, toggleBar] {
            if (auto* bar = findChild<QToolBar*>(QStringLiteral("BrowserBar")))
                toggleBar(bar);
        },
        {},
        [this] {
            auto* bar = findChild<QToolBar*>(QStringLiteral("BrowserBar"));
            return bar && !bar->isHidden();
        });
    on(TOGGLE_VIEWS, [this] { m_views->toggleAllBars(); });
    on(TOGGLE_VIEWS_KEY, [this] { m_views->toggleAllBars(); });
    on(SHOW_ALL_VIEWS, [this] { m_views->showAllBars(); });
    // The hint follows the toggle whether the pane was opened or closed, because the outcome is
    // not checked.
    on(
        DOM_WINDOW,
        [this] {
            toggleLowerPane(false, {});
            m_document->updateViews(hints::PAGE_CHANGED, nullptr);
        },
        {}, [this] { return !m_lowerPane->isHidden(); });
    on(OPEN_LOWER_PANE, [this] { toggleLowerPane(true, {}); });
    on(SHOW_PROGRAM_LOG, [this] { toggleLowerPane(true, QStringLiteral("Ostrel Log")); });
    on(SHOW_REQUEST_LOG, [this] { toggleLowerPane(true, QStringLiteral("Request Log")); });
    on(SERVER_LOG_FILE, [this] {
        // The shared pointer keeps the context alive while its log is read. Without a context the
        // text is empty, and an empty file is still written and shown. The file has to be written
        // before the report window is given its path.
        const std::shared_ptr<BrowseContext> context = m_browserPane->view().getBrowseContext();
        const std::wstring text = context ? context->getLogContent() : std::wstring();
        const QString path = m_reports->newFilePath(QStringLiteral("server-log-"), QStringLiteral(".txt"));
        MiscUtils::writeFileReplacing(std::filesystem::path(path.toStdString()), toUtf8(text));
        m_reports->showInReportWindow(tr("Server Log"), path);
    });
    on(
        PROBLEM_ANNOTATIONS,
        [this] {
            // A missing entry reads as 1, so the first use stores 0 and the next stores 1; any
            // other value, such as 2, also becomes 1. The store is written first because
            // applyAnnotationsSetting reads it again, and the views are told last, once the tree's
            // host has the new state.
            const int value = m_settings.getInt(settings::SECTION_SETTINGS, SCRIPT_TREE_ANNOTATIONS, 1);
            m_settings.setInt(settings::SECTION_SETTINGS, SCRIPT_TREE_ANNOTATIONS, value == 1 ? 0 : 1);
            applyAnnotationsSetting();
            m_document->updateViews(hints::ANNOTATIONS_SWITCHED, nullptr);
        },
        {}, [this] { return m_settings.getInt(settings::SECTION_SETTINGS, SCRIPT_TREE_ANNOTATIONS, 1) == 1; });
}

void CMainFrame::applyAnnotationsSetting()
{
    m_scriptTree->host().setAnnotationsEnabled(
        m_settings.getInt(settings::SECTION_SETTINGS, SCRIPT_TREE_ANNOTATIONS, 1) == 1);
}

// Returns true when the caller may replace the document. Unsaved play results alone are enough to
// raise the question, even if the script itself is unmodified.
bool CMainFrame::maybeDiscard()
{
    // A play's results are dropped too unless saved.
    if (!m_document->isModified() && !m_document->file().hasUnsavedResults())
        return true;
    // An installed question replaces the message box completely, so any saving is then its own
    // job.
    if (m_discardQuestion)
        return m_discardQuestion();
    const auto answer = QMessageBox::question(this, tr("Ostrel"), tr("Save changes to the script?"),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    if (answer == QMessageBox::Cancel)
        return false;
    // Yes counts as consent only if the save succeeds. A cancelled Save As dialog or a failed
    // write returns false, so the caller stops and the changes stay in memory.
    return answer == QMessageBox::No || saveDocument(false);
}

// Drops the current script without asking, so callers run maybeDiscard first where changes matter.
void CMainFrame::newDocument()
{
    m_document->file().onNewDocument();
    // With an empty path, the next plain Save asks for a name instead of overwriting the previous
    // script's file.
    m_document->file().setPathName({});
    m_scriptTree->onViewHint(15, nullptr); // the new script's tree is built anew
    refreshViews();
}

// Replaces the current script without asking about unsaved changes. Only a successful load enters
// the recent-file list, but the tree and views are refreshed after a failed load too, so they show
// whatever the document then holds.
bool CMainFrame::openDocument(const std::wstring& path)
{
    logInfo(logCategory("OpenDocumentFile"), L"Opening file %s", path);
    std::error_code error;
    // The overload taking an error code does not throw on a file system error. A missing file, a
    // folder and an unreadable path all give false and get the same message, before the document
    // is touched.
    if (!std::filesystem::is_regular_file(std::filesystem::path(path), error)) {
        static_cast<void>(
            MiscUtils::showMessage(format(texts::FILE_NOT_FOUND, path), MessageStyle::OK | MessageStyle::ICON_ERROR));
        return false;
    }
    const bool opened = m_document->file().onOpenDocument(path);
    if (opened)
        m_recentFiles->add(path);
    m_scriptTree->onViewHint(15, nullptr); // the new script's tree is built anew
    refreshViews();
    return opened;
}

// Returns false both when the user cancels and when writing fails; maybeDiscard relies on this to
// keep unsaved work. A plain save asks for a name only if the document has no path yet.
bool CMainFrame::saveDocument(bool askForName)
{
    std::wstring path = m_document->getPathName();
    if (askForName || path.empty()) {
        const auto chosen = chooseFile(FileDialogKind::Save, tr("Save As"), path, SCRIPT_FILTER);
        if (!chosen)
            return false;
        path = *chosen;
    }
    const bool saved = m_document->file().onSaveDocument(path);
    if (saved)
        m_recentFiles->add(path);
    updateTitle();
    return saved;
}

std::optional<std::wstring> CMainFrame::chooseFile(
    FileDialogKind kind, const QString& title, const std::wstring& proposed, const QString& filter)
{
    // An installed chooser takes the place of both dialogs, and its answer is passed on unchanged.
    if (m_fileChooser)
        return m_fileChooser(kind, title, proposed, filter);
    const QString chosen = kind == FileDialogKind::Open
        ? QFileDialog::getOpenFileName(this, title, toQString(proposed), filter)
        : MiscUtils::askSaveFileName(this, title, toQString(proposed), filter);
    // Both dialogs' answers are treated alike: an empty name means cancelled and becomes nullopt,
    // so callers need no separate check for an empty path.
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen.toStdWString();
}

bool CMainFrame::writeReport(const std::wstring& writerClass, const std::wstring& path)
{
    return m_reports->writeReport(writerClass, path);
}

} // namespace ostrel
