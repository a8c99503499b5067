// The main window's commands of the Tools, Preferences and Help menus, the recent-file list and
// the script's properties.
#include "ui/shell/MainFrame.h"

#include "app/shell/DocumentHints.h"
#include "app/shell/OstrelDoc.h"
#include "app/shell/PreferenceTable.h"
#include "app/shell/Preferences.h"
#include "app/shell/RecentFileList.h"
#include "app/shell/SourceFinder.h"
#include "app/shell/VariableSourceCommand.h"
#include "base/Logging.h"
#include "base/MiscFiles.h"
#include "core/engine/Script.h"
#include "core/engine/ScriptEngine.h"
#include "core/model/VariableDataSource.h"
#include "core/model/MiscFolders.h"
#include "core/model/MiscUtils.h"
#include "ui/shell/CommandTable.h"
#include "ui/shell/FrameBrowserPane.h"
#include "ui/shell/FrameRecentFiles.h"
#include "ui/shell/FrameReports.h"
#include "ui/shell/FrameScreenShots.h"
#include "ui/items/DataSourceSettingsDlg.h"
#include "ui/items/OdbcLoginDlg.h"
#include "ui/items/DocumentationDlg.h"
#include "ui/items/SelectDataSourceTableDlg.h"
#include "ui/items/VariableDataSourceDlg.h"
#include "ui/tree/ScriptTreeView.h"
#include "ui/shell/EditorLauncher.h"
#include "ui/shell/FramePreferences.h"
#include "ui/shell/FramePrinting.h"
#include "ui/shell/LogViewEx.h"
#include "ui/shell/NewHostnameVariableDlg.h"
#include "ui/shell/OstrelApplication.h"
#include "ui/shell/ShellTexts.h"
#include "ui/shell/ThreadControlDlg.h"
#include "ui/shell/ViewContentControl.h"
#include "ui/browser/CBrowserView.h"
#include "ui/toolkit/CResizablePropertySheet.h"
#include "ui/toolkit/QtText.h"

#include <QAction>
#include <QFileDialog>
#include <QMenu>
#include <QTabWidget>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <filesystem>

namespace ostrel {

namespace {

// The script's own sheet: the documentation page of its root item.
const wchar_t* const SCRIPT_PROPERTIES_CAPTION = L"Documentation for Item (Id=%d)";

// The data-source commands with their dialogs over the window.
VariableSourceCommand variableSourceCommand(COstrelDoc& document, QWidget* parent)
{
    // The callbacks hold the document by reference and the parent by pointer, so the returned
    // command must not outlive either. The callers below use it as a temporary within one
    // statement.
    VariableSourceCommand::Prompts prompts;
    prompts.chooseDataSource = [parent]() -> std::optional<std::wstring> {
        VariableDataSourceDlg dialog(parent);
        // An empty optional stands for a cancelled dialog, which keeps it apart from a chosen
        // name, even an empty one. The table prompt below follows the same rule.
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.getDataSourceName();
    };
    prompts.chooseTable = [parent](const std::wstring& connectString) -> std::optional<std::wstring> {
        SelectDataSourceTableDlg dialog(connectString, parent);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.getTableName();
    };
    // The dialog gets the caller's own source by reference; the returned flag tells only whether
    // it was accepted.
    prompts.editSettings = [&document, parent](ODBCDataSource& source) {
        DataSourceSettingsDlg dialog(document, source, parent);
        return dialog.exec() == QDialog::Accepted;
    };
    return VariableSourceCommand(document, std::move(prompts));
}

} // namespace

// Builds the helpers these commands work with and binds the commands to them. The order counts:
// the finder must exist before the document's source monitors get its address, and the printing
// helper before the print commands that dereference it.
void CMainFrame::registerToolCommands()
{
    using namespace commands;
    SourceFinder::Prompts prompts;
    // This callback can itself open a message box and the preferences, as getDocumentRoot() asks
    // for a root that is not set.
    prompts.documentRoot = [this] { return getDocumentRoot(); };
    prompts.inform = [](const std::wstring& message) {
        static_cast<void>(MiscUtils::showMessage(message, MessageStyle::OK | MessageStyle::ICON_INFORMATION));
    };
    prompts.ask = [](const std::wstring& question) {
        return MiscUtils::showMessage(question, MessageStyle::OK_CANCEL | MessageStyle::ICON_QUESTION) == IDOK;
    };
    prompts.chooseFile = [this](const std::wstring& folder) -> std::optional<std::wstring> {
        const QString chosen = QFileDialog::getOpenFileName(this, tr("Open"), toQString(folder), tr("All Files (*)"));
        // Qt returns an empty string when the file dialog is cancelled; the finder gets an empty
        // optional for it.
        if (chosen.isEmpty())
            return std::nullopt;
        return chosen.toStdWString();
    };
    m_sourceFinder = std::make_unique<SourceFinder>(std::move(prompts));
    // Declared before the document, the finder outlives it.
    m_document->sourceMonitors().setFinder(m_sourceFinder.get());

    // The predicate keeps a reference to the engine and is copied into several commands, so their
    // state follows the engine at the time of asking.
    ScriptEngine& engine = m_document->getEngine();
    const auto notPlaying = [&engine] { return !engine.isPlaying(); };
    // A child of the window, which deletes it.
    auto* screenShots = new FrameScreenShots(*m_document, m_preferences, this);
    // The percentage picks the command id and is captured by value, so each handler keeps its own:
    // 100 gives COMMAND_100, 50 gives COMMAND_50, and what remains, 25, gives COMMAND_25. A
    // further number in the list would also land on COMMAND_25 unless the condition is extended.
    for (const int percent : { 100, 50, 25 })
        on(percent == 100 ? FrameScreenShots::COMMAND_100
                          : (percent == 50 ? FrameScreenShots::COMMAND_50 : FrameScreenShots::COMMAND_25),
            [screenShots, percent] { screenShots->capture(percent); });
    on(PREFERENCES, [this] { showPreferences(); });
    on(RUN_BACKGROUND_THREADS, [this] {
        // Made once, with this window's document, and kept (a child) with its values for the
        // window's life; the workers it starts outlive its showings.
        auto* threads = findChild<ThreadControlDlg*>(QString(), Qt::FindDirectChildrenOnly);
        // Null on the first run. The window is passed as the parent, which makes the new dialog a
        // direct child that the search above finds the next time.
        if (!threads)
            threads = new ThreadControlDlg(*m_document, this);
        static_cast<void>(threads->exec());
    });
    on(PREFERENCES_KEY, [this] { showPreferences(); });
    on(
        SYNCHRONIZE_CONTENT,
        [this] {
            // Flips the preference between 0 and 1, where any other value counts as on: 0 becomes
            // 1, and 1 or 2 becomes 0. It has to be set before apply(), which is given these
            // preferences for the browser's profile. The last callback reads the same value for
            // the check mark.
            const int value = m_preferences.getInt(prefs::FORCE_RESYNCHRONIZATION, 0);
            static_cast<void>(m_preferences.setInt(prefs::FORCE_RESYNCHRONIZATION, value == 0 ? 1 : 0));
            m_preferences.save();
            ViewContentControl::apply(*browserView().webView()->page()->profile(), m_preferences);
        },
        {}, [this] { return m_preferences.getInt(prefs::FORCE_RESYNCHRONIZATION, 0) != 0; });
    on(
        SCRIPT_PROPERTIES, [this] { showScriptProperties(); }, notPlaying);
    on(HELP_CONTENTS, [this] { static_cast<void>(showHelp()); });
    on(
        CREATE_HOSTNAME_VARIABLE,
        [this] {
            // Made anew for each run, because the dialog collects its hosts once, in its
            // constructor, and the script may have changed since.
            NewHostnameVariableDlg dialog(m_document->getRoot(), this);
            // Without a host (a script without requests) there is nothing to replace.
            if (dialog.exec() != QDialog::Accepted || dialog.getHost().empty())
                return;
            m_document->variables().replaceValueWithVariable(
                dialog.getHost(), dialog.getPortVariableName(), dialog.getVariableName(), dialog.getIncludeScheme());
            m_scriptTree->onViewHint(0, nullptr); // every label may have changed
            refreshViews();
        },
        notPlaying);
    on(CLEAR_LOG_VIEW, [this] {
        // Acts only when the current tab of the lower pane is a log view and the pane is not
        // hidden. For any other tab the cast gives null and the command does nothing.
        if (auto* view = qobject_cast<LogViewEx*>(m_lowerPane->currentWidget()); view && !m_lowerPane->isHidden())
            view->clearRows();
    });
    // The reset handler dereferences the source, so this check is its precondition, not just a
    // matter of greying the menu entry.
    const auto hasDataSource = [this] { return m_document->dataSources().getOdbc() != nullptr; };
    on(
        RESET_DATA_SOURCE, [this] { m_document->dataSources().getOdbc()->reset(); }, hasDataSource);
    on(
        CLEAR_DATA_SOURCE,
        [this] {
            // Dropping the source changes the script, so the document is marked as modified; a
            // reset of the source marks nothing here.
            m_document->dataSources().setOdbc(nullptr);
            m_document->setModifiedFlag(true);
        },
        hasDataSource);
    // A database login the connect string leaves incomplete is asked for in a dialog.
    OdbcLogin::setPrompt(&OdbcLoginDlg::ask);
    on(ATTACH_VARIABLE_SOURCE, [this] {
        // The result is dropped and the views are refreshed in either case, so a cancelled dialog
        // costs a refresh and nothing more.
        static_cast<void>(variableSourceCommand(*m_document, this).attach());
        refreshViews();
    });
    on(
        DATA_SOURCE_SETTINGS,
        [this] {
            static_cast<void>(variableSourceCommand(*m_document, this).editSettings());
            refreshViews();
        },
        hasDataSource);
    // Made before the two print commands, which use it both to run and to decide whether they are
    // enabled. The callback lets it have the commands' state evaluated again, since that state
    // depends on isPrinting().
    m_print = new FramePrinting(*this, *m_browserPane->view().webView(), [this] { updateCommands(); });
    on(
        FILE_PRINT, [this] { static_cast<void>(printPage()); }, [this] { return !m_print->isPrinting(); });
    on(
        FILE_PRINT_SETUP, [this] { static_cast<void>(m_print->setUpPage()); },
        [this] { return !m_print->isPrinting(); });
}

// Forwards to the printing helper, as the two setters below do, so all three need
// registerToolCommands() to have run.
bool CMainFrame::printPage() { return m_print->printPage(); }

void CMainFrame::setPrintSetup(PrintSetup setup) { m_print->setPrintSetup(std::move(setup)); }

void CMainFrame::setPageSetup(PrintSetup setup) { m_print->setPageSetup(std::move(setup)); }

// The helper is a temporary that exists for the length of show(). No result comes back, so the
// views are refreshed whether or not a setting changed.
void CMainFrame::showPreferences(const std::wstring& startPage)
{
    FramePreferences(*this, *m_document, *m_browserPane, m_preferences, m_builtIns).show(startPage);
    refreshViews();
}

// Shows the documentation page of the root item in a sheet of its own. A root with id 1 gives the
// caption "Documentation for Item (Id=1)". Cancelling returns before anything is marked as
// modified.
void CMainFrame::showScriptProperties()
{
    Script& root = m_document->getRoot();
    CResizablePropertySheet sheet(toQString(format(SCRIPT_PROPERTIES_CAPTION, root.getId())), this);
    sheet.setObjectName(QStringLiteral("ScriptPropertiesSheet"));
    sheet.addPage(new DocumentationDlg(root));
    if (sheet.exec() != QDialog::Accepted)
        return;
    // The document and its root item are both marked, and only then are the tree and the views
    // brought up to date, so they are redrawn from the final state.
    m_document->setModifiedFlag(true);
    root.setModified(root.getId());
    m_scriptTree->onViewHint(0, nullptr); // every label may have changed
    refreshViews();
}

// Opens the first entry of the recent-file list. An empty list or an empty first entry gives false
// without an attempt, so the caller can tell that nothing was opened.
bool CMainFrame::openPreviousDocument()
{
    const std::vector<std::wstring>& entries = m_recentFiles->list().getEntries();
    if (entries.empty() || entries.front().empty())
        return false;
    // Copied out of the list, since `entries` refers to the list itself and the path must stay
    // valid even if opening the document changes it.
    const std::wstring path = entries.front();
    logInfo(log, L"Loading previous script %s", path);
    return openDocument(path);
}

bool CMainFrame::showHelp() { return showHelpPage("index.html", tr("Ostrel Help")); }

// Shared by the help and tutorial commands: `file` is a name inside the "hlp" folder of the
// install directory. A missing page is logged and shown to the user and gives false; otherwise the
// page goes to the report window under `title`.
bool CMainFrame::showHelpPage(const char* file, const QString& title)
{
    // The help is a local page installed with the program: no network is contacted for it.
    const std::filesystem::path page = std::filesystem::path(MiscUtils::getInstallDirectory()) / "hlp" / file;
    // With an error code the check does not throw on a file system error; a path that cannot be
    // examined is treated like a missing page.
    std::error_code error;
    if (!std::filesystem::is_regular_file(page, error)) {
        const std::wstring text = format(texts::HELP_MISSING, page.wstring());
        logError(log, L"%s", text);
        static_cast<void>(MiscUtils::showMessage(text, MessageStyle::OK | MessageStyle::ICON_ERROR));
        return false;
    }
    m_reports->showInReportWindow(title, toQString(page.wstring()));
    return true;
}

// Returns the stored root, or asks the user to set one and reads the preference again. The finder
// calls this through its prompts, so it may block on dialogs. An empty result means that the user
// declined or left the setting empty, and callers must allow for it.
std::wstring CMainFrame::getDocumentRoot()
{
    std::wstring roots = m_preferences.getString(prefs::DOCUMENT_ROOT);
    if (!roots.empty())
        return roots;
    if (MiscUtils::showMessage(
            std::wstring(texts::DOCUMENT_ROOT_MISSING), MessageStyle::OK_CANCEL | MessageStyle::ICON_QUESTION)
        != IDOK)
        return {};
    // The title selects the page the preferences open on, so it has to match the name of that
    // page.
    showPreferences(L"Developer Settings");
    return m_preferences.getString(prefs::DOCUMENT_ROOT);
}

// Tries the editor from the preferences and reports a failure itself, so callers may drop the
// result. The qualified name is needed: without it the call would find this method, not the free
// function.
bool CMainFrame::openInEditor(const std::wstring& path)
{
    if (editor::openInEditor(m_preferences.getString(prefs::EDITOR_PATH), path))
        return true;
    static_cast<void>(
        MiscUtils::showMessage(format(texts::EDITOR_FAILED, path), MessageStyle::OK | MessageStyle::ICON_ERROR));
    return false;
}

// Writes the content to a new file named by the reports helper and opens that file in the editor.
// The extension comes without its dot: "xml" gives a name ending in ".xml", and an empty one adds
// no ending.
bool CMainFrame::showContent(const std::string& content, const std::wstring& extension)
{
    const QString name = m_reports->newFilePath(
        QStringLiteral("content-"), extension.empty() ? QString() : QLatin1Char('.') + toQString(extension));
    const std::filesystem::path file(name.toStdWString());
    try {
        // A failed write is logged and shown, and the method ends there, so the editor is never
        // started on a file that was not written.
        MiscUtils::writeFileReplacing(file, content);
    } catch (const std::exception& e) {
        const std::wstring text = format(texts::SHOW_CONTENT_FAILED, MiscUtils::getErrorMessage(e));
        logError(log, L"%s", text);
        static_cast<void>(MiscUtils::showMessage(text, MessageStyle::OK | MessageStyle::ICON_ERROR));
        return false;
    }
    return openInEditor(file.wstring());
}

// Looks for the local file behind a URL, with the finder allowed to ask the user and told to
// remember. An empty path means none was found or chosen, and nothing is opened.
void CMainFrame::editSource(Playable* item, const std::wstring& url)
{
    const std::wstring file
        = m_sourceFinder->find(item, url, SourceFinder::Remember::Yes, SourceFinder::Interactive::Yes);
    if (!file.empty())
        static_cast<void>(openInEditor(file));
}

} // namespace ostrel
