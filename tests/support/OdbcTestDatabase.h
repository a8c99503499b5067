#pragma once
// A SQLite database reached through unixODBC and the SQLite ODBC driver, under a private
// configuration: the first use points ODBCSYSINI and ODBCINI of this process at a temporary
// folder that declares the driver and one data source name, ODBC_TEST_DSN. The database file is
// made with the sqlite3 program from the given SQL and removed with the object.

#include "tests/support/TestSupport.h"

#include <string>

namespace ostrel::test {

inline constexpr std::wstring_view ODBC_TEST_DSN = L"OstrelTest";

class OdbcTestDatabase {
public:
    // Throws std::runtime_error when sqlite3 rejects the SQL.
    explicit OdbcTestDatabase(const std::string& sql);
    // "DSN=OstrelTest;Database=<file>".
    [[nodiscard]] std::wstring connectString() const;
    [[nodiscard]] std::filesystem::path file() const { return m_file; }

    // Points this process at the private configuration (idempotent).
    static void usePrivateConfiguration();

private:
    TempDir m_dir;
    std::filesystem::path m_file;
};

} // namespace ostrel::test
