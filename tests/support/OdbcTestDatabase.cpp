#include "tests/support/OdbcTestDatabase.h"

#include "base/Text.h"

#include <cstdlib>
#include <mutex>
#include <stdexcept>

namespace ostrel::test {

namespace {
constexpr const char* DRIVER = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";

std::string quoted(const std::string& path) { return "'" + path + "'"; }
} // namespace

void OdbcTestDatabase::usePrivateConfiguration()
{
    static std::once_flag once;
    std::call_once(once, [] {
        static TempDir configuration; // lives until the process ends
        writeFileBytes(configuration.file("odbcinst.ini"),
            std::string("[OstrelSQLite]\nDescription=SQLite3 for tests\nDriver=") + DRIVER + "\n");
        writeFileBytes(configuration.file("odbc.ini"),
            "[" + toUtf8(ODBC_TEST_DSN) + "]\nDriver=OstrelSQLite\nDatabase=/nonexistent/none.db\n");
        ::setenv("ODBCSYSINI", configuration.path().c_str(), 1);
        ::setenv("ODBCINI", configuration.file("odbc.ini").c_str(), 1);
    });
}

OdbcTestDatabase::OdbcTestDatabase(const std::string& sql)
    : m_file(m_dir.file("data.db"))
{
    usePrivateConfiguration();
    const auto script = m_dir.file("create.sql");
    writeFileBytes(script, sql);
    const std::string command = "sqlite3 " + quoted(m_file.string()) + " < " + quoted(script.string());
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("sqlite3 rejected the test database's SQL");
}

std::wstring OdbcTestDatabase::connectString() const
{
    return L"DSN=" + std::wstring(ODBC_TEST_DSN) + L";Database=" + fromUtf8(m_file.string());
}

} // namespace ostrel::test
