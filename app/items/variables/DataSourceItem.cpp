/*
 * Fills script variables from an ODBC query when the item plays. execute asks createDataSource for
 * a loaded source; that expands the item's strings, turns references in the statement into bound
 * parameters through bindReferences, and runs the query. The columns then become value lists that
 * are registered with the host and bound to variables, so the ODBC source itself can be dropped
 * when the play ends. The settings are archived through one property table, with hooks for the
 * connect string, the variable list and the conversions.
 */
#include "app/items/variables/DataSourceItem.h"
#include "base/Text.h"
#include "app/tree/ItemMenus.h"
#include "core/model/ItemNodes.h"
#include "core/model/PropertyFields.h"

#include "app/items/variables/ODBCDataSource.h"
#include "app/items/variables/VariableHost.h"
#include "base/Logging.h"
#include "platform/odbc/OdbcConnection.h"
#include "core/archive/ArchiveException.h"
#include "core/archive/CXArchive.h"
#include "core/model/ScriptDocument.h"
#include "core/model/ValueListDataSource.h"
#include "core/model/Variable.h"
#include "core/model/VariableValueSet.h"

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(DataSourceItem, "DataSourceItem", 5 | VERSIONABLE_SCHEMA, &Playable::s_runtimeClass)

namespace {
// "Load data from <data source name>".
std::wstring dataSourceItemLabel(const DataSourceItem& item)
{
    // DataSourceItemHandler::updateLabel builds the same text, so a change of wording belongs in
    // both.
    return format(L"Load data from %s", item.getDataSourceName());
}
} // namespace

OSTREL_DESCRIBE_NODE(DataSourceItem,
    { .labelOf = nodeLabel<&dataSourceItemLabel>,
        .menuId = itemmenus::DATA_SOURCE,
        .image = 41,
        .play = NodePlay::PlayItem })

log4cpp::Category& DataSourceItem::log = logCategory("DataSourceItem");

namespace {
constexpr std::wstring_view SETTING_CONVERSIONS = L"Setting %d conversions on data source";
constexpr std::wstring_view OLD_CONVERSIONS
    = L"This data source item stores its formats in a very old form, which this version cannot read";
constexpr long REFRESH_ALL = 0;
constexpr std::wstring_view LOAD_FAILED = L"Unable to read the data source %s (table %s): %s";

} // namespace

DataSourceItem::DataSourceItem() { propertyTable().declare(); }

DataSourceItem::DataSourceItem(ScriptDocument* document)
    : Playable(document)
{
    propertyTable().declare();
}

DataSourceItem::~DataSourceItem() = default;

const PropertyTable<DataSourceItem>& DataSourceItem::propertyTable()
{
    using P = ItemProperty<DataSourceItem>;
    // The order here is the stored order, so moving an entry changes the archive's layout. A new
    // field needs a schema gate, as tableName has for 2 and dataSourceName for 3.
    static const P properties[] = {
        // Archived by its hook, which leaves the password out.
        P(L"connectString", &DataSourceItem::m_connectString, L"").notArchived(),
        P::archived(&DataSourceItem::archiveConnectString),
        P(L"loadString", &DataSourceItem::m_loadString, L""),
        P(L"loadType", &DataSourceItem::m_loadType, -1),
        P(L"mapType", &DataSourceItem::m_mapType, -1),
        P::archived(&DataSourceItem::archiveVariables),
        P(L"tableName", &DataSourceItem::m_tableName, L"").since(FormatGate::Schema, 2),
        P(L"dataSourceName", &DataSourceItem::m_dataSourceName, L"").since(FormatGate::Schema, 3),
        P::archived(&DataSourceItem::archiveConversions),
    };
    static const PropertyTable<DataSourceItem> table(L"DataSourceItem", properties);
    return table;
}

OSTREL_DESCRIBE_FIELDS(DataSourceItem)

std::pair<std::wstring, std::vector<std::wstring>> DataSourceItem::bindReferences(
    std::wstring_view statement, ScriptDocument& document)
{
    std::wstring sql;
    std::vector<std::wstring> values;
    std::size_t at = 0;
    while (at < statement.size()) {
        const std::size_t start = statement.find(L"${", at);
        // Without a "${" there is nothing to close, so the search for the end is skipped. A
        // reference that is never closed also gives npos, and the rest of the statement is then
        // copied as plain text.
        const std::size_t end = start == std::wstring_view::npos ? start : variableReferenceEnd(statement, start + 2);
        if (end == std::wstring_view::npos) {
            sql.append(statement.substr(at));
            break;
        }
        // For a='${x}' start is 3 and end is 6, so from and to begin at 3 and 7. The quotes at 2
        // and 7 widen them to 2 and 8, which gives a=? and one value. Left inside quotes, the "?"
        // would be a literal and not a marker.
        std::size_t from = start;
        std::size_t to = end + 1;
        // '${x}' is one value: the quotes go with the reference.
        if (from > at && statement[from - 1] == L'\'' && to < statement.size() && statement[to] == L'\'') {
            --from;
            ++to;
        }
        sql.append(statement.substr(at, from - at)).append(L"?");
        // One value is pushed for each "?" written, so markers and values stay paired by position.
        // A reference used twice is bound twice.
        values.push_back(document.expandVariables(statement.substr(start, end + 1 - start)));
        at = to;
    }
    return { sql, values };
}

std::unique_ptr<ODBCDataSource> DataSourceItem::createDataSource(std::wstring* failure)
{
    ScriptDocument* document = getDocument();
    if (!document)
        return nullptr;
    std::wstring table = document->expandVariables(m_tableName);
    // A name that came from a variable is one identifier, whatever it holds.
    if (m_tableName.find(L"${") != std::wstring::npos)
        table = ODBCDataSource::quotedIdentifier(table);
    auto source = std::make_unique<ODBCDataSource>(document->expandVariables(m_connectString), table);
    // Must come before load, which expands the connect string through the document.
    source->setDocument(document);
    std::pair<std::wstring, std::vector<std::wstring>> statement;
    // For LOAD_TABLE the statement stays empty, which load takes as a request for the whole table.
    // The default load type of -1 goes through the statement, and an empty loadString then ends in
    // the table read as well.
    if (m_loadType != LOAD_TABLE)
        statement = bindReferences(m_loadString, *document);
    if (!source->load(statement.first, statement.second)) {
        if (failure)
            *failure = format(LOAD_FAILED, odbc::maskConnectString(source->getConnectString()), source->getTable(),
                source->getLoadError());
        return nullptr;
    }
    logDebug(log, SETTING_CONVERSIONS, static_cast<long>(m_conversions.size()));
    // Conversions are set after the load because the column sets exist only then. One for a column
    // that the result lacks is passed over.
    for (const auto& [column, type] : m_conversions)
        if (source->hasColumn(column))
            source->setConversion(column, static_cast<std::uint32_t>(type));
    return source;
}

// Both returns give true: without a variable host nothing is loaded, and a failed load is told
// through the warning, not through the result.
bool DataSourceItem::execute()
{
    ScriptDocument* document = getDocument();
    VariableHost* host = VariableHost::hostOf(document);
    if (!host)
        return true;
    std::wstring failure;
    if (const std::unique_ptr<ODBCDataSource> loaded = createDataSource(&failure)) {
        std::vector<std::wstring> columns;
        loaded->getColumnNames(columns);
        // Custom names are handed out in the order of getColumnNames, which is by column name and
        // not by position in the table. Columns read as "size, colour" with the list "a, b" give
        // colour to a and size to b.
        auto next = m_variables.begin();
        for (const auto& column : columns) {
            VariableValueSet* values = loaded->getValueSet(column);
            std::wstring name = column;
            if (m_mapType > 0) {
                // With fewer names than columns the remaining columns are left out: three columns
                // and two names fill two variables.
                if (next == m_variables.end())
                    break;
                name = *next++;
            }
            std::shared_ptr<Variable> variable = document->getVariable(name);
            // A variable the script does not have yet is defined empty, so a column needs no
            // prepared variable.
            if (!variable)
                variable = host->defineVariable(name, L"");
            auto source = std::make_unique<ValueListDataSource>(document);
            std::vector<std::wstring> converted;
            for (std::size_t i = 0; values && i < values->getCount(); ++i)
                converted.push_back(values->convert((*values)[i]));
            for (const auto& value : converted)
                source->addValue(value);
            // Read before the move below, after which source is null.
            const long id = source->getId();
            // Registered first, so the binding counts and the source it replaces can go.
            host->addDataSource(std::move(source));
            variable->setDataSourceId(static_cast<std::int32_t>(id));
            variable->setLoadedFromId(getId());
            // A column without rows still gets its empty list bound, but no first value is set.
            if (!converted.empty())
                host->setVariableValue(name, converted.front());
        }
    } else if (!failure.empty()) {
        // A run that went on with the variables empty must not read as a good one.
        warning(L"%s", failure);
    }
    // Runs after a failed load too.
    document->updateViews(REFRESH_ALL, nullptr);
    return true;
}

// The password stays out of the script: see ODBCDataSource::storedConnectString.
void DataSourceItem::archiveConnectString(CXArchive& archive)
{
    if (archive.isStoring())
        archive.out(L"connectString", ODBCDataSource::storedConnectString(m_connectString));
    else
        archive.in(L"connectString", m_connectString);
}

void DataSourceItem::archiveVariables(CXArchive& archive)
{
    if (archive.isStoring())
        archive.out(L"variables", m_variables);
    else
        archive.in(L"variables", m_variables);
}

// Schema 5 on: a "formatConversions" nest of name and type pairs. Schema 4 held the platform
// library's own map form instead, which is not read; older schemas hold none.
void DataSourceItem::archiveConversions(CXArchive& archive, const ArchivedFormat& format)
{
    // Reading stops here because the nest expected below is not what schema 4 stored, and going on
    // would misread the data that follows.
    if (!archive.isStoring() && format.schema == 4)
        throw ArchiveException(ArchiveException::badSchema, std::wstring(OLD_CONVERSIONS));
    if (format.schema < 5)
        return;
    archive.nest(L"formatConversions");
    if (archive.isStoring()) {
        // The count comes first because the reader relies on it to know how many pairs follow.
        archive.out(L"count", static_cast<std::int32_t>(m_conversions.size()));
        for (const auto& [name, type] : m_conversions) {
            archive.out(L"name", name);
            archive.out(L"type", type);
        }
        archive.unnest();
        return;
    }
    std::int32_t count = 0;
    archive.in(L"count", count);
    // Pairs held before are dropped, so the item ends with the stored ones only. If a name occurs
    // twice, the later type wins.
    m_conversions.clear();
    for (std::int32_t i = 0; i < count; ++i) {
        std::wstring name;
        std::int32_t type = 0;
        archive.in(L"name", name);
        archive.in(L"type", type);
        m_conversions[name] = type;
    }
    archive.unnest();
}

void DataSourceItem::serializePayload(CXArchive& archive, unsigned version)
{
    // Taken before the playable payload: the execution records it reads leave their own schema.
    const ArchivedFormat format = archivedFormat(archive, version, s_runtimeClass);
    // The base payload comes first in the archive, so reading and storing must both keep this
    // order.
    Playable::serializePayload(archive, version);
    propertyTable().archive(*this, archive, format);
}

} // namespace ostrel
