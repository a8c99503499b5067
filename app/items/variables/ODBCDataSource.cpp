/*
 * Reads an ODBC table or statement into one value set per column and serves the values one at a
 * time by column name. load does the database work: it completes the login, queries, and fills the
 * sets in m_columns that the other methods look up through find. m_loaded turns true only at the
 * end of a successful load, and increment loads on demand while it is false. Archiving writes the
 * sets with the connect string and table, and reading them back ends with a fresh load.
 */
#include "app/items/variables/ODBCDataSource.h"
#include "app/items/variables/OdbcLogin.h"
#include "core/model/PropertyFields.h"

#include "base/Logging.h"
#include "core/archive/CXArchive.h"
#include "core/model/MessagePresenter.h"
#include "core/model/MiscUtils.h"
#include "core/model/ScriptDocument.h"
#include "platform/odbc/OdbcConnection.h"

#include <algorithm>
#include <cwctype>

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(ODBCDataSource, "ODBCDataSource", 1, &VariableDataSource::s_runtimeClass)

log4cpp::Category& ODBCDataSource::log = logCategory("ODBCDataSource");

namespace {
constexpr std::wstring_view ISSUING = L"Issuing sql [%s] to data source";
constexpr std::wstring_view NO_RECORDS = L"No records read from data source";
constexpr std::wstring_view NO_COLUMNS = L"An error occurred while retrieving data from your data source: no columns "
                                         L"were found.  The data source will not be opened.";
constexpr std::wstring_view CONNECT_ERROR
    = L"An error occurred connecting to the data source.\n\r\n\rConnect string: %s \n\rMessage: %s\n\r\n\rPlease "
      L"check that the source is available and is not locked by another application.";
constexpr std::wstring_view NO_VALUES = L"Unable to locate values for variable %s";
constexpr std::wstring_view SEQUENCE_COLUMN = L"SEQ";
constexpr std::wstring_view EXCEL_FILES = L"DSN=Excel Files";
} // namespace

ODBCDataSource::ODBCDataSource() { propertyTable().declare(); }

ODBCDataSource::ODBCDataSource(std::wstring connectString, std::wstring table)
    : m_connectString(std::move(connectString))
    , m_table(std::move(table))
{
    propertyTable().declare();
}

ODBCDataSource::~ODBCDataSource() = default;

const PropertyTable<ODBCDataSource>& ODBCDataSource::propertyTable()
{
    using P = ItemProperty<ODBCDataSource>;
    // The connect string and table are stored ahead of the columns, and this order is the
    // archive's layout.
    static const P properties[] = {
        // Archived by its hook, which leaves the password out.
        P(L"connectString", &ODBCDataSource::m_connectString, L"").notArchived(),
        P::archived(&ODBCDataSource::archiveConnectString),
        P(L"table", &ODBCDataSource::m_table, L""),
        P::archived(&ODBCDataSource::archiveColumns),
    };
    static const PropertyTable<ODBCDataSource> table(L"ODBCDataSource", properties);
    return table;
}

OSTREL_DESCRIBE_FIELDS(ODBCDataSource)

std::wstring ODBCDataSource::quotedIdentifier(std::wstring_view name)
{
    std::wstring out = L"\"";
    for (wchar_t c : name) {
        out.push_back(c);
        // A doubled quote stands for one quote inside an SQL identifier, so my"tab becomes
        // "my""tab" and cannot close the name early.
        if (c == L'"')
            out.push_back(L'"');
    }
    return out + L"\"";
}

std::wstring ODBCDataSource::tableStatement(std::wstring_view connectString, std::wstring_view table)
{
    // The name is always one quoted identifier when quoting is asked for, so a name from a
    // variable cannot end the statement early.
    if (connectString.find(EXCEL_FILES) != std::wstring_view::npos || (!table.empty() && table.front() == L'$'))
        return L"SELECT * FROM " + quotedIdentifier(table);
    // Passed on unchanged, so a name that createDataSource has already quoted is not quoted again
    // here. A plain name such as orders gives SELECT * FROM orders.
    return L"SELECT * FROM " + std::wstring(table);
}

std::wstring ODBCDataSource::storedConnectString(std::wstring_view connectString)
{
    // A password that is already a reference stays; any other goes to the reference.
    return odbc::replacePasswords(connectString, [](std::wstring_view value) -> std::optional<std::wstring> {
        // Returning nothing keeps the value: PWD=${mine} stays as it is, while PWD=abc becomes
        // PWD=${odbcPassword}.
        if (value.find(L"${") != std::wstring_view::npos)
            return std::nullopt;
        return std::wstring(PASSWORD_REFERENCE);
    });
}

bool ODBCDataSource::load(const std::wstring& statement, const std::vector<std::wstring>& parameters)
{
    // Cleared first, so each way out before the last step leaves the source unloaded.
    m_loaded = false;
    m_loadError.clear();
    try {
        // A stored connect string names its password by a variable reference.
        ScriptDocument* document = getDocument();
        // Where the login lacks its user or password, the user is asked (never in an unattended run).
        std::wstring failure;
        const std::optional<std::wstring> connectString
            = OdbcLogin::complete(document ? document->expandVariables(m_connectString) : m_connectString, failure);
        // Thrown so that an incomplete login takes the same path as a failed connection: the catch
        // below records the reason and shows it.
        if (!connectString)
            throw odbc::OdbcError(L"%s", failure);
        odbc::Connection connection(*connectString);
        std::wstring sql = statement.empty() ? tableStatement(m_connectString, m_table) : statement;
        logInfo(log, ISSUING, sql);
        // The table statement has no "?" markers, so parameters are passed only with a statement
        // of the caller's.
        odbc::ResultSet result = connection.query(sql, statement.empty() ? std::vector<std::wstring> {} : parameters);
        if (result.columns.empty()) {
            m_loadError = std::wstring(NO_COLUMNS);
            MiscUtils::showMessage(std::wstring(NO_COLUMNS), MessageStyle::OK | MessageStyle::ICON_ERROR);
            return false;
        }
        // No rows is not a failure: the sets end up empty and the source counts as loaded.
        if (result.rows.empty())
            logWarn(log, NO_RECORDS);
        std::size_t first = 0;
        // A table whose first column is named exactly SEQ is read again in that column's order,
        // and the column itself is hidden. Columns SEQ, name with rows (2, b), (1, a) give one
        // set, name, holding a then b. A statement keeps its own order and its SEQ column.
        if (statement.empty() && result.columns.front() == SEQUENCE_COLUMN) {
            // The table as the first read named it: a name stored already quoted stays one name.
            result = connection.query(tableStatement(m_connectString, m_table) + L" ORDER BY \"SEQ\"");
            first = 1;
        }
        // Sets are touched only after the last query has succeeded, so a failed load leaves the
        // earlier values whole. A set already held is emptied and reused, which keeps pointers
        // from getValueSet valid across a reload.
        for (std::size_t c = first; c < result.columns.size(); ++c) {
            auto& set = m_columns[result.columns[c]];
            if (!set)
                set = std::make_unique<VariableValueSet>(result.columns[c]);
            set->clear(); // the rows read now replace what a stored source held
        }
        for (const auto& row : result.rows)
            for (std::size_t c = first; c < result.columns.size() && c < row.size(); ++c)
                m_columns[result.columns[c]]->addValue(row[c].value_or(std::wstring()));
        m_loaded = true;
    } catch (const odbc::OdbcError& error) {
        m_loadError = error.getMessage();
        MiscUtils::showMessage(format(CONNECT_ERROR, odbc::maskConnectString(m_connectString), error.getMessage()),
            MessageStyle::OK | MessageStyle::ICON_ERROR);
    }
    return m_loaded;
}

void ODBCDataSource::getColumnNames(std::vector<std::wstring>& names) const
{
    // Names are appended without clearing the vector first. The order is the map's, by character
    // code, so "Zone" comes before "area".
    for (const auto& [name, set] : m_columns)
        names.push_back(name);
}

VariableValueSet* ODBCDataSource::find(std::wstring_view name) const
{
    // The match is exact, including case. std::less<> in the map type lets a view be looked up
    // without building a string.
    const auto it = m_columns.find(name);
    return it == m_columns.end() ? nullptr : it->second.get();
}

bool ODBCDataSource::hasColumn(std::wstring_view name) const { return find(name) != nullptr; }

int ODBCDataSource::getValueCount(std::wstring_view name) const
{
    const VariableValueSet* set = find(name);
    // Zero can mean an unknown column or an empty one; hasColumn tells them apart.
    return set ? static_cast<int>(set->getCount()) : 0;
}

void ODBCDataSource::addValue(const std::wstring& column, std::wstring value)
{
    // Creates the column when it is new. m_loaded is not changed, so getValueSet gives null for it
    // until a load succeeds.
    auto& set = m_columns[column];
    if (!set)
        set = std::make_unique<VariableValueSet>(column);
    set->addValue(std::move(value));
}

void ODBCDataSource::setConversion(std::wstring_view column, std::uint32_t type)
{
    // An unknown column is ignored, so conversions set before the columns exist are lost.
    if (VariableValueSet* set = find(column))
        set->setConversionType(type);
}

std::uint32_t ODBCDataSource::getConversion(std::wstring_view column) const
{
    const VariableValueSet* set = find(column);
    return set ? set->getConversionType() : VariableValueSet::NONE;
}

std::wstring ODBCDataSource::increment(std::wstring_view name)
{
    // The result is ignored on purpose: after a failed load, stored values may still be there to
    // step through. While the source stays unloaded, each call tries the database again.
    if (!m_loaded)
        static_cast<void>(load(L""));
    VariableValueSet* set = find(name);
    if (!set) {
        MiscUtils::showMessage(format(NO_VALUES, name), MessageStyle::OK | MessageStyle::ICON_WARNING);
        // The empty string returned here looks the same as an empty value; the message is what
        // tells them apart.
        return {};
    }
    return set->nextValue();
}

bool ODBCDataSource::isExhausted(std::wstring_view name)
{
    // An unloaded source is not called exhausted, even when it holds stored sets, because the next
    // increment tries to load it first.
    const VariableValueSet* set = m_loaded ? find(name) : nullptr;
    return set && set->isExhausted();
}

bool ODBCDataSource::isOverflowed(std::wstring_view name)
{
    // Unlike isExhausted, this looks at the set held whether or not the source is loaded.
    const VariableValueSet* set = find(name);
    return set && set->isOverflowed();
}

void ODBCDataSource::reset(std::wstring_view name)
{
    if (VariableValueSet* set = find(name))
        set->reset();
}

void ODBCDataSource::reset()
{
    // Resets the sets already held; no query is run.
    for (auto& [name, set] : m_columns)
        set->reset();
}

// Stored sets are withheld until a load succeeds, though increment can still use them.
VariableValueSet* ODBCDataSource::getValueSet(std::wstring_view name) { return m_loaded ? find(name) : nullptr; }

void ODBCDataSource::archiveConnectString(CXArchive& archive)
{
    // The member keeps the full string, and only the stored copy has the reference. After reading,
    // load expands that reference through the document.
    if (archive.isStoring())
        archive.out(L"connectString", storedConnectString(m_connectString));
    else
        archive.in(L"connectString", m_connectString);
}

// "variableCount", then each column's value set, filed under its own name when read.
void ODBCDataSource::archiveColumns(CXArchive& archive)
{
    if (archive.isStoring()) {
        archive.out(L"variableCount", static_cast<std::int32_t>(m_columns.size()));
        for (const auto& [name, set] : m_columns)
            archive.out(set.get());
        return;
    }
    std::int32_t count = 0;
    archive.in(L"variableCount", count);
    m_columns.clear();
    for (std::int32_t i = 0; i < count; ++i) {
        std::unique_ptr<VariableValueSet> set;
        archive.in(set);
        // A null entry is skipped, so fewer columns than the count may result. If two sets have
        // the same name, the later one replaces the earlier.
        if (set) {
            const std::wstring name = set->getName();
            m_columns[name] = std::move(set);
        }
    }
}

// No common item part: the table alone, then (reading) the table's current rows.
void ODBCDataSource::Serialize(CXArchive& archive)
{
    propertyTable().archive(*this, archive, ArchivedFormat {});
    // Runs after the table is read because it needs the connect string and table name. If it
    // fails, the stored sets remain for increment.
    if (archive.isLoading())
        static_cast<void>(load(L""));
}

} // namespace ostrel
