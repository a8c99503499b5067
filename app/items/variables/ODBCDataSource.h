#pragma once
// A data source over a table, or the result of a statement, of an ODBC database: one value set
// per column, named after the column and kept in name order. The data source item loads one
// each time it plays; the document may keep one for the whole script, so that every variable
// named like a column draws its values from it. Failures are shown through the message path
// (logged when silent) and leave the source unloaded.
//
// The connection is opened by load and closed when it returns: the values live on in the sets.

#include "core/model/VariableDataSource.h"
#include "core/model/VariableValueSet.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ostrel {

class ODBCDataSource : public VariableDataSource {
    OSTREL_DECLARE_SERIAL(ODBCDataSource)
public:
    ODBCDataSource();
    ODBCDataSource(std::wstring connectString, std::wstring table);
    ~ODBCDataSource() override;

    // The statement that reads the whole table: the name in double quotes (doubled inside) for
    // workbooks reached through "DSN=Excel Files" and names that begin with "$", else as given
    // (so a table kept as a quoted identifier stays one).
    [[nodiscard]] static std::wstring tableStatement(std::wstring_view connectString, std::wstring_view table);
    // The name as one double-quoted identifier (quotes inside doubled): a table name chosen from
    // a list or taken from a variable goes into statements in this form, never as SQL text.
    [[nodiscard]] static std::wstring quotedIdentifier(std::wstring_view name);
    // The connect string as scripts store it: the value of each PWD or PASSWORD key that is not
    // a variable reference is replaced by PASSWORD_REFERENCE, whose value the user keeps outside
    // the script (the built-in variables file, or -D on the runner's command line).
    [[nodiscard]] static std::wstring storedConnectString(std::wstring_view connectString);
    static constexpr std::wstring_view PASSWORD_REFERENCE = L"${odbcPassword}";

    // Reads the statement's rows, or the whole table without one, replacing the values held.
    // `parameters` are bound to the statement's "?" markers. False (after the message) on failure.
    bool load(const std::wstring& statement, const std::vector<std::wstring>& parameters = {});
    [[nodiscard]] bool isLoaded() const { return m_loaded; }
    // Why the last load failed (passwords masked); empty after one that succeeded.
    [[nodiscard]] const std::wstring& getLoadError() const { return m_loadError; }

    [[nodiscard]] const std::wstring& getConnectString() const { return m_connectString; }
    [[nodiscard]] const std::wstring& getTable() const { return m_table; }
    [[nodiscard]] int getColumnCount() const { return static_cast<int>(m_columns.size()); }
    void getColumnNames(std::vector<std::wstring>& names) const;
    [[nodiscard]] bool hasColumn(std::wstring_view name) const;
    [[nodiscard]] int getValueCount(std::wstring_view name) const;
    void addValue(const std::wstring& column, std::wstring value);
    void setConversion(std::wstring_view column, std::uint32_t type);
    [[nodiscard]] std::uint32_t getConversion(std::wstring_view column) const;

    std::wstring increment(std::wstring_view name) override;
    [[nodiscard]] bool isExhausted(std::wstring_view name) override;
    [[nodiscard]] bool isOverflowed(std::wstring_view name) override;
    [[nodiscard]] bool isReadOnly() const override { return true; }
    void reset(std::wstring_view name) override;
    void reset() override;
    [[nodiscard]] VariableValueSet* getValueSet(std::wstring_view name) override;

    // "connectString" (without passwords), "table", "variableCount" and the value sets; reading
    // loads the table again, whose rows replace the stored values when it can be read.
    void Serialize(CXArchive& archive) override;

    // The source's properties and the data it archives among them, in stored order.
    [[nodiscard]] static const PropertyTable<ODBCDataSource>& propertyTable();

    static log4cpp::Category& log;

private:
    void archiveConnectString(CXArchive& archive);
    void archiveColumns(CXArchive& archive);
    [[nodiscard]] VariableValueSet* find(std::wstring_view name) const;

    std::wstring m_connectString;
    std::wstring m_table;
    bool m_loaded = false;
    std::wstring m_loadError;
    std::map<std::wstring, std::unique_ptr<VariableValueSet>, std::less<>> m_columns;
};

} // namespace ostrel
