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

class NoPreferences : public PreferenceSource {
public:
    std::wstring getString(std::wstring_view /*name*/) override { return {}; }
    int getInt(std::wstring_view /*name*/, int defaultValue) override { return defaultValue; }
    using PreferenceSource::getInt;
};

} // namespace

COstrelDoc::COstrelDoc(PreferenceSource* preferences)
    : m_itemCache(log, getOwnerThread())
    , m_preferences(preferences)
    , m_templateCache(std::make_unique<TemplateCache>(*this))
    , m_file(std::make_unique<DocumentFile>(*this))
    , m_exporter(std::make_unique<DocumentExporter>(*this, *m_file))
    , m_toolboxes(std::make_unique<DocumentToolboxes>(*this))
    , m_root(this)
{
    // The root was made above, taking id 1; the engine and its states need the document whole.
    m_engine = std::make_unique<ScriptEngine>();
    m_engine->setIdleState(std::make_shared<Idle>(*m_engine));
    m_engine->reset(this);
    m_engine->changeState(std::make_shared<Idle>(*m_engine));
    m_browsers.setEngine(m_engine.get());
    setResponseRecordingPolicy(std::make_shared<DefaultResponseRecordingPolicy>());
    m_loadTest = makeLoadTestHost(*this);
    // Each layer above the model asks the document for the interface it owns; the parts that do
    // a job answer for it themselves.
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
    m_file->resetDocument();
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

void COstrelDoc::setModifiedFlag(bool modified)
{
    m_modified = modified;
    if (!modified)
        m_file->forgetResults();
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

bool COstrelDoc::isPlaying() { return m_engine->isPlaying() || m_play.getThreadCount() > 0; }

void COstrelDoc::addDataSource(std::unique_ptr<VariableDataSource> source) { m_dataSources.add(std::move(source)); }

} // namespace ostrel
