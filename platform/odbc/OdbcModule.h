#pragma once
// The table of the ODBC module (libostrel_odbc.so, which holds the unixODBC driver manager):
// loaded at the first connection or list of data sources, so that a program whose scripts read
// no database never maps the driver manager.

#include "platform/odbc/OdbcConnection.h"

#include <memory>
#include <string>
#include <vector>

namespace ostrel::odbc {

// An open connection of the driver manager; only the module sees inside.
struct DriverConnection;

struct OdbcFunctions {
    // As the Connection's constructor; `completed` receives the completed connect string.
    std::shared_ptr<DriverConnection> (*connect)(const std::wstring& connectString, std::wstring& completed);
    // As Connection::query and Connection::tables.
    ResultSet (*query)(
        DriverConnection& connection, const std::wstring& sql, const std::vector<std::wstring>& parameters);
    std::vector<std::wstring> (*tables)(DriverConnection& connection);
    // As dataSourceNames.
    std::vector<std::wstring> (*dataSourceNames)();
    // As dataSourceSetting.
    std::wstring (*dataSourceSetting)(const std::wstring& dataSource, const std::wstring& key);
};

inline constexpr const char* ODBC_MODULE_FILE = "libostrel_odbc.so";
inline constexpr const char* ODBC_MODULE_ENTRY = "ostrelOdbcFunctions";

} // namespace ostrel::odbc

// The module's entry (ODBC_MODULE_ENTRY): its table, as the const void* the loader calls it through.
extern "C" [[gnu::visibility("default")]] const void* ostrelOdbcFunctions();
