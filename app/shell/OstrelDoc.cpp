#include "app/shell/OstrelDoc.h"

#include "app/browserhost/Idle.h"
#include "app/browserhost/LoadedFormStates.h"
#include "app/browserhost/Playing.h"
#include "app/items/checks/Assertion.h"
#include "app/items/checks/AssertionFailure.h"
#include "app/items/scripthost/ScriptSites.h"
#include "app/shell/DocumentExporter.h"
#include "app/shell/DocumentFile.h"
#include "app/shell/DocumentToolboxes.h"
#include "app/shell/PreferenceTable.h"
#include "app/shell/SourceFinder.h"
#include "app/shell/SourceUpdateChecker.h"
#include "app/shell/TemplateCache.h"
#include "app/shell/TreeWalk.h"
#include "app/tree/HandlerFactory.h"
#include "core/browser/Browser.h"
#include "core/browser/BrowserList.h"
#include "core/browser/OperationResult.h"
#include "core/browser/Response.h"
#include "core/engine/DefaultResponseRecordingPolicy.h"
#include "core/engine/LoadTestHost.h"
#include "core/engine/Playable.h"
#include "core/engine/ResponseError.h"
#include "core/engine/ResponsesItem.h"
#include "core/engine/ScriptEngine.h"
#include "core/report/DocumentExport.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "core/model/MiscUtils.h"
#include "core/model/ScriptIterator.h"
#include "core/engine/Step.h"
#include "core/model/Undo.h"
#include "core/model/Variable.h"
#include "core/model/VariableDataSource.h"
#include "platform/xslt/XsltError.h"

#include <algorithm>
#include <cwchar>
#include <typeinfo>

namespace ostrel {

log4cpp::Category& COstrelDoc::log = logCategory("COstrelDoc");

namespace {
constexpr std::wstring_view DESTROYING = L"Destroying document 0x%x";
constexpr std::wstring_view COUNTED_THREADS = L"Counted %d threads executing in ThreadItem %d (0x%x)";
constexpr std::wstring_view REMOVING_RESPONSE = L"Removing Response 0x%x id=%d";

// The first id of a document's items after the root, which keeps id 1.
constexpr long FIRST_ITEM_ID = 2;

class NoPreferences : public PreferenceSource {
public:
    std::wstring getString(std::wstring_view /*name*/) override { return {}; }
    int getInt(std::wstring_view /*name*/, int defaultValue) override { return defaultValue; }
    using PreferenceSource::getInt;
};

} // namespace

COstrelDoc::COstrelDoc(PreferenceSource* preferences)
    : m_itemCache(log)
    , m_preferences(preferences)
    , m_templateCache(std::make_unique<TemplateCache>(*this))
    , m_file(std::make_unique<DocumentFile>(*this))
    , m_exporter(std::make_unique<DocumentExporter>(*this))
    , m_toolboxes(std::make_unique<DocumentToolboxes>(*this))
    , m_root(this)
{
    // The root was made above, taking id 1; the engine and its states need the document whole.
    m_engine = std::make_unique<ScriptEngine>();
    m_engine->setIdleState(std::make_shared<Idle>(*m_engine));
    m_engine->reset(this);
    m_engine->changeState(std::make_shared<Idle>(*m_engine));
    m_browsers.setEngine(m_engine.get());
    installDefaultResponsePolicy();
    m_loadTest = makeLoadTestHost(*this);
    registerInterfaces();
}

void COstrelDoc::installDefaultResponsePolicy()
{
    setResponseRecordingPolicy(std::make_shared<DefaultResponseRecordingPolicy>());
}

COstrelDoc::~COstrelDoc()
{
    // The hosted scripts end first: their host objects refer to this document.
    ScriptSites::detach(*this);
    // Workers and the results listener end before anything they were given goes.
    if (m_loadTest)
        m_loadTest->shutdown();
    // The views' hook may reach objects that are already gone; a dying document tells no one.
    m_viewsUpdater = nullptr;
    // Handlers watch items: they go first.
    m_handlerFactory.reset();
    resetDocument();
    m_browsers.destroyList();
    m_itemForgetter = nullptr;
    logDebug(log, DESTROYING, static_cast<const void*>(this));
    // The engine's play position points into the tree: it goes before the tree.
    m_browsers.setEngine(nullptr);
    m_engine.reset();
}

ScriptIterator* COstrelDoc::getPlayPosition() { return m_engine ? m_engine->getPlayPositionPtr() : nullptr; }

void COstrelDoc::setHandlerFactory(std::unique_ptr<HandlerFactory> factory)
{
    // The old factory goes before the new one is seen, so no lookup finds its dying handlers.
    std::unique_ptr<HandlerFactory> old = std::move(m_handlerFactory);
    old.reset();
    m_handlerFactory = std::move(factory);
}

void COstrelDoc::uncacheItem(ScriptItem& item)
{
    m_itemCache.uncacheItem(item);
    if (m_itemForgetter)
        m_itemForgetter(item);
}

// Loads refuse headers outside 0.0.0 to 999.99.99, so this never overflows.
int COstrelDoc::getVersion() { return m_versionMajor * 10000 + m_versionMinor * 100 + m_versionPatch; }

// A new action makes the undone ones unreachable.
void COstrelDoc::addUndo(std::unique_ptr<Undo> undo)
{
    addUndo(std::shared_ptr<Undo>(std::move(undo)));
    m_redoStack.clear();
}

// The oldest records go past "Undo Levels", together with the records chained to them (one user
// action is undone whole or not at all).
void COstrelDoc::addUndo(std::shared_ptr<Undo> undo)
{
    const Undo& added = *undo;
    logInfo(log, L"Adding Undo 0x%x of type %s to undo stack", logAddress(undo.get()), fromUtf8(typeid(added).name()));
    m_undoStack.push_back(std::move(undo));
    const auto limit = static_cast<std::size_t>(
        std::max(0, getPreferences()->getInt(prefs::UNDO_LEVELS, prefs::UNDO_LEVELS_INITIAL)));
    while (m_undoStack.size() > limit) {
        logDebug(log, L"Removing Undo 0x%x from Undo stack (overflow)", logAddress(m_undoStack.front().get()));
        m_undoStack.pop_front();
        while (!m_undoStack.empty() && m_undoStack.front()->isChained()) {
            logDebug(log, L"Removing Undo 0x%x from Undo stack (overflow)", logAddress(m_undoStack.front().get()));
            m_undoStack.pop_front();
        }
    }
}

void COstrelDoc::updateViews(long hint, Persistent* object)
{
    if (m_viewsUpdater)
        m_viewsUpdater(hint, object);
}

PreferenceSource* COstrelDoc::getPreferences()
{
    static NoPreferences defaults;
    return m_preferences ? m_preferences : &defaults;
}

std::unique_ptr<ScriptItem> COstrelDoc::loadTemplate(TemplateBinding& binding)
{
    return m_templateCache->load(binding);
}

void COstrelDoc::clearSelection()
{
    m_selection.clear();
    updateViews(hints::SELECTION_CLEARED, nullptr);
}

// Sessions pending, running or stopping in the thread items of the tree (recorded responses hold
// none, so their containers are not entered).
int COstrelDoc::getThreadCount()
{
    int count = 0;
    if (!m_loadTest)
        return 0;
    walkTree(m_root, [this, &count](ScriptItem& item) {
        if (dynamic_cast<ResponsesItem*>(&item))
            return false;
        if (const std::optional<int> executing = m_loadTest->countExecutingWorkers(item)) {
            logDebug(log, COUNTED_THREADS, *executing, item.getId(), logAddress(&item));
            count += *executing;
        }
        return true;
    });
    return count;
}

bool COstrelDoc::isPlaying() { return m_engine->isPlaying() || getThreadCount() > 0; }

// Also the first step of every New and every load. The undo and redo records name items by id,
// and ids start again at 2 after a reset: records kept across it would act on unrelated items of
// the next script, so both stacks are emptied here.
void COstrelDoc::resetDocument()
{
    if (m_engine)
        m_engine->getCurrentState().stop();
    m_playHandlers.clear();
    m_variables.clear();
    destroyDataSources();
    m_dataSources.setOdbc(nullptr);
    m_sourceMonitors.clear();
    getIdManager().reset(FIRST_ITEM_ID);
    m_root.clear();
    m_templateCache->clear();
    m_toolboxes->forget();
    m_undoStack.clear();
    m_redoStack.clear();
    updateViews(hints::DOCUMENT_RESET, nullptr);
}

void COstrelDoc::refreshCustomItems() { m_toolboxes->refreshCustomItems(); }

// Matches are gathered in pre-order and then taken out of the tree by id, one by one: a match
// inside one already taken out went with it. The item itself is never taken out (the caller
// holds it).
void COstrelDoc::removeResponses(ScriptItem* item)
{
    if (!item)
        return;
    const auto removeAll = [&](auto isMatch) {
        std::vector<long> ids;
        walkTree(*item, [&](ScriptItem& each) {
            if (&each != item && isMatch(each))
                ids.push_back(each.getId());
        });
        for (const long id : ids) {
            ScriptItem* found = item->find(id);
            ScriptItem* parent = found ? found->getParent() : nullptr;
            if (!parent || found == item)
                continue;
            if (dynamic_cast<Response*>(found)) {
                if (ScriptIterator* position = m_engine->getPlayPositionPtr(); position && position->current() == found)
                    m_engine->resetPlayState();
                logDebug(log, REMOVING_RESPONSE, logAddress(found), id);
            }
            static_cast<void>(parent->removeItem(id));
        }
    };
    removeAll([](ScriptItem& each) { return dynamic_cast<Response*>(&each) != nullptr; });
    removeAll([](ScriptItem& each) { return dynamic_cast<AssertionFailure*>(&each) != nullptr; });
    removeAll([](ScriptItem& each) { return dynamic_cast<ResponseError*>(&each) != nullptr; });
    removeAll([](ScriptItem& each) {
        auto* responses = dynamic_cast<ResponsesItem*>(&each);
        if (!responses)
            return false;
        responses->clearNonRecordedStats();
        return responses->getSubItems().empty();
    });
    walkTree(*item, [this](ScriptItem& each) {
        if (auto* assertion = dynamic_cast<Assertion*>(&each))
            assertion->reset();
        if (auto* summarizable = dynamic_cast<Summarizable*>(&each)) {
            summarizable->getSummary().clear();
            if (m_loadTest)
                m_loadTest->clearHistory(each);
        }
        if (auto* playable = dynamic_cast<Playable*>(&each))
            playable->clearExecutions();
    });
    m_root.getSummary().clear();
    updateViews(hints::RESPONSES_CLEARED, nullptr);
}

bool COstrelDoc::exportDocument(
    DocumentWriter& writer, const std::wstring& path, const std::wstring& stylesheetPath, ExportMode mode)
{
    return m_exporter->exportDocument(writer, path, stylesheetPath, mode);
}

ExportSource& COstrelDoc::exportSource() { return m_exporter->exportSource(); }

void COstrelDoc::sweepDataSources() { m_dataSources.sweep(m_variables.map()); }

void COstrelDoc::addDataSource(std::unique_ptr<VariableDataSource> source) { m_dataSources.add(std::move(source)); }

void COstrelDoc::setOdbcDataSource(std::unique_ptr<VariableDataSource> source)
{
    m_dataSources.setOdbc(std::move(source));
}

void COstrelDoc::forgetItem(ScriptItem& item)
{
    if (m_itemForgetter)
        m_itemForgetter(item);
}

// Each layer above the model asks the document for the interface it owns; the parts that do a
// job answer for it themselves.
void COstrelDoc::registerInterfaces()
{
    provide<BrowserDocument>(*this);
    provide<ExportableDocument>(*m_exporter);
    provide<CheckPlayHost>(m_play);
    provide<RecordingHost>(m_record);
    provide<VariableHost>(*this);
    provide<SaveHost>(*this);
    provide<HandlerFactoryOwner>(*this);
    provide<DocumentFile>(*m_file);
    provide<DocumentVariables>(m_variables);
    provide<CustomToolbox>(*m_toolboxes);
    provide<ScriptSiteHost>(ScriptSites::attach(*this));
    if (m_loadTest)
        provide<LoadTestHost>(*m_loadTest);
}

} // namespace ostrel
