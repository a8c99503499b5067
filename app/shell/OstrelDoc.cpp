#include "app/shell/OstrelDoc.h"

#include "app/browserhost/Idle.h"
#include "app/browserhost/LoadedFormStates.h"
#include "app/browserhost/Playing.h"
#include "app/items/checks/Assertion.h"
#include "app/items/checks/AssertionFailure.h"
#include "app/shell/DocumentExportSource.h"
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
constexpr std::wstring_view RESOLVING_TARGET = L"Resolving target window from name %s";
constexpr std::wstring_view INVALID_TARGET = L"Invalid target browser specified: %s";
constexpr std::wstring_view ACTIVE_NOT_FOUND = L"Active window not found: returning primary";
constexpr std::wstring_view CHANGING_TO_PAUSED = L"Changing to PAUSED state";
constexpr std::wstring_view CHANGING_TO_STOPPED = L"Changing to STOPPED state";
constexpr std::wstring_view STOPPING_THREADS = L"Sending stop signal to all Threads";
constexpr std::wstring_view COUNTED_THREADS = L"Counted %d threads executing in ThreadItem %d (0x%x)";
constexpr std::wstring_view REMOVING_RESPONSE = L"Removing Response 0x%x id=%d";
constexpr std::wstring_view ADDING_TIMER = L"Adding pending timer %d";
constexpr std::wstring_view REMOVING_TIMER = L"Removing pending timer %d (%d remaining)";
constexpr std::wstring_view TIMERS_EXPIRED = L"All pending timers expired: Popping PlayMode.";
constexpr std::wstring_view OVERWRITING_SOURCE = L"BUG: Overwriting existing data source [id=%d] old=0x%x new=0x%x.";
constexpr std::wstring_view ADDED_SOURCE = L"Added data source %d (id=%d)";
constexpr std::wstring_view ADD_REFERENCE = L"Add reference to DataSource %d.  New ref count=%d";
constexpr std::wstring_view REMOVING_UNUSED = L"Removing unused data source %d";
constexpr std::wstring_view SWEEP_REMOVING = L"Sweep found unreferenced data source - removing it.";
constexpr std::wstring_view DESTROYING_SOURCE = L"Destroying data source with id %d";
constexpr std::wstring_view WRITER_FAILED = L"Export to %s failed: %s";
constexpr std::wstring_view TRANSFORM_FAILED_SHOWN = L"An error occurred while transforming your XML Document:";
constexpr std::wstring_view TRANSFORM_FAILED = L"Error occurred while transforming XML using stylesheet %s: %s";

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
    , m_browserList(std::make_unique<BrowserList>())
    , m_loadedFormStates(std::make_unique<LoadedFormStates>())
    , m_preferences(preferences)
    , m_templateCache(std::make_unique<TemplateCache>(*this))
    , m_root(this)
{
    // The root was made above, taking id 1; the engine and its states need the document whole.
    m_engine = std::make_unique<ScriptEngine>();
    m_engine->setIdleState(std::make_shared<Idle>(*m_engine));
    m_engine->reset(this);
    m_engine->changeState(std::make_shared<Idle>(*m_engine));
    installDefaultResponsePolicy();
    m_loadTest = makeLoadTestHost(*this);
}

void COstrelDoc::installDefaultResponsePolicy()
{
    setResponseRecordingPolicy(std::make_shared<DefaultResponseRecordingPolicy>());
}

COstrelDoc::~COstrelDoc()
{
    // Workers and the results listener end before anything they were given goes.
    if (m_loadTest)
        m_loadTest->shutdown();
    // The views' hook may reach objects that are already gone; a dying document tells no one.
    m_viewsUpdater = nullptr;
    // Handlers watch items: they go first.
    m_handlerFactory.reset();
    resetDocument();
    m_browserList.reset();
    m_itemForgetter = nullptr;
    logDebug(log, DESTROYING, static_cast<const void*>(this));
    // The engine's play position points into the tree: it goes before the tree.
    m_engine.reset();
}

Browser* COstrelDoc::findBrowser(std::wstring_view windowName)
{
    logDebug(log, RESOLVING_TARGET, windowName);
    if (!windowName.empty() && windowName.front() == L':') {
        int position = -1;
        if (DocumentVariables::parseDecimal(windowName.substr(1), position) && position >= 0
            && m_browserList->size() > static_cast<std::size_t>(position))
            return *std::next(m_browserList->begin(), position);
        if (Playable* playing = m_engine->isPlaying() ? m_engine->getCurrentPlayingItem() : nullptr)
            playing->warning(INVALID_TARGET, windowName);
    }
    return m_browserList->findByWindowName(std::wstring(windowName));
}

Browser* COstrelDoc::getActiveBrowser()
{
    if (Browser* active = m_browserList->getActiveBrowser())
        return active;
    logDebug(log, ACTIVE_NOT_FOUND);
    return m_primaryBrowser;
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

void COstrelDoc::forgetItem(ScriptItem& item)
{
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

std::shared_ptr<OperationResult> COstrelDoc::takeScriptResult() { return std::exchange(m_pendingResult, nullptr); }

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

// No scripting engine is built into this program yet: scripts that need a site get none and
// report it themselves.
std::shared_ptr<ScriptSite> COstrelDoc::getScriptSite(std::wstring_view /*language*/) { return nullptr; }

void COstrelDoc::pause()
{
    logInfo(log, CHANGING_TO_PAUSED);
    m_engine->getCurrentState().stop();
}

void COstrelDoc::stop()
{
    if (m_engine->isPlaying()) {
        logInfo(log, CHANGING_TO_STOPPED);
        m_engine->setPlayMode(ScriptEngine::PLAY_STEP);
        m_engine->getCurrentState().stop();
        m_playScopeId = 0;
    } else {
        m_engine->getCurrentState().stop();
    }
    // Also while idle: workers of a thread item outlive the play that started them.
    logInfo(log, STOPPING_THREADS);
    if (m_loadTest)
        walkTree(m_root, [this](ScriptItem& item) { m_loadTest->stopWorkers(item); });
    updateViews(hints::PLAY_STOPPED, nullptr);
}

void COstrelDoc::setCurrentStep(Step* step)
{
    if (step)
        m_currentStepId = step->getId();
}

std::unique_ptr<ScriptItem> COstrelDoc::loadTemplate(TemplateBinding& binding)
{
    return m_templateCache->load(binding);
}

Step* COstrelDoc::getCurrentStep()
{
    if (m_currentStepId < 0)
        return nullptr;
    return dynamic_cast<Step*>(m_root.find(m_currentStepId));
}

ScriptItem* COstrelDoc::getPlayScopeItem() { return m_playScopeId == 0 ? nullptr : m_root.find(m_playScopeId); }

bool COstrelDoc::shouldPlayThrough(ScriptItem* item)
{
    if (!item)
        return false;
    if (ScriptItem* scope = getPlayScopeItem())
        return item != scope && item->findUp(scope->getId());
    if (hasAncestorOfClass(*item, CUSTOM_ITEM_CLASS))
        return true;
    if (auto* step = dynamic_cast<Step*>(item); step && step->getIsInherited())
        return true;
    return findInheritedParentStep(item) != nullptr;
}

Step* COstrelDoc::findInheritedParentStep(ScriptItem* item)
{
    for (ScriptItem* parent = item ? item->getParent() : nullptr; parent; parent = parent->getParent())
        if (auto* step = dynamic_cast<Step*>(parent); step && step->getIsInherited())
            return step;
    return nullptr;
}

void COstrelDoc::resetBrowsers()
{
    if (m_primaryBrowser)
        m_primaryBrowser->resetState();
    m_browserList->reset();
}

bool COstrelDoc::isSelected(long id) const
{
    return std::find(m_selectedItemIds.begin(), m_selectedItemIds.end(), id) != m_selectedItemIds.end();
}

void COstrelDoc::selectItem(long id)
{
    if (!isSelected(id))
        m_selectedItemIds.push_back(id);
}

void COstrelDoc::deselectItem(long id)
{
    if (const auto it = std::find(m_selectedItemIds.begin(), m_selectedItemIds.end(), id);
        it != m_selectedItemIds.end())
        m_selectedItemIds.erase(it);
}

void COstrelDoc::clearSelection()
{
    m_selectedItemIds.clear();
    updateViews(hints::SELECTION_CLEARED, nullptr);
}

bool COstrelDoc::isNavigationRecordMode() const
{
    if (m_keyboardQuery && m_keyboardQuery())
        return true;
    return !m_recordModeStack.empty() && m_recordModeStack.back() == 1;
}

void COstrelDoc::popRecordMode()
{
    if (!m_recordModeStack.empty())
        m_recordModeStack.pop_back();
}

// The browser view attaches its page event handlers itself when it sees navigation mode switched
// on (it is told through the recording-switched hint).
void COstrelDoc::setRecordMode(bool navigations)
{
    m_recordModeStack.clear();
    if (navigations)
        m_recordModeStack.push_back(1);
}

void COstrelDoc::addPendingTimer(long id)
{
    logDebug(log, ADDING_TIMER, id);
    if (m_pendingTimers.empty())
        m_engine->pushMode(ScriptEngine::PLAY_TIMER_WAIT);
    m_pendingTimers.insert(id);
}

void COstrelDoc::completePlayingItem(Playable* item)
{
    if (auto* playing = dynamic_cast<Playing*>(&m_engine->getCurrentState()))
        playing->onComplete(item);
}

void COstrelDoc::postResult(long id)
{
    if (m_loadTest)
        m_loadTest->postResult(id);
}

std::size_t COstrelDoc::removePendingTimer(long id)
{
    if (m_pendingTimers.erase(id) == 0)
        return m_pendingTimers.size();
    logDebug(log, REMOVING_TIMER, id, m_pendingTimers.size());
    if (m_pendingTimers.empty()) {
        logDebug(log, TIMERS_EXPIRED);
        m_engine->popMode();
    }
    return m_pendingTimers.size();
}

void COstrelDoc::addDataSource(std::unique_ptr<VariableDataSource> source)
{
    const long id = source->getId();
    auto& slot = m_dataSources[id];
    if (slot)
        logWarn(
            log, OVERWRITING_SOURCE, id, static_cast<const void*>(slot.get()), static_cast<const void*>(source.get()));
    slot = std::move(source);
    logDebug(log, ADDED_SOURCE, m_dataSources.size(), id);
}

void COstrelDoc::removeDataSource(long id) { m_dataSources.erase(id); }

VariableDataSource* COstrelDoc::getDataSource(long id)
{
    const auto it = m_dataSources.find(id);
    return it == m_dataSources.end() ? nullptr : it->second.get();
}

void COstrelDoc::addDataSourceReference(long id)
{
    if (id == 0)
        return;
    if (VariableDataSource* source = getDataSource(id)) {
        const int count = source->addRef();
        logDebug(log, ADD_REFERENCE, id, count);
    }
}

void COstrelDoc::releaseDataSource(long id)
{
    if (id == 0)
        return;
    if (VariableDataSource* source = getDataSource(id); source && source->releaseRef() <= 0) {
        logInfo(log, REMOVING_UNUSED, id);
        removeDataSource(id);
    }
}

void COstrelDoc::sweepDataSources()
{
    for (auto& [id, source] : m_dataSources)
        source->resetCount();
    for (const auto& [name, variable] : m_variables.map())
        addDataSourceReference(variable->getDataSourceId());
    for (auto it = m_dataSources.begin(); it != m_dataSources.end();) {
        if (it->second->isReferenced()) {
            ++it;
            continue;
        }
        logDebug(log, SWEEP_REMOVING);
        it = m_dataSources.erase(it);
    }
}

void COstrelDoc::destroyDataSources()
{
    for (const auto& [id, source] : m_dataSources)
        logDebug(log, DESTROYING_SOURCE, id);
    m_dataSources.clear();
}

void COstrelDoc::setOdbcDataSource(std::unique_ptr<VariableDataSource> source) { m_odbcDataSource = std::move(source); }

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
    m_odbcDataSource.reset();
    m_sourceMonitors.clear();
    getIdManager().reset(FIRST_ITEM_ID);
    m_root.clear();
    m_templateCache->clear();
    m_undoStack.clear();
    m_redoStack.clear();
    updateViews(hints::DOCUMENT_RESET, nullptr);
}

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

// The writer's and the file's failures are logged; a failed transformation is also shown.
bool COstrelDoc::exportDocument(
    DocumentWriter& writer, const std::wstring& path, const std::wstring& stylesheetPath, ExportMode mode)
{
    try {
        DocumentExport::exportToFile(writer, exportSource(), std::filesystem::path(path),
            std::filesystem::path(stylesheetPath),
            mode == ExportMode::Append ? xslt::WriteMode::Append : xslt::WriteMode::Replace);
        return true;
    } catch (const xslt::XsltError& e) {
        const std::wstring message = e.getMessage();
        logError(log, TRANSFORM_FAILED, stylesheetPath, message);
        MiscUtils::showMessage(std::wstring(TRANSFORM_FAILED_SHOWN) + L"\r\n\r\n\t" + message, MB_OK | MB_ICONERROR);
    } catch (const GenericException& e) {
        logError(log, WRITER_FAILED, path, e.getMessage());
    }
    return false;
}

ExportSource& COstrelDoc::exportSource()
{
    if (!m_exportSource)
        m_exportSource = std::make_unique<DocumentExportSource>(*this);
    return *m_exportSource;
}

namespace {
// The item whose remembered file the finder may use and replace. A step's source location is its
// list of dependencies, not the file of one page: the finder must neither take it for the answer,
// nor clear it as a file gone missing, nor remember a page's file in it.
Playable* sourceOwner(Playable& item) { return dynamic_cast<Step*>(&item) ? nullptr : &item; }
} // namespace

std::wstring COstrelDoc::findSourceFile(Playable& item, const std::wstring& url)
{
    return m_sourceFinder
        ? m_sourceFinder->find(sourceOwner(item), url, SourceFinder::Remember::No, SourceFinder::Interactive::No)
        : std::wstring();
}

void COstrelDoc::monitorSource(Playable& item, const std::wstring& location, FindSource find)
{
    std::wstring path = location;
    if (find == FindSource::Yes) {
        Playable* owner = sourceOwner(item);
        path = m_sourceFinder ? m_sourceFinder->find(owner, location,
                   owner ? SourceFinder::Remember::Yes : SourceFinder::Remember::No, SourceFinder::Interactive::Yes)
                              : std::wstring();
    }
    if (!path.empty()) {
        if (const auto checker = m_sourceMonitors.find(item.getId()); checker != m_sourceMonitors.end())
            checker->second->addPath(path);
        else
            m_sourceMonitors.emplace(item.getId(), std::make_unique<SourceUpdateChecker>(*this, item.getId(), path));
    }
    updateViews(hints::GENERAL_REFRESH, nullptr);
}

void COstrelDoc::stopMonitoringSource(long id)
{
    m_sourceMonitors.erase(id);
    updateViews(hints::GENERAL_REFRESH, nullptr);
}

const SourceUpdateChecker* COstrelDoc::getSourceMonitor(long id) const
{
    const auto checker = m_sourceMonitors.find(id);
    return checker == m_sourceMonitors.end() ? nullptr : checker->second.get();
}

} // namespace ostrel
