/*
 * Answers the calls that items and the engine make into their document from plain members a test
 * can fill and inspect. Variables are kept by name and data sources by id; a data source is found
 * by name through the variable, which holds the source's id. The play position and the preferences
 * come from what a test plugged in, else from the document's own. Replacing or destroying the tree
 * drops the document's own play position first.
 */
#include "tests/support/TestDocument.h"

#include "core/engine/Playable.h"
#include "core/engine/ScriptEngine.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "core/model/Undo.h"
#include "core/model/Variable.h"
#include "core/model/VariableDataSource.h"

namespace ostrel::test {

namespace {
log4cpp::Category& documentLog()
{
    static log4cpp::Category& category = logCategory("TestDocument");
    return category;
}
} // namespace

// The root is declared last among the members, so the cache and the maps already exist when the
// item is constructed with this document.
TestDocument::TestDocument()
    : m_cache(documentLog(), getOwnerThread())
    , m_root(std::make_unique<ScriptItem>(this))
{
    provide<BrowserDocument>(*this);
    provide<ExportableDocument>(*this);
}

TestDocument::~TestDocument()
{
    // The play position points into the tree: drop it before the tree goes.
    m_playPosition.reset();
    m_root.reset();
    // Sources are items too: they leave the cache, which is declared after them.
    dataSources.clear();
}

ScriptItem& TestDocument::setRoot(std::unique_ptr<ScriptItem> root)
{
    // The old position may point into the tree that the next line destroys, so a test sets a new
    // position after the new root.
    m_playPosition.reset();
    m_root = std::move(root);
    return *m_root;
}

void TestDocument::defineVariable(const std::wstring& name, const std::wstring& value)
{
    // Indexing makes an empty slot for an unknown name, which the test below tells from a known
    // one. A known variable keeps its object, so whoever shares it sees the new value.
    auto& slot = variables[name];
    if (slot)
        slot->setValue(value);
    else
        slot = std::make_shared<Variable>(this, name, value);
}

const Variable* TestDocument::findVariable(const std::wstring& name) const
{
    const auto it = variables.find(name);
    return it == variables.end() ? nullptr : it->second.get();
}

VariableSource::UsedValues* TestDocument::playingItemValues()
{
    // Each link of the chain can be missing: no engine, an engine at rest, no current item, or an
    // item without a context. All of them answer null.
    if (m_engine && m_engine->isPlaying())
        if (Playable* playing = m_engine->getCurrentPlayingItem())
            if (ExecutionContext* context = playing->getCurrentContext())
                return &context->getVariables();
    return nullptr;
}

log4cpp::Category& TestDocument::expansionLog() const { return documentLog(); }

Browser* TestDocument::findBrowser(std::wstring_view windowName)
{
    const auto it = browsers.find(windowName);
    return it != browsers.end() ? it->second : nullptr;
}

ScriptIterator* TestDocument::getPlayPosition()
{
    // An engine's position wins even when a test has set one here; without either the answer is
    // null.
    return m_engine ? m_engine->getPlayPositionPtr() : m_playPosition.get();
}

PreferenceSource* TestDocument::getPreferences() { return m_preferences ? m_preferences : &m_mapPreferences; }

std::wstring TestDocument::MapPreferences::getString(std::wstring_view name)
{
    const auto it = m_document.preferences.find(name);
    return it != m_document.preferences.end() ? it->second : std::wstring();
}

int TestDocument::MapPreferences::getInt(std::wstring_view name, int defaultValue)
{
    const auto it = m_document.preferences.find(name);
    if (it == m_document.preferences.end())
        return defaultValue;
    try {
        // Reads leading digits, so "12 ms" gives 12. Text without a number, or one too large for
        // an int, throws and ends in the default, just like a missing name.
        return std::stoi(it->second);
    } catch (const std::exception&) {
        return defaultValue;
    }
}

void TestDocument::visitAutoLinkVariables(Linkable& item)
{
    autoLinkVisits.push_back(&item);
    offerAutoLinkVariables(variables, item);
}

void TestDocument::addUndo(std::unique_ptr<Undo> undo) { m_undoStack.push_back(std::move(undo)); }

void TestDocument::addUndo(std::shared_ptr<Undo> undo) { m_undoStack.push_back(std::move(undo)); }

VariableDataSource& TestDocument::addDataSource(std::shared_ptr<VariableDataSource> source)
{
    // The reference is taken before the pointer is moved away and stays valid while the map holds
    // the source. A source already stored under the same id is replaced.
    VariableDataSource& added = *source;
    dataSources[source->getId()] = std::move(source);
    return added;
}

void TestDocument::releaseDataSource(long id)
{
    const auto it = dataSources.find(id);
    // An unknown id is ignored. For a known one the count drops by this very test, and the entry
    // goes once the result is 0 or less, which ends references handed out earlier unless someone
    // else shares the source.
    if (it != dataSources.end() && it->second->releaseRef() <= 0)
        dataSources.erase(it);
}

void TestDocument::addDataSourceReference(long id)
{
    if (const auto it = dataSources.find(id); it != dataSources.end())
        it->second->addRef();
}

VariableDataSource* TestDocument::getDataSourceForVariable(std::wstring_view name)
{
    const auto variable = getVariable(name);
    // Null covers both an unknown variable and one whose id has no source in the map.
    return variable ? getDataSource(variable->getDataSourceId()) : nullptr;
}

VariableDataSource* TestDocument::getDataSource(long id)
{
    const auto it = dataSources.find(id);
    return it == dataSources.end() ? nullptr : it->second.get();
}

bool TestDocument::exportDocument(DocumentWriter& /*writer*/, const std::wstring& /*path*/,
    const std::wstring& /*stylesheetPath*/, ExportMode /*mode*/)
{
    return false;
}

// The source's next value, as the program's document hands out a value list's values.
std::wstring TestDocument::getDataSourceValue(std::wstring_view name)
{
    // Asking has an effect: each call advances the source, whereas hasDataSource only looks it up.
    VariableDataSource* source = getDataSourceForVariable(name);
    return source ? source->increment(name) : std::wstring();
}

bool TestDocument::hasDataSource(std::wstring_view name) { return getDataSourceForVariable(name) != nullptr; }

void TestDocument::setCurrentStep(Step* /*step*/) { }

std::shared_ptr<Variable> TestDocument::getVariable(std::wstring_view name)
{
    const auto it = variables.find(std::wstring(name));
    return it == variables.end() ? nullptr : it->second;
}

void TestDocument::addVariable(std::shared_ptr<Variable> variable)
{
    const std::wstring name = variable->getName();
    // Swaps the whole object where defineVariable would change the value in place, so holders of
    // the earlier variable keep the old one.
    variables[name] = std::move(variable);
}

std::unique_ptr<ScriptItem> TestDocument::loadTemplate(TemplateBinding& binding)
{
    if (!templateLoader)
        throw MissingTemplateException(L"");
    return templateLoader(binding);
}

} // namespace ostrel::test
