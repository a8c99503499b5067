#pragma once
// The program's script document: the one implementation of ScriptDocument, used by the main
// window, by every background load-test session (its private copy) and by the console runner.
// It owns the root Script and through it the tree, the engine, the variables, the undo and redo
// stacks, the item cache and its load-test side (through the abstract LoadTestHost, which the
// load-test folder provides).
//
// Its jobs are done by parts it owns, one per job: the file body (DocumentFile), the variables
// (DocumentVariables), the data sources (DocumentDataSources), play and record commands
// (PlayCommands, RecordCommands), the browsers (DocumentBrowsers), the source monitors
// (SourceMonitors), the export (DocumentExporter) and the tree's selection (ItemSelection). Its
// own operations delegate to them. Layers reach the document through the interfaces they own,
// registered here and asked for with ScriptDocument::find/get: PlayDocument, BrowserDocument,
// ExportableDocument, CheckPlayHost, VariableHost, SaveHost, RecordingHost, HandlerFactoryOwner,
// LoadTestHost, DocumentFile and DocumentVariables.
//
// No window is needed: views learn of changes only through the views-update hook (setViewsUpdater)
// and the ScriptDocument signals; questions to the user (whether to save recorded responses) go
// through injectable hooks. Everything runs on the thread that owns the document, except
// cacheItem/uncacheItem, which are locked because items are made and destroyed from other threads.

#include "app/browserhost/RecordingHost.h"
#include "app/items/playhost/CheckPlayHost.h"
#include "app/items/variables/PlayHandler.h"
#include "app/items/variables/VariableHost.h"
#include "app/items/save/SaveHost.h"
#include "app/shell/DocumentBrowsers.h"
#include "app/shell/DocumentDataSources.h"
#include "app/shell/DocumentHints.h"
#include "app/shell/DocumentVariables.h"
#include "app/shell/ItemSelection.h"
#include "app/shell/PlayCommands.h"
#include "app/shell/RecordCommands.h"
#include "app/shell/SourceMonitors.h"
#include "app/tree/HandlerFactoryOwner.h"
#include "app/tree/HandlerHost.h"
#include "core/browser/BrowserDocument.h"
#include "core/engine/PlayDocument.h"
#include "core/model/PreferenceSource.h"
#include "core/model/ItemCache.h"
#include "core/engine/Script.h"
#include "core/model/ScriptDocument.h"
#include "core/model/Version.h"
#include "core/report/ExportableDocument.h"

#include <boost/signals2/signal.hpp>

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace log4cpp {
class Category;
}

namespace ostrel {

class BrowserElements;
class CXArchive;
class DocumentExporter;
class DocumentFile;
class DocumentToolboxes;
class LoadTestHost;
class ExportSource;
class Preferences;
class SourceFinder;
class SourceUpdateChecker;
class TemplateCache;

class COstrelDoc : public PlayDocument,
                   public BrowserDocument,
                   public VariableHost,
                   public SaveHost,
                   public HandlerFactoryOwner {
public:
    using DataSourceMap = DocumentDataSources::Map;
    using ViewsUpdater = std::function<void(long hint, Persistent* object)>;
    // Forgets what the tree views keep of an item and its subtree (the handler factory's part).
    using ItemForgetter = std::function<void(ScriptItem& item)>;
    // True while the keys that force navigation recording (Ctrl and Alt) are held down.
    using KeyboardQuery = std::function<bool()>;
    // The "Save Response Content?" question: whether to save the responses, and whether the
    // user ticked "Remember my decision".
    struct SaveResponsesAnswer {
        bool saveResponses = true;
        bool remember = false;
    };
    using SaveResponsesQuestion = std::function<SaveResponsesAnswer()>;
    // Whether to load a file of a newer program version (the file's and the program's codes).
    using UpgradeQuestion = std::function<bool(int fileVersion, int programVersion)>;

    // `preferences` (not owned, may be null: every preference then has its default) must outlive
    // the document; so must `builtIns` when given.
    explicit COstrelDoc(PreferenceSource* preferences = nullptr);
    ~COstrelDoc() override;

    // --- hooks of the host (all optional) ---
    void setViewsUpdater(ViewsUpdater updater) { m_viewsUpdater = std::move(updater); }
    void setItemForgetter(ItemForgetter forgetter) { m_itemForgetter = std::move(forgetter); }
    // The factory of the tree that shows the script (none while no tree does); the document
    // owns it, and a new one replaces the old with all its handlers.
    [[nodiscard]] HandlerFactory* getHandlerFactory() override { return m_handlerFactory.get(); }
    void setHandlerFactory(std::unique_ptr<HandlerFactory> factory) override;
    void setKeyboardQuery(KeyboardQuery query) { m_record.setKeyboardQuery(std::move(query)); }
    void setSaveResponsesQuestion(SaveResponsesQuestion question) { m_saveResponsesQuestion = std::move(question); }
    void setUpgradeQuestion(UpgradeQuestion question) { m_upgradeQuestion = std::move(question); }
    void setPreferences(PreferenceSource* preferences) { m_preferences = preferences; }
    // The program's built-in variables, copied into every new or loaded document.
    void setBuiltInVariables(const VariableMap* builtIns) { m_variables.setBuiltIns(builtIns); }
    [[nodiscard]] const VariableMap* getBuiltInVariables() const { return m_variables.builtIns(); }
    // Variables given on the command line: defined in the first body read, then emptied.
    void setCommandLineVariables(std::map<std::wstring, std::wstring>* variables)
    {
        m_commandLineVariables = variables;
    }

    // Fired by the browser view when a browse starts, and for navigations no new browse started.
    LazySignal<void(std::shared_ptr<BrowseContext>)> newBrowseSignal;
    LazySignal<void(std::shared_ptr<BrowseContext>)> passiveNavigationSignal;

    // --- ScriptDocument, PlayDocument and BrowserDocument ---
    std::wstring expandVariables(std::wstring_view text, ExecutionContext* context) override;
    std::wstring expandVariables(std::wstring_view text) override;
    void setPrimaryBrowser(Browser* browser) override { m_browsers.setPrimary(browser); }
    Browser* findBrowser(std::wstring_view windowName) override { return m_browsers.find(windowName); }
    Browser* getPrimaryBrowser() override { return m_browsers.getPrimary(); }
    Browser* getActiveBrowser() override { return m_browsers.getActive(); }
    BrowserList* getBrowserList() override { return m_browsers.getList(); }
    ScriptItem* getScript() override { return &m_root; }
    bool getRecordResponses() override { return m_recordResponses; }
    void setRecordResponses(bool record) override { m_recordResponses = record; }
    ScriptIterator* getPlayPosition() override;
    ItemCacheMap getItemCache() override { return m_itemCache.snapshot(); }
    ScriptItem* findCachedItem(long id) override { return m_itemCache.find(id); }
    void cacheItem(ScriptItem& item) override { m_itemCache.cacheItem(item); }
    void uncacheItem(ScriptItem& item) override;
    void visitAutoLinkVariables(Linkable& item) override { m_variables.visitAutoLink(item); }
    int getVersion() override;
    void addUndo(std::unique_ptr<Undo> undo) override;
    void addUndo(std::shared_ptr<Undo> undo) override;
    UndoStack& getUndoStack() override { return m_undoStack; }
    std::shared_ptr<OperationResult> takeScriptResult() override { return m_browsers.takeScriptResult(); }
    void releaseDataSource(long id) override { m_dataSources.release(id); }
    void addDataSourceReference(long id) override { m_dataSources.addReference(id); }
    VariableDataSource* getDataSourceForVariable(std::wstring_view name) override;
    VariableDataSource* getDataSource(long id) override { return m_dataSources.get(id); }
    void updateViews(long hint, Persistent* object) override;
    [[nodiscard]] bool exportDocument(
        DocumentWriter& writer, const std::wstring& path, const std::wstring& stylesheetPath, ExportMode mode);
    VariableMap getVariables() override { return m_variables.map(); }
    PreferenceSource* getPreferences() override;
    void pause() override { m_play.pause(); }
    void stop() override { m_play.stop(); }
    ScriptEngine* getScriptEngine() override { return m_engine.get(); }
    std::wstring getDataSourceValue(std::wstring_view name) override;
    bool hasDataSource(std::wstring_view name) override;
    void setCurrentStep(Step* step) override { m_play.setCurrentStep(step); }
    std::shared_ptr<Variable> getVariable(std::wstring_view name) override { return m_variables.get(name); }
    std::unique_ptr<ScriptItem> loadTemplate(TemplateBinding& binding) override;
    std::shared_ptr<Response> getLastResponse() override { return m_browsers.getLastResponse(); }
    void setLastResponse(std::shared_ptr<Response> response) override
    {
        m_browsers.setLastResponse(std::move(response));
    }

    // --- document state ---
    [[nodiscard]] Script& getRoot() { return m_root; }
    [[nodiscard]] ScriptEngine& getEngine() { return *m_engine; }
    [[nodiscard]] UndoStack& getRedoStack() { return m_redoStack; }
    [[nodiscard]] const std::wstring& getPathName() const override { return m_pathName; }
    void setPathName(std::wstring path) { m_pathName = std::move(path); }
    [[nodiscard]] bool isModified() const override { return m_modified; }
    // Clearing the flag (the script was opened, saved or is dropped on purpose) also forgets
    // the results played since.
    void setModifiedFlag(bool modified = true) override
    {
        m_modified = modified;
        if (!modified)
            m_unsavedResults = false;
    }
    // An item played since the script was opened or saved: its results (records and counts) are
    // the script's and go with it when it is saved. Unlike an edit, they leave the modified flag
    // alone (an unsaved script starts no external threads).
    [[nodiscard]] bool hasUnsavedResults() const { return m_unsavedResults; }
    void noteResults() { m_unsavedResults = true; }
    // The warnings items left while the last file was read; the view shows them once and empties them.
    [[nodiscard]] std::vector<std::wstring>& getLoadWarnings() { return m_loadWarnings; }
    void setScriptResult(std::shared_ptr<OperationResult> result) override
    {
        m_browsers.setScriptResult(std::move(result));
    }
    [[nodiscard]] bool isToolDocument() const { return m_isToolDocument; }
    [[nodiscard]] bool isQuitRequested() const { return m_quitRequested; }
    void requestQuit() { m_quitRequested = true; }

    // The item with the current step's id, or null.
    [[nodiscard]] Step* getCurrentStep() { return m_play.getCurrentStep(); }

    // --- recording (RecordCommands implements RecordingHost) ---
    using BrowseSignal = RecordingHost::BrowseSignal;
    using NewBrowseSignal = CheckPlayHost::NewBrowseSignal;
    [[nodiscard]] BrowseSignal& getPassiveNavigationSignal() { return passiveNavigationSignal; }
    [[nodiscard]] Step* getRecordingStep() { return getCurrentStep(); }
    [[nodiscard]] bool areRecordKeysHeld() const { return m_record.areRecordKeysHeld(); }
    void forgetItem(ScriptItem& item);
    [[nodiscard]] LoadedFormStates& getLoadedFormStates() { return m_browsers.getLoadedFormStates(); }
    // Play restricted to one item's subtree; 0 is the whole script.
    void setPlayScope(long id) { m_play.setPlayScope(id); }
    [[nodiscard]] ScriptItem* getPlayScopeItem() { return m_play.getPlayScopeItem(); }
    // Whether the Playing state may go on past this item without pausing at it.
    [[nodiscard]] bool shouldPlayThrough(ScriptItem* item) override { return m_play.shouldPlayThrough(item); }
    // The nearest ancestor step inherited from a template, or null.
    [[nodiscard]] static Step* findInheritedParentStep(ScriptItem* item)
    {
        return PlayCommands::findInheritedParentStep(item);
    }
    void resetBrowsers() { m_browsers.reset(); }

    // The multi-selection of the script tree.
    [[nodiscard]] const std::vector<long>& getSelectedItemIds() const { return m_selection.getIds(); }
    [[nodiscard]] bool isSelected(long id) const { return m_selection.isSelected(id); }
    void selectItem(long id) { m_selection.select(id); }
    void deselectItem(long id) { m_selection.deselect(id); }
    void clearSelection();

    // Record modes: 1 on top means navigations are recorded instead of requests.
    [[nodiscard]] bool isNavigationRecordMode() const { return m_record.isNavigationRecordMode(); }
    void pushRecordMode(int mode) { m_record.pushRecordMode(mode); }
    void popRecordMode() { m_record.popRecordMode(); }
    void setRecordMode(bool navigations) { m_record.setRecordMode(navigations); }
    // The mode the stack chose, whatever keys are held: what the record-mode command shows and
    // flips (its own keys hold Ctrl and Alt down).
    [[nodiscard]] bool isNavigationRecordModeChosen() const { return m_record.isNavigationRecordModeChosen(); }

    // --- what assertions and timers need of the document while it plays (PlayCommands
    // implements CheckPlayHost) ---
    // Timers that make play wait: the first pushes PLAY_TIMER_WAIT, the last pops it.
    void addPendingTimer(long id) { m_play.addPendingTimer(id); }
    // Returns the number still pending.
    std::size_t removePendingTimer(long id) { return m_play.removePendingTimer(id); }
    [[nodiscard]] NewBrowseSignal& getNewBrowseSignal() { return newBrowseSignal; }
    [[nodiscard]] bool hasPendingTimers() { return m_play.hasPendingTimers(); }
    // The Playing state completes the item a cascading wait held; nothing in other states.
    void completePlayingItem(Playable* item) { m_play.completePlayingItem(item); }
    // The record's page in the failure sheet, over the sheet browser only (see setSheetBrowser).
    [[nodiscard]] std::optional<bool> showFailureSheet(AssertionFailure& record)
    {
        return m_play.showFailureSheet(record);
    }
    // The program's own view: while it is the primary browser, a failing assertion that alerts
    // shows its record's page in a sheet instead of the browser's message. Null for none.
    void setSheetBrowser(const Browser* browser) { m_play.setSheetBrowser(browser); }
    // A failure record travels with the next result of the load-test worker playing this copy.
    void postResult(long id) { m_play.postResult(id); }

    // The document's load-test side (made at construction by the registered factory; null in a
    // program without one). It owns the workers, their results and the results listener, and is
    // shut down first as the document goes.
    [[nodiscard]] LoadTestHost* getLoadTestHost() { return m_loadTest.get(); }

    // The data-source registry (the document owns the sources).
    void addDataSource(std::unique_ptr<VariableDataSource> source) override;
    void removeDataSource(long id) { m_dataSources.remove(id); }
    // Drops every source no variable refers to.
    void sweepDataSources();
    void destroyDataSources() { m_dataSources.destroy(); }
    [[nodiscard]] const DataSourceMap& getDataSources() const { return m_dataSources.map(); }
    // The document-wide data source whose columns supply variables of the same names.
    [[nodiscard]] VariableDataSource* getOdbcDataSource() const { return m_dataSources.getOdbc(); }
    void setOdbcDataSource(std::unique_ptr<VariableDataSource> source);

    // The clear-results command: deletes the recorded responses, assertion failures and response
    // errors under the item, drops response containers left empty, resets assertions, clears
    // summaries, thread items' histories and execution records, then the root's summary.
    void removeResponses(ScriptItem* item);

    // Load-test sessions counted in the tree, and whether anything plays.
    [[nodiscard]] int getThreadCount();
    [[nodiscard]] bool isPlaying();

    // Empties the document: see the implementation for the order, which matters.
    void resetDocument();

    // --- variables (DocumentVariables does the work) ---
    [[nodiscard]] DocumentVariables& variables() { return m_variables; }
    std::shared_ptr<Variable> defineVariable(const std::wstring& name, const std::wstring& value) override;
    void setVariableValue(const std::wstring& name, const std::wstring& value) override;
    void addVariable(std::shared_ptr<Variable> variable) override { m_variables.add(std::move(variable)); }
    void removeVariable(const std::wstring& name) override;
    bool setVariableProperty(const std::wstring& name, std::wstring_view property, std::wstring_view value);
    [[nodiscard]] std::wstring getVariableProperty(const std::wstring& name, std::wstring_view property);
    bool addValueToVariable(const std::wstring& name, const std::wstring& value);
    void reloadBuiltInVariables() { m_variables.reloadBuiltIns(); }
    void linkVariableToScript(const std::wstring& name);
    // Every request whose host (or host without its port) is `value` refers to the host variable
    // instead (and to the port variable for the port, when one is named); the variables are
    // defined with the values replaced.
    void replaceValueWithVariable(const std::wstring& value, const std::wstring& portVariableName,
        const std::wstring& hostVariableName, bool includeProtocol);
    [[nodiscard]] std::wstring getVariableNames() const { return m_variables.names(); }
    // Sets every automatic variable from the current page: all matches of its expression, or
    // nothing when the page has none. The engine states call it after every page.
    void updateAutomaticVariables() override;

    // --- automatic-increment marks (the play handlers; no play step acts on them) ---
    using PlayHandlers = std::vector<std::unique_ptr<PlayHandler>>;
    [[nodiscard]] const PlayHandlers& getPlayHandlers() const { return m_playHandlers; }
    // Adds a mark for an existing variable (a second call adds a second mark).
    void enableAutoIncrement(const std::wstring& name);
    // Removes the variable's first mark.
    void disableAutoIncrement(const std::wstring& name);
    // The variable's first mark, or null.
    [[nodiscard]] PlayHandler* findAutoIncrementHandler(const std::wstring& name) const;

    // --- files (OstrelDocFile.cpp) ---
    bool onNewDocument();
    // A script, template or tool by the path's ending; false when nothing was opened (then the
    // document is a new untitled one when the failure emptied it).
    bool onOpenDocument(const std::wstring& path);
    // Writes beside the file and replaces it only when everything was written.
    bool onSaveDocument(const std::wstring& path);
    // Reads or writes the document body by the archive's direction (DocumentFile does the work).
    void serializeDocumentBody(CXArchive& archive);
    void serializeTemplate(CXArchive& archive);
    void serializeTool(CXArchive& archive);
    [[nodiscard]] DocumentFile& file() { return *m_file; }
    // The display name of the tool loaded or to be saved.
    [[nodiscard]] const std::wstring& getToolName() const { return m_toolName; }
    void setToolName(std::wstring name) { m_toolName = std::move(name); }
    void setToolDocument(bool tool) { m_isToolDocument = tool; }
    void validateScriptIds();
    // The page a non-script path opened (the browser view opens it first when it shows).
    [[nodiscard]] const std::wstring& getPageToOpen() const { return m_pageToOpen; }

    // What the report and export writers read.
    [[nodiscard]] ExportSource& exportSource();

    // --- source monitoring (SourceUpdateChecker): items played again when their files change ---
    // Finds the local files behind URLs (not owned; none: no URL finds a file). It must outlive
    // the document or be unset first.
    void setSourceFinder(SourceFinder* finder) { m_sourceMonitors.setFinder(finder); }
    // The local file behind the URL for the item, looked up without asking the user or
    // remembering it; empty when none is found.
    [[nodiscard]] std::wstring findSourceFile(Playable& item, const std::wstring& url)
    {
        return m_sourceMonitors.findSourceFile(item, url);
    }
    // Watches the file at `location` for the item (with FindSource::Yes a URL whose file is looked
    // up first, asking the user when needed and remembering it for items other than steps); a
    // second file adds to the item's checker. Nothing is watched when no file is found. The views
    // are updated in any case.
    void monitorSource(Playable& item, const std::wstring& location, FindSource find)
    {
        m_sourceMonitors.monitor(item, location, find);
    }
    // Ends the item's checker when it has one; the views are updated in any case.
    void stopMonitoringSource(long id) { m_sourceMonitors.stop(id); }
    [[nodiscard]] bool isSourceMonitored(long id) const { return m_sourceMonitors.isMonitored(id); }
    // The item's checker, or null.
    [[nodiscard]] const SourceUpdateChecker* getSourceMonitor(long id) const { return m_sourceMonitors.get(id); }

    // --- the custom toolboxes ("tool" and "check"), read from the tools folder on first use ---
    [[nodiscard]] DocumentToolboxes& toolboxes() { return *m_toolboxes; }
    // After every toolbox change and after a script is read: each Custom item takes its tool's
    // newer content.
    void refreshCustomItems();

    static log4cpp::Category& log;

private:
    friend class DocumentFile;
    friend class DocumentVariables;
    friend class PlayCommands;

    void installDefaultResponsePolicy();
    void registerInterfaces();
    void reportSaveLoadException(const std::wstring& path, const std::wstring& message, bool saving);
    // The literal every match of an automatic variable's expression starts with, or "".
    [[nodiscard]] static const std::string& automaticLiteral(const std::wstring& expression);
    // The automatic variables whose literal the page may hold, searched for in it. Apart from
    // updateAutomaticVariables, which runs after every item: its setter would take room in that
    // frame every time, on a stack a load-test session keeps.
    [[gnu::noinline]] void setAutomaticVariables(
        const std::vector<std::shared_ptr<Variable>>& automatic, const std::shared_ptr<BrowserElements>& page);
    [[nodiscard]] bool saveResponsesChoice();

    // Declared first, destroyed last: every item below leaves it as it dies.
    ItemCache m_itemCache;
    // Shut down at the start of the destructor; destroyed after the tree, whose thread items
    // still reach it as they go.
    std::unique_ptr<LoadTestHost> m_loadTest;
    std::vector<std::wstring> m_loadWarnings;
    std::unique_ptr<ScriptEngine> m_engine;
    PlayHandlers m_playHandlers;
    DocumentBrowsers m_browsers;
    PlayCommands m_play { *this };
    RecordCommands m_record { *this };
    ItemSelection m_selection;
    std::int32_t m_versionMajor = FORMAT_VERSION_CODE / 10000;
    std::int32_t m_versionMinor = FORMAT_VERSION_CODE % 10000 / 100;
    std::int32_t m_versionPatch = FORMAT_VERSION_CODE % 100;
    bool m_recordResponses = true;
    bool m_isToolDocument = false;
    bool m_quitRequested = false;
    bool m_modified = false;
    bool m_unsavedResults = false;
    UndoStack m_undoStack;
    UndoStack m_redoStack;
    std::wstring m_pathName;
    std::wstring m_pageToOpen;
    std::wstring m_toolName;
    PreferenceSource* m_preferences;
    std::map<std::wstring, std::wstring>* m_commandLineVariables = nullptr;
    ViewsUpdater m_viewsUpdater;
    ItemForgetter m_itemForgetter;
    std::unique_ptr<HandlerFactory> m_handlerFactory;
    SaveResponsesQuestion m_saveResponsesQuestion;
    UpgradeQuestion m_upgradeQuestion;
    std::unique_ptr<TemplateCache> m_templateCache;
    std::unique_ptr<DocumentFile> m_file;
    std::unique_ptr<DocumentExporter> m_exporter;
    std::unique_ptr<DocumentToolboxes> m_toolboxes;
    // Item id -> its checker; each checker listens to tickSignal until it goes.
    SourceMonitors m_sourceMonitors { *this };
    // Items: the sources and the tree are destroyed before the cache they leave.
    DocumentDataSources m_dataSources;
    DocumentVariables m_variables { *this };
    Script m_root;
};

} // namespace ostrel
