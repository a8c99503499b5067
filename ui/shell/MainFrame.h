#pragma once
// The desktop program's main window: the menus and accelerators of the command table, the tool
// bar, the status pane, the docking bars of the script tree and the tab view's pages, and the
// lower pane of log views. It owns the script document and drives its engine from the interface thread's timer.
// Scripts play in the browser view (the document's primary browser), requests and page items
// alike, unless an item names another window: the view's calls wait for the page in a nested
// event loop, and an XMLHttpRequest item's exchange runs on a worker. Either way the window stays
// responsive during play.
//
// Window size, position, the docking bars and the pages in each are kept in the settings when the
// window closes and come back when it is made again.
//
// Its collaborators take the parts they work with (the document, the browser pane, the views, the
// command table) or the window through the narrow host of theirs that it implements: EditorHost,
// AutomationHost, PluginWindow.

#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include "ui/automation/AutomationHost.h"
#include "ui/browser/ViewKeys.h"
#include "ui/plugins/PluginWindow.h"
#include "ui/shell/EditorHost.h"
#include "ui/shell/FrameSchedule.h"
#include "ui/shell/PlayFollower.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QPrinter;
class QSplitter;
class QTabWidget;
class QTextBrowser;

namespace log4cpp {
class Category;
}

namespace ostrel {

class BrowserBarDlg;
class BuiltInVariables;
class CBrowserView;
class COstrelDoc;
class CScriptTreeView;
class DefaultHandlerHost;
class DocumentCommands;
class FrameBrowserPane;
class FrameCommands;
class FrameLayout;
class FramePrinting;
class FrameViews;
class FrameRecentFiles;
class FrameReports;
class HandlerFactory;
class Persistent;
class PlayDocument;
class Preferences;
class PlotView;
class UpdateRequests;
class PumpedRawBrowser;
class Playable;
class RecentFileList;
class SourceFinder;
class SummaryView;
class VariableView;
namespace settings {
class Settings;
}

class CMainFrame : public QMainWindow, public EditorHost, public AutomationHost, public PluginWindow {
    Q_OBJECT
public:
    // What a file dialog answers: the chosen path, or nothing when cancelled.
    enum class FileDialogKind { Open, Save };
    using FileChooser = std::function<std::optional<std::wstring>(
        FileDialogKind kind, const QString& title, const std::wstring& proposed, const QString& filter)>;
    // Whether unsaved changes may go: true to go on (after saving when the user asked to).
    using DiscardQuestion = std::function<bool()>;
    // Whether to print, once the printer is set up (the print dialog by default).
    using PrintSetup = std::function<bool(QPrinter& printer)>;

    static constexpr int IDLE_TICK_MS = PlayFollower::IDLE_TICK_MS;
    static constexpr int PLAY_TICK_MS = PlayFollower::PLAY_TICK_MS;
    static constexpr int MAX_STATUS_LENGTH = PlayFollower::MAX_STATUS_LENGTH;

    // `settings` and `preferences` must outlive the frame.
    CMainFrame(settings::Settings& settings, Preferences& preferences, QWidget* parent = nullptr);
    ~CMainFrame() override;

    [[nodiscard]] COstrelDoc& document() override { return *m_document; }
    [[nodiscard]] PlayDocument& playDocument() override;
    [[nodiscard]] DocumentCommands& documentCommands() { return *m_documentCommands; }
    // The raw client; it plays nothing now that requests play in the view, and keeps only the
    // proxy the start-up gives it.
    [[nodiscard]] PumpedRawBrowser& browser() { return *m_browser; }
    // The embedded browser the tester sees: the window's browser pane, in the document's browser
    // list, served by its host site.
    [[nodiscard]] CBrowserView& browserView();
    // The address bar docked above the view: Go, Back and Forward drive the view, and the view's
    // address shows in it.
    [[nodiscard]] BrowserBarDlg& browserBar();
    // The action of a command of the table (menu item or accelerator), or null.
    [[nodiscard]] QAction* action(int id) const;
    // Runs a command's handler inside the exception guard; while a browser call is in progress,
    // the command runs once the call has returned (Stop makes the views' calls return at once).
    void runCommand(int id);
    [[nodiscard]] bool hasHandler(int id) const;
    // The window's command a key taken by the browser view runs; none for a key whose command the
    // window does not have.
    [[nodiscard]] static std::optional<int> commandOfViewKey(ViewKeyCommand key);

    // Opens a script into the document; false (reported) when it cannot be opened.
    bool openDocument(const std::wstring& path) override;
    void newDocument();
    // Writes the document through the named report writer to the file; false (reported) when no
    // file came of it.
    bool writeReport(const std::wstring& writerClass, const std::wstring& path);
    void setFileChooser(FileChooser chooser) { m_fileChooser = std::move(chooser); }
    void setDiscardQuestion(DiscardQuestion question) { m_discardQuestion = std::move(question); }
    void setPrintSetup(PrintSetup setup);
    // File > Print Setup...: whether to keep the printer as set up (the page set-up dialog by default).
    void setPageSetup(PrintSetup setup);
    // File > Print: prints the view's page on the printer set up; false when the user cancelled
    // or a print is still in progress. The view's printFinished tells when it is done.
    bool printPage();
    // The user's built-in variables, which the "Variables" preference page edits; must outlive
    // the frame. Without them the sheet has no such page.
    void setBuiltInVariables(BuiltInVariables* builtIns) { m_builtIns = builtIns; }
    // The scripts last opened or saved, newest first, as the File menu lists them.
    [[nodiscard]] RecentFileList& recentFiles();
    // Opens the newest script of the recent-file list, as the "Load Previous" preference asks at
    // start-up; false when the list is empty or the script could not be opened.
    bool openPreviousDocument();
    // Shows the local help page; false (reported) when it is not installed.
    bool showHelp();

    // The user's editor on a file (the "Editor Path" preference, else the desktop's opener);
    // false (reported) when it could not be started.
    bool openInEditor(const std::wstring& path);
    // The bytes in a file of the run's own folder with that extension (none when empty), opened
    // in the editor.
    bool showContent(const std::string& content, const std::wstring& extension) override;
    // The local source of a page (asking the user where needed), opened in the editor.
    void editSource(Playable* item, const std::wstring& url) override;
    // The document roots; when none are set the user is asked to set them on the preference page.
    [[nodiscard]] std::wstring getDocumentRoot();
    [[nodiscard]] SourceFinder& sourceFinder() { return *m_sourceFinder; }

    // Runs the preference sheet (opening on the page of that caption), saves the store, and lets
    // the views take the changes.
    void showPreferences(const std::wstring& startPage = {});

    // Window placement and docked views from the settings (defaults when none are saved).
    void restoreLayout();
    void saveLayout();
    // Whether the window state saved says maximised.
    [[nodiscard]] bool savedMaximized() const;

    // Enabled and ticked states of every command from the document and engine.
    void updateCommands();
    // One timer tick: the document's tick signal and the engine (both held while a view waits
    // for its page; the engine also while the raw client fetches or Stop waits for a call to
    // return), then the status pane.
    void tick();

    // The status pane's text: "Playing Step '<name>'" (or "Playing"), "Recording", "Idle"; past
    // MAX_STATUS_LENGTH characters cut to 47 and "...".
    [[nodiscard]] static std::wstring statusText(bool playing, const std::wstring* stepName, bool recording);
    [[nodiscard]] QString currentStatusText() const;

    [[nodiscard]] SummaryView& summaryView() { return *m_summaryView; }
    // The "Graph" page: the response-time graph of the item selected in the tree.
    [[nodiscard]] PlotView& plotView() { return *m_plotView; }
    [[nodiscard]] QTabWidget& lowerPane() { return *m_lowerPane; }
    [[nodiscard]] CScriptTreeView& scriptTree() { return *m_scriptTree; }
    // The "Variables" page: the document's variables and their values.
    [[nodiscard]] VariableView& variableView();
    // The views, the docking bars that hold them and the lower pane.
    [[nodiscard]] FrameViews& views() { return *m_views; }
    [[nodiscard]] QTextBrowser* reportWindowView() const;

    // --- MainFrameServices.cpp: what reaches outside the program ---
    // Asks for the delay of a scheduled run (the run's name and command shown); nothing: cancelled.
    using ScheduleAsker = FrameSchedule::Asker;
    // `at` and the program a scheduled run starts; by default `at` on the PATH and this program.
    void setSchedulePrograms(std::filesystem::path at, std::filesystem::path program);
    void setScheduleAsker(ScheduleAsker asker);
    // Schedule Execution: hands the saved script's unattended run to `at`; `at`'s answer is shown
    // when it has ended.
    void createSchedule();
    [[nodiscard]] bool isSchedulePending() const;
    // Check for Updates: asks before contacting the update server unless the user allowed it in
    // the preferences; the answer is shown when it comes.
    void checkForUpdates();
    // The first-start notification: once per user profile, and only once the user allowed
    // contacting the update server.
    void startPingIfAllowed();
    [[nodiscard]] UpdateRequests& updateRequests() { return *m_updates; }
    // Shows the tutorial page of the local help; false (reported) when it is not installed.
    bool showTutorial();

    static log4cpp::Category& log;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // --- MainFrame.cpp ---
    // The hosts' parts of the window: itself, Play and Play All as their commands, its bars and the
    // Script Tree's among them.
    [[nodiscard]] QMainWindow& mainWindow() override { return *this; }
    void play() override;
    void playAll() override;
    [[nodiscard]] ViewControlBars& bars() override;
    [[nodiscard]] CViewControlBar* scriptTreeBar() override;
    void createActions();
    void createViews();
    void onViewsUpdated(long hint, Persistent* object);
    void refreshViews();
    void updateTitle();
    void toggleLowerPane(bool keepOpen, const QString& page);
    // Whether the raw client fetches or a view of the document waits for its page.
    [[nodiscard]] bool isBrowserInCall() const;

    // --- MainFrameCommands.cpp ---
    void registerCommands();
    void registerFileCommands();
    void registerViewCommands();
    // --- MainFrameTools.cpp ---
    void registerToolCommands();
    // --- MainFrameServices.cpp ---
    void registerServiceCommands();
    // --- MainFrameSelection.cpp ---
    void registerSelectionCommands();
    bool showHelpPage(const char* file, const QString& title);
    void showScriptProperties();
    void on(int id, std::function<void()> run, std::function<bool()> enabled = {}, std::function<bool()> checked = {});
    [[nodiscard]] bool maybeDiscard();
    bool saveDocument(bool askForName);
    [[nodiscard]] std::optional<std::wstring> chooseFile(
        FileDialogKind kind, const QString& title, const std::wstring& proposed, const QString& filter);
    // Gives the tree the "Script Tree Annotations" setting (summary overlays on its nodes).
    void applyAnnotationsSetting();

    settings::Settings& m_settings;
    Preferences& m_preferences;
    BuiltInVariables* m_builtIns = nullptr;
    std::unique_ptr<FrameCommands> m_commands; // the command table, its menus and tool bar
    std::unique_ptr<FrameRecentFiles> m_recentFiles;
    std::unique_ptr<FrameLayout> m_layout; // placement, docked views, lower pane
    std::unique_ptr<SourceFinder> m_sourceFinder;
    std::unique_ptr<PumpedRawBrowser> m_browser;
    std::unique_ptr<COstrelDoc> m_document;
    std::unique_ptr<DefaultHandlerHost> m_handlerHost;
    std::unique_ptr<HandlerFactory> m_handlerFactory;
    std::unique_ptr<DocumentCommands> m_documentCommands;
    std::unique_ptr<FrameViews> m_views; // the views, their docking bars and the lower pane
    FileChooser m_fileChooser;
    DiscardQuestion m_discardQuestion;
    FramePrinting* m_print = nullptr; // File > Print and Print Setup; a child of the frame
    std::unique_ptr<PlayFollower> m_play; // the tick, the holds during browser calls, the status pane
    QTimer m_refreshTimer;
    std::unique_ptr<FrameReports> m_reports; // reports, exports and the files the window shows
    QSplitter* m_splitter = nullptr;
    // The view, its host, its popups' frames, its recorder and the address bar.
    std::unique_ptr<FrameBrowserPane> m_browserPane;
    // The views m_views made, for the commands.
    QTabWidget* m_lowerPane = nullptr;
    CScriptTreeView* m_scriptTree = nullptr;
    SummaryView* m_summaryView = nullptr;
    PlotView* m_plotView = nullptr;
    std::unique_ptr<FrameSchedule> m_schedule; // Schedule Execution through `at`
    UpdateRequests* m_updates = nullptr; // a child of the frame
};

} // namespace ostrel
