/*
 * Keeps a document's data sources in a map by item id and drops those its variables no longer use.
 * The counts live in the sources themselves: addReference and release change one at a time, while
 * sweep rebuilds them from the variables. Erasing an entry destroys its source, so a pointer from
 * get lasts no longer than the entry. The document-wide source sits outside the map and is not
 * counted.
 */
#include "app/shell/DocumentDataSources.h"

#include "base/Logging.h"
#include "core/model/Variable.h"
#include "core/model/VariableDataSource.h"

namespace ostrel {

namespace {
// The document's category: these lines have always been the document's.
log4cpp::Category& documentDataSourcesLog = logCategory("COstrelDoc");
constexpr std::wstring_view OVERWRITING_SOURCE = L"BUG: Overwriting existing data source [id=%d] old=0x%x new=0x%x.";
constexpr std::wstring_view ADDED_SOURCE = L"Added data source %d (id=%d)";
constexpr std::wstring_view ADD_REFERENCE = L"Add reference to DataSource %d.  New ref count=%d";
constexpr std::wstring_view REMOVING_UNUSED = L"Removing unused data source %d";
constexpr std::wstring_view SWEEP_REMOVING = L"Sweep found unreferenced data source - removing it.";
constexpr std::wstring_view DESTROYING_SOURCE = L"Destroying data source with id %d";
} // namespace

DocumentDataSources::DocumentDataSources() = default;
// Defined here because the unique_ptr members need the complete VariableDataSource to delete it.
DocumentDataSources::~DocumentDataSources() = default;

void DocumentDataSources::setOdbc(std::unique_ptr<VariableDataSource> source) { m_odbc = std::move(source); }

void DocumentDataSources::add(std::unique_ptr<VariableDataSource> source)
{
    const long id = source->getId();
    // Indexing makes an empty slot for a new id, so a filled slot means a duplicate; the
    // assignment below then destroys the old source.
    auto& slot = m_sources[id];
    if (slot)
        logWarn(documentDataSourcesLog, OVERWRITING_SOURCE, id, static_cast<const void*>(slot.get()),
            static_cast<const void*>(source.get()));
    slot = std::move(source);
    logDebug(documentDataSourcesLog, ADDED_SOURCE, m_sources.size(), id);
}

void DocumentDataSources::remove(long id) { m_sources.erase(id); }

VariableDataSource* DocumentDataSources::get(long id) const
{
    const auto it = m_sources.find(id);
    return it == m_sources.end() ? nullptr : it->second.get();
}

void DocumentDataSources::addReference(long id)
{
    if (id == 0)
        return;
    if (VariableDataSource* source = get(id)) {
        const int count = source->addRef();
        logDebug(documentDataSourcesLog, ADD_REFERENCE, id, count);
    }
}

void DocumentDataSources::release(long id)
{
    if (id == 0)
        return;
    if (VariableDataSource* source = get(id); source && source->releaseRef() <= 0) {
        logInfo(documentDataSourcesLog, REMOVING_UNUSED, id);
        remove(id);
    }
}

void DocumentDataSources::sweep(const ScriptDocument::VariableMap& variables)
{
    // Counts are reset first, or references taken earlier would be counted twice. With sources 7
    // and 9 and variables naming 7, 7 and 0, source 7 ends at 2 and source 9 is erased below.
    for (auto& [id, source] : m_sources)
        source->resetCount();
    for (const auto& [name, variable] : variables)
        addReference(variable->getDataSourceId());
    for (auto it = m_sources.begin(); it != m_sources.end();) {
        if (it->second->isReferenced()) {
            ++it;
            continue;
        }
        logDebug(documentDataSourcesLog, SWEEP_REMOVING);
        it = m_sources.erase(it);
    }
}

void DocumentDataSources::destroy()
{
    for (const auto& [id, source] : m_sources)
        logDebug(documentDataSourcesLog, DESTROYING_SOURCE, id);
    m_sources.clear();
}

} // namespace ostrel
