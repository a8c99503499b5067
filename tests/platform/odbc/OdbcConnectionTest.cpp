// The ODBC layer against unixODBC and the SQLite ODBC driver under a private configuration.
#include "platform/odbc/OdbcConnection.h"

#include "tests/support/OdbcTestDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace ostrel;
using namespace ostrel::odbc;

namespace {

const std::string PEOPLE = R"(
CREATE TABLE people (name TEXT, note TEXT, age INTEGER, score DOUBLE, born DATE, alarm TIME);
INSERT INTO people VALUES ('Ann', 'says "hi", then leaves', 5, 1.5, '2008-03-07', '07:05:09');
INSERT INTO people VALUES ('Zoë Ğüñ', '', NULL, NULL, NULL, NULL);
INSERT INTO people VALUES ('bob''s', 'a,b\c', -7, 0, '1999-12-31', '23:59:00');
)";

TEST(OdbcConnection, ReadsEveryKindOfColumnAsTextAndKeepsNulls)
{
    test::OdbcTestDatabase database(PEOPLE);
    Connection connection(database.connectString());
    const ResultSet result = connection.query(L"SELECT name, note, age, score, born, alarm FROM people ORDER BY rowid");
    EXPECT_EQ(result.columns, (std::vector<std::wstring> { L"name", L"note", L"age", L"score", L"born", L"alarm" }));
    using V = std::optional<std::wstring>;
    const std::vector<std::vector<V>> expected {
        { L"Ann", L"says \"hi\", then leaves", L"5", L"1.500000", L"3/7/2008", L"07:05:09" },
        { L"Zo\u00eb \u011e\u00fc\u00f1", L"", std::nullopt, std::nullopt, std::nullopt, std::nullopt },
        { L"bob's", L"a,b\\c", L"-7", L"0.000000", L"12/31/1999", L"23:59:00" },
    };
    ASSERT_EQ(result.rows.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(result.rows[i], expected[i]);
    }
}

// A text longer than one read buffer arrives whole, also past the basic plane.
TEST(OdbcConnection, ReadsLongTextsWhole)
{
    test::OdbcTestDatabase database(
        "CREATE TABLE t (v TEXT); INSERT INTO t VALUES (printf('%.*c', 20000, 'x') || '\xF0\x9F\x98\x80');");
    Connection connection(database.connectString());
    const ResultSet result = connection.query(L"SELECT v FROM t");
    ASSERT_EQ(result.rows.size(), 1u);
    ASSERT_TRUE(result.rows[0][0]);
    EXPECT_EQ(*result.rows[0][0], std::wstring(20000, L'x') + L"\U0001F600");
}

// Values bound as parameters never change the statement: a quote in the value is just a quote.
TEST(OdbcConnection, BindsParametersAsValues)
{
    test::OdbcTestDatabase database(PEOPLE);
    Connection connection(database.connectString());
    const ResultSet none = connection.query(L"SELECT name FROM people WHERE name = ?", { L"x' OR '1'='1" });
    EXPECT_TRUE(none.rows.empty());
    EXPECT_EQ(none.columns, std::vector<std::wstring> { L"name" }) << "the columns of an empty result";
    const ResultSet one = connection.query(L"SELECT age FROM people WHERE name = ?", { L"bob's" });
    ASSERT_EQ(one.rows.size(), 1u);
    EXPECT_EQ(one.rows[0][0], std::optional<std::wstring>(L"-7"));
}

TEST(OdbcConnection, ListsTablesAndTheDataSourceNames)
{
    test::OdbcTestDatabase database(PEOPLE + "CREATE TABLE other (x INTEGER);");
    Connection connection(database.connectString());
    auto tables = connection.tables();
    std::sort(tables.begin(), tables.end());
    EXPECT_EQ(tables, (std::vector<std::wstring> { L"other", L"people" }));
    const auto names = dataSourceNames();
    EXPECT_NE(std::find(names.begin(), names.end(), std::wstring(test::ODBC_TEST_DSN)), names.end());
}

// A data source name reaches its database: the driver completes the connect string with the
// settings the name stands for.
TEST(OdbcConnection, CompletesTheConnectStringOfADataSourceName)
{
    test::OdbcTestDatabase database(PEOPLE);
    database.declareDataSource(L"OstrelPeople");
    // The bare name, as older scripts store an attached source, reaches it too.
    for (const wchar_t* connectString : { L"DSN=OstrelPeople", L"OstrelPeople" }) {
        SCOPED_TRACE(toUtf8(connectString));
        Connection connection(connectString);
        const std::wstring& completed = connection.getCompletedConnectString();
        EXPECT_EQ(completed.rfind(L"DSN=OstrelPeople;", 0), 0u) << toUtf8(completed);
        EXPECT_NE(completed.find(L"Database=" + database.file().wstring()), std::wstring::npos) << toUtf8(completed);
        EXPECT_EQ(connection.query(L"SELECT name FROM people").rows.size(), 3u);
    }
    // Read again at the next connection (while one is open, the driver keeps what it read).
    database.makeDataSourceUnreachable();
    EXPECT_THROW(Connection gone(L"DSN=OstrelPeople"), OdbcError);
}

TEST(OdbcConnection, FailuresThrowWithoutThePassword)
{
    test::OdbcTestDatabase::usePrivateConfiguration();
    try {
        Connection connection(L"DSN=NoSuchSource;UID=u;PWD=secret");
        FAIL() << "connected";
    } catch (const OdbcError& error) {
        EXPECT_EQ(error.getMessage().find(L"secret"), std::wstring::npos) << toUtf8(error.getMessage());
        EXPECT_NE(error.getMessage().find(L"PWD=********"), std::wstring::npos) << toUtf8(error.getMessage());
    }
    test::OdbcTestDatabase database(PEOPLE);
    Connection connection(database.connectString());
    EXPECT_THROW(static_cast<void>(connection.query(L"SELECT * FROM missing")), OdbcError);
}

TEST(OdbcConnection, MasksEveryPasswordKey)
{
    const std::pair<std::wstring_view, std::wstring_view> cases[] = {
        { L"DSN=a;PWD=x;UID=u", L"DSN=a;PWD=********;UID=u" },
        { L"dsn=a; password = y", L"dsn=a; password =********" },
        { L"DSN=a", L"DSN=a" },
        { L"", L"" },
    };
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(toUtf8(in));
        EXPECT_EQ(maskConnectString(in), out);
    }
}

// A login is declared by a user or password key in the string or in the data source's settings;
// what it lacks is missing, and the login the user gives replaces it and reaches the database.
TEST(OdbcConnection, FindsWhatADeclaredLoginLacksAndFillsItIn)
{
    test::OdbcTestDatabase database(PEOPLE);
    database.declareDataSource(L"OstrelLogin", "UID=keeper");
    struct Case {
        std::wstring connectString;
        bool user;
        bool password;
        std::wstring userName;
    };
    const Case cases[] = {
        { database.connectString(), false, false, L"" }, // no login declared: nothing asked
        { L"DSN=a;UID=ann", false, true, L"ann" },
        { L"DSN=a; uid = ann ;PWD=", false, true, L"ann" },
        { L"DSN=a;USER=ann;PASSWORD=${odbcPassword}", false, true, L"ann" }, // a reference left unexpanded
        { L"DSN=a;PWD=s3cret", true, false, L"" },
        { L"DSN=a;UID=;PWD=", true, true, L"" },
        { L"DSN=a;UID={ann;x};PWD={p}}w}", false, false, L"ann;x" },
        { L"DSN=OstrelLogin", false, true, L"keeper" }, // the user the data source keeps
        { L"OstrelLogin", false, true, L"keeper" },
        { L"DSN=OstrelLogin;PWD=p", false, false, L"keeper" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.connectString));
        const LoginNeed need = missingLogin(c.connectString);
        EXPECT_EQ(need.user, c.user);
        EXPECT_EQ(need.password, c.password);
        EXPECT_EQ(need.userName, c.userName);
    }
    EXPECT_EQ(withLogin(L"DSN=a;uid=x;Database=d;PWD=", L"ann", L"p;w}"), L"DSN=a;DATABASE=d;UID=ann;PWD={p;w}}}");
    EXPECT_EQ(withLogin(L"OstrelLogin", L"keeper", L"pw"), L"DSN=OstrelLogin;UID=keeper;PWD=pw");
    const std::wstring completed = withLogin(L"DSN=OstrelLogin", L"keeper", L"pw");
    EXPECT_FALSE(missingLogin(completed).any());
    Connection connection(completed);
    EXPECT_EQ(connection.query(L"SELECT name FROM people").rows.size(), 3u);
}

} // namespace
