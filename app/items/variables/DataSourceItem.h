#pragma once
// Loads a table of an ODBC database, or the result of the tester's statement, into variables when
// it plays: each column's values become the value list of one variable (the variable named like
// the column, or the next name of a custom list), optionally converted to integers or decimals,
// and the variable takes the first value. Steps that loop over a variable and increment items
// walk through the rest.
//
// Variable references in the statement are not pasted into its text: each becomes a bound
// parameter, so a value from a page or a file cannot change the statement. A table name that
// holds a reference is quoted as one identifier.

#include "core/engine/Playable.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ostrel {

class ODBCDataSource;

class DataSourceItem : public Playable {
    OSTREL_DECLARE_SERIAL(DataSourceItem)
public:
    static constexpr std::int32_t MAP_BY_NAME = 0;
    static constexpr std::int32_t MAP_CUSTOM = 1;
    static constexpr std::int32_t LOAD_TABLE = 0;
    static constexpr std::int32_t LOAD_SQL = 1;

    DataSourceItem();
    explicit DataSourceItem(ScriptDocument* document);
    ~DataSourceItem() override;

    bool isActive() override { return true; }
    PlayStatus getStatus() override { return PLAY_STATUS_NONE; }
    bool execute() override;

    // The loaded source of this item, or null when the load failed (the user was told why, and
    // `failure`, when given, names the source and the reason).
    [[nodiscard]] std::unique_ptr<ODBCDataSource> createDataSource(std::wstring* failure = nullptr);
    // The statement with each variable reference replaced by a "?" marker (a reference that
    // fills a whole quoted literal takes the quotes with it), and the references' values in order.
    [[nodiscard]] static std::pair<std::wstring, std::vector<std::wstring>> bindReferences(
        std::wstring_view statement, ScriptDocument& document);

    [[nodiscard]] const std::wstring& getConnectString() const { return m_connectString; }
    void setConnectString(const std::wstring& text) { m_connectString = text; }
    [[nodiscard]] const std::wstring& getTableName() const { return m_tableName; }
    void setTableName(const std::wstring& name) { m_tableName = name; }
    [[nodiscard]] const std::wstring& getLoadString() const { return m_loadString; }
    void setLoadString(const std::wstring& sql) { m_loadString = sql; }
    [[nodiscard]] std::int32_t getLoadType() const { return m_loadType; }
    void setLoadType(std::int32_t type) { m_loadType = type; }
    [[nodiscard]] std::int32_t getMapType() const { return m_mapType; }
    void setMapType(std::int32_t type) { m_mapType = type; }
    [[nodiscard]] const std::wstring& getDataSourceName() const { return m_dataSourceName; }
    void setDataSourceName(const std::wstring& name) { m_dataSourceName = name; }
    [[nodiscard]] std::vector<std::wstring>& getVariableList() { return m_variables; }
    void setConversions(const std::map<std::wstring, std::int32_t>& conversions) { m_conversions = conversions; }
    [[nodiscard]] const std::map<std::wstring, std::int32_t>& getConversions() const { return m_conversions; }

    // The item's properties and the data it archives among them, in stored order.
    [[nodiscard]] static const PropertyTable<DataSourceItem>& propertyTable();

    static log4cpp::Category& log;

protected:
    void serializePayload(CXArchive& archive, unsigned version) override;

private:
    void archiveConnectString(CXArchive& archive);
    void archiveVariables(CXArchive& archive);
    void archiveConversions(CXArchive& archive, const ArchivedFormat& format);

    std::wstring m_dataSourceName;
    std::wstring m_tableName;
    std::wstring m_loadString;
    std::int32_t m_mapType = -1;
    std::int32_t m_loadType = -1;
    std::wstring m_connectString;
    std::vector<std::wstring> m_variables;
    std::map<std::wstring, std::int32_t> m_conversions;
};

} // namespace ostrel
