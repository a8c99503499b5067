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
// through injectable hooks. Everything runs on the thread that owns the document, the item cache
// included: items of the document are made, renumbered, destroyed and looked up on that thread.

#include "app/browserhost/RecordingHost.h"
#include "app/items/playhost/CheckPlayHost.h"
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

    // Fired by the browser view when a browse starts, and for navigations no new browse started.
    LazySignal<void(std::shared_ptr<BrowseContext>)> newBrowseSignal;
    LazySignal<void(std::shared_ptr<BrowseContext>)> passiveNavigationSignal;

    // --- ScriptDocument, PlayDocument and BrowserDocument ---
    VariableSource& variableSource() override { return m_variables; }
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
    // Whether the Playing state may go on past this item without pausing at it.
    [[nodiscard]] bool shouldPlayThrough(ScriptItem* item) override { return m_play.shouldPlayThrough(item); }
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
    [[nodiscard]] bool isModified() const override { return m_modified; }
    // Clearing the flag (the script was opened, saved or is dropped on purpose) also forgets
    // the results played since (DocumentFile::hasUnsavedResults).
    void setModifiedFlag(bool modified = true) override;
    void setScriptResult(std::shared_ptr<OperationResult> result) override
    {
        m_browsers.setScriptResult(std::move(result));
    }
    [[nodiscard]] bool isQuitRequested() const { return m_quitRequested; }
    void requestQuit() { m_quitRequested = true; }

    // --- the parts, one per job: callers name the part they use ---
    // Play: pause and stop, the play scope, the current step, the timers that hold play and the
    // failure sheet (it implements CheckPlayHost).
    [[nodiscard]] PlayCommands& play() { return m_play; }
    // Record modes and the keys that force navigations (it implements RecordingHost).
    [[nodiscard]] RecordCommands& record() { return m_record; }
    // The primary browser, the browser windows, the pages' loaded forms.
    [[nodiscard]] DocumentBrowsers& browsers() { return m_browsers; }
    // The multi-selection of the script tree.
    [[nodiscard]] ItemSelection& selection() { return m_selection; }
    // Items played again when their files change, and the finder of the files behind URLs.
    [[nodiscard]] SourceMonitors& sourceMonitors() { return m_sourceMonitors; }
    // The data sources the document owns, and the document-wide one.
    [[nodiscard]] DocumentDataSources& dataSources() { return m_dataSources; }
    // What the report and export writers read, and writing the document through a writer.
    [[nodiscard]] DocumentExporter& exporter() { return *m_exporter; }

    // The document's load-test side (made at construction by the registered factory; null in a
    // program without one). It owns the workers, their results and the results listener, and is
    // shut down first as the document goes.
    [[nodiscard]] LoadTestHost* getLoadTestHost() { return m_loadTest.get(); }

    // The document owns the source from then on.
    void addDataSource(std::unique_ptr<VariableDataSource> source) override;

    // Whether the engine plays or load-test sessions run (PlayCommands::getThreadCount).
    [[nodiscard]] bool isPlaying();

    // --- variables (DocumentVariables does the work) ---
    [[nodiscard]] DocumentVariables& variables() { return m_variables; }
    std::shared_ptr<Variable> defineVariable(const std::wstring& name, const std::wstring& value) override;
    void setVariableValue(const std::wstring& name, const std::wstring& value) override;
    void addVariable(std::shared_ptr<Variable> variable) override { m_variables.add(std::move(variable)); }
    void removeVariable(const std::wstring& name) override;
    // Sets every automatic variable from the current page (DocumentVariables::updateAutomatic).
    void updateAutomaticVariables() override;

    // --- the file: New, Open, Save, the body, templates and tools ---
    [[nodiscard]] DocumentFile& file() { return *m_file; }

    // --- the custom toolboxes ("tool" and "check"), read from the tools folder on first use ---
    [[nodiscard]] DocumentToolboxes& toolboxes() { return *m_toolboxes; }

    static log4cpp::Category& log;

private:
    friend class DocumentFile;
    friend class DocumentVariables;

    // Declared first, destroyed last: every item below leaves it as it dies.
    ItemCache m_itemCache;
    // Shut down at the start of the destructor; destroyed after the tree, whose thread items
    // still reach it as they go.
    std::unique_ptr<LoadTestHost> m_loadTest;
    std::unique_ptr<ScriptEngine> m_engine;
    DocumentBrowsers m_browsers;
    PlayCommands m_play { *this, newBrowseSignal };
    RecordCommands m_record { { m_play, m_browsers, *this, *this, newBrowseSignal, passiveNavigationSignal,
        m_itemForgetter } };
    ItemSelection m_selection { *this };
    std::int32_t m_versionMajor = FORMAT_VERSION_CODE / 10000;
    std::int32_t m_versionMinor = FORMAT_VERSION_CODE % 10000 / 100;
    std::int32_t m_versionPatch = FORMAT_VERSION_CODE % 100;
    bool m_recordResponses = true;
    bool m_quitRequested = false;
    bool m_modified = false;
    UndoStack m_undoStack;
    UndoStack m_redoStack;
    std::wstring m_pathName;
    PreferenceSource* m_preferences;
    ViewsUpdater m_viewsUpdater;
    ItemForgetter m_itemForgetter;
    std::unique_ptr<HandlerFactory> m_handlerFactory;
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
