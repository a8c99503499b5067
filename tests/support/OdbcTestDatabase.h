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

    // Declares a data source name for this database in the private configuration, for as long
    // as the object lives; the driver manager reads it at its next call.
    // `settings` are further "Key=value" lines of its section (a user it logs in as, say).
    void declareDataSource(const std::wstring& name, const std::string& settings = {});
    // The declared name leads to a database that cannot be opened from the next connection on
    // made while none to it is open, as if it had gone. (A name taken out of the configuration
    // would not do: the driver manager remembers which driver a name it has used needs, and that
    // driver opens an empty database then.)
    void makeDataSourceUnreachable();

    OdbcTestDatabase(const OdbcTestDatabase&) = delete;
    OdbcTestDatabase& operator=(const OdbcTestDatabase&) = delete;
    ~OdbcTestDatabase();

private:
    void withdrawDataSource();

    TempDir m_dir;
    std::filesystem::path m_file;
    std::wstring m_dataSource;
};

} // namespace ostrel::test
