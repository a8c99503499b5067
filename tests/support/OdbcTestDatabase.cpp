/*
 * Creates SQLite files with the sqlite3 program and keeps the ODBC configuration that leads to
 * them. The declared names and their settings live in process-wide maps shared by all objects;
 * each change to them is followed by writeDataSources(), which rewrites odbc.ini in full. Each
 * object adds at most one name and takes it out again on destruction.
 */
#include "tests/support/OdbcTestDatabase.h"

#include "base/Text.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <stdexcept>

namespace ostrel::test {

namespace {
constexpr const char* DRIVER = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";

std::string quoted(const std::string& path) { return "'" + path + "'"; }

TempDir& configuration()
{
    static TempDir folder; // lives until the process ends
    return folder;
}

// The data source names declared besides ODBC_TEST_DSN, and the database each reaches.
std::map<std::wstring, std::filesystem::path>& declared()
{
    static std::map<std::wstring, std::filesystem::path> names;
    return names;
}

// Further lines of a declared name's section.
std::map<std::wstring, std::string>& declaredSettings()
{
    static std::map<std::wstring, std::string> settings;
    return settings;
}

void writeDataSources()
{
    // The fixed name has a path that does not exist; connectString() supplies the object's real
    // file beside it.
    std::string ini = "[" + toUtf8(ODBC_TEST_DSN) + "]\nDriver=OstrelSQLite\nDatabase=/nonexistent/none.db\n";
    for (const auto& [name, file] : declared())
        ini += "[" + toUtf8(name) + "]\nDriver=OstrelSQLite\nDatabase=" + file.string() + "\n"
            + declaredSettings()[name];
    writeFileBytes(configuration().file("odbc.ini"), ini);
}
} // namespace

void OdbcTestDatabase::usePrivateConfiguration()
{
    static std::once_flag once;
    std::call_once(once, [] {
        writeFileBytes(configuration().file("odbcinst.ini"),
            std::string("[OstrelSQLite]\nDescription=SQLite3 for tests\nDriver=") + DRIVER + "\n");
        // The files are written before the environment variables point at them.
        writeDataSources();
        ::setenv("ODBCSYSINI", configuration().path().c_str(), 1);
        ::setenv("ODBCINI", configuration().file("odbc.ini").c_str(), 1);
    });
}

void OdbcTestDatabase::declareDataSource(const std::wstring& name, const std::string& settings)
{
    // An object holds one name at a time, so a second declaration replaces the first.
    withdrawDataSource();
    m_dataSource = name;
    declared()[name] = m_file;
    // Without the closing line end, the next section's heading would run on from the last setting:
    // "UID=me" is stored as "UID=me\n".
    declaredSettings()[name] = settings.empty() || settings.back() == '\n' ? settings : settings + "\n";
    writeDataSources();
}

void OdbcTestDatabase::makeDataSourceUnreachable()
{
    if (m_dataSource.empty())
        return;
    // The entry stays and m_dataSource stays set, so the destructor still removes the name.
    declared()[m_dataSource] = "/nonexistent/gone.db";
    writeDataSources();
}

void OdbcTestDatabase::withdrawDataSource()
{
    if (m_dataSource.empty())
        return;
    declared().erase(m_dataSource);
    declaredSettings().erase(m_dataSource);
    m_dataSource.clear();
    writeDataSources();
}

OdbcTestDatabase::~OdbcTestDatabase() { withdrawDataSource(); }

OdbcTestDatabase::OdbcTestDatabase(const std::string& sql)
    : m_file(m_dir.file("data.db"))
{
    // The environment is set up here, so it is in place before a test can connect to the new file.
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
