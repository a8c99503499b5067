#pragma once
// A windowless ScriptDocument for tests: a root item, the item cache, play position, undo stack,
// version and a record of the calls items make into their document. Everything the tests do not
// need answers null, empty or false. "${name}" expansion is the program's own, over `variables`.
// Tests of later layers (engine, archives) reuse it: it offers
// the play side, the browsers and the export interfaces as the program's document does.

#include "core/browser/BrowserDocument.h"
#include "core/engine/PlayDocument.h"
#include "core/model/PreferenceSource.h"
#include "core/model/ItemCache.h"
#include "core/model/ScriptDocument.h"
#include "core/model/ScriptItem.h"
#include "core/model/ScriptIterator.h"
#include "core/model/VariableSource.h"
#include "core/report/ExportableDocument.h"

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace ostrel::test {

class TestDocument : public PlayDocument, public BrowserDocument, public ExportableDocument, public VariableSource {
public:
    // Builds the root item (a plain ScriptItem, id 1) unless ids are switched off first.
    TestDocument();
    ~TestDocument() override;

    // Replaces the root (the old tree is destroyed); the document holds it for its life.
    ScriptItem& setRoot(std::unique_ptr<ScriptItem> root);
    ScriptItem& root() { return *m_root; }
    // Makes new items take id 0 (and stay out of the cache), or ids again.
    void disableIds() { disableItemIds(); }
    void enableIds() { enableItemIds(); }
    void setPlayPosition(std::unique_ptr<ScriptIterator> position) { m_playPosition = std::move(position); }
    void setVersion(int version) { m_version = version; }
    [[nodiscard]] std::size_t cacheSize() const { return m_cache.size(); }

    // Plugged in by tests of later layers. With an engine, the play position is the engine's.
    void setScriptEngine(ScriptEngine* engine) { m_engine = engine; }
    // Replaces the map-backed preferences (null goes back to them).
    void setPreferences(PreferenceSource* preferences) { m_preferences = preferences; }
    // What getPreferences answers unless replaced: name -> text ("Enable Advanced Tracing" -> "1").
    std::map<std::wstring, std::wstring, std::less<>> preferences;
    // The browsers findBrowser answers by window name.
    std::map<std::wstring, Browser*, std::less<>> browsers;
    // How often items paused or stopped the document.
    int pauseCount = 0;
    int stopCount = 0;
    // The variables getVariables, getVariable and expansion answer from.
    VariableMap variables;
    // The variable of that name with the value, made when missing.
    void defineVariable(const std::wstring& name, const std::wstring& value);
    // The data sources by item id, with the reference counts variables keep on them: a source
    // whose count drops to 0 or below on release is removed.
    std::map<long, std::shared_ptr<VariableDataSource>> dataSources;
    VariableDataSource& addDataSource(std::shared_ptr<VariableDataSource> source);
    // Answers loadTemplate; without one every template is missing (MissingTemplateException).
    std::function<std::unique_ptr<ScriptItem>(TemplateBinding&)> templateLoader;

    // What items asked of the document.
    std::vector<Linkable*> autoLinkVisits;
    std::vector<std::pair<long, Persistent*>> viewUpdates;

    VariableSource& variableSource() override { return *this; }
    const Variable* findVariable(const std::wstring& name) const override;
    VariableDataSource* dataSourceFor(std::wstring_view name) override { return getDataSourceForVariable(name); }
    // The record of the engine's playing item, with an engine that plays.
    UsedValues* playingItemValues() override;
    log4cpp::Category& expansionLog() const override;
    void setPrimaryBrowser(Browser* browser) override { m_primaryBrowser = browser; }
    Browser* findBrowser(std::wstring_view windowName) override;
    Browser* getPrimaryBrowser() override { return m_primaryBrowser; }
    Browser* getActiveBrowser() override { return m_primaryBrowser; }
    BrowserList* getBrowserList() override { return nullptr; }
    ScriptItem* getScript() override { return m_root.get(); }
    bool getRecordResponses() override { return m_recordResponses; }
    void setRecordResponses(bool record) override { m_recordResponses = record; }
    ScriptIterator* getPlayPosition() override;
    ItemCacheMap getItemCache() override { return m_cache.snapshot(); }
    ScriptItem* findCachedItem(long id) override { return m_cache.find(id); }
    void cacheItem(ScriptItem& item) override { m_cache.cacheItem(item); }
    void uncacheItem(ScriptItem& item) override { m_cache.uncacheItem(item); }
    // Records the visit, then offers the auto-link variables of `variables`.
    void visitAutoLinkVariables(Linkable& item) override;
    int getVersion() override { return m_version; }
    void addUndo(std::unique_ptr<Undo> undo) override;
    void addUndo(std::shared_ptr<Undo> undo) override;
    UndoStack& getUndoStack() override { return m_undoStack; }
    std::shared_ptr<OperationResult> takeScriptResult() override { return std::move(m_scriptResult); }
    void setScriptResult(std::shared_ptr<OperationResult> result) override { m_scriptResult = std::move(result); }
    void releaseDataSource(long id) override;
    void addDataSourceReference(long id) override;
    VariableDataSource* getDataSourceForVariable(std::wstring_view name) override;
    VariableDataSource* getDataSource(long id) override;
    void updateViews(long hint, Persistent* object) override { viewUpdates.emplace_back(hint, object); }
    bool exportDocument(
        DocumentWriter& writer, const std::wstring& path, const std::wstring& stylesheetPath, ExportMode mode) override;
    VariableMap getVariables() override { return variables; }
    PreferenceSource* getPreferences() override;
    void pause() override { ++pauseCount; }
    void stop() override { ++stopCount; }
    ScriptEngine* getScriptEngine() override { return m_engine; }
    std::wstring getDataSourceValue(std::wstring_view name) override;
    bool hasDataSource(std::wstring_view name) override;
    void setCurrentStep(Step* step) override;
    std::shared_ptr<Variable> getVariable(std::wstring_view name) override;
    void addVariable(std::shared_ptr<Variable> variable) override;
    std::unique_ptr<ScriptItem> loadTemplate(TemplateBinding& binding) override;
    std::shared_ptr<Response> getLastResponse() override { return m_lastResponse; }
    void setLastResponse(std::shared_ptr<Response> response) override { m_lastResponse = std::move(response); }

private:
    class MapPreferences : public PreferenceSource {
    public:
        explicit MapPreferences(TestDocument& document)
            : m_document(document)
        {
        }
        std::wstring getString(std::wstring_view name) override;
        int getInt(std::wstring_view name, int defaultValue) override;
        using PreferenceSource::getInt;

    private:
        TestDocument& m_document;
    };

    MapPreferences m_mapPreferences { *this };
    // Declared before the tree: items leave the cache and reset the position as they die.
    ostrel::ItemCache m_cache;
    std::unique_ptr<ScriptIterator> m_playPosition;
    UndoStack m_undoStack;
    std::shared_ptr<Response> m_lastResponse;
    std::shared_ptr<OperationResult> m_scriptResult;
    Browser* m_primaryBrowser = nullptr;
    ScriptEngine* m_engine = nullptr;
    PreferenceSource* m_preferences = nullptr;
    bool m_recordResponses = true;
    int m_version = 0;
    std::unique_ptr<ScriptItem> m_root;
};

} // namespace ostrel::test
