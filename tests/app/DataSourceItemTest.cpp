// The data source item and its ODBC source against SQLite through unixODBC.
#include "app/items/variables/DataSourceItem.h"
#include "app/items/variables/ODBCDataSource.h"

#include "app/shell/DocumentFile.h"
#include "app/shell/OstrelDoc.h"
#include "core/engine/Increment.h"
#include "core/model/Variable.h"
#include "core/model/VariableDataSource.h"
#include "core/model/VariableValueSet.h"
#include "tests/support/OdbcTestDatabase.h"

#include <gtest/gtest.h>

using namespace ostrel;

namespace {

// The values hold what a detour through delimited text could spoil: double quotes, commas, a
// backslash, an apostrophe and a non-ASCII letter. The second row has both an empty text and a
// NULL.
const std::string ROWS = R"(
CREATE TABLE users (login TEXT, note TEXT, age INTEGER);
INSERT INTO users VALUES ('ann', 'says "hi", then leaves', 5);
INSERT INTO users VALUES ('Zoë', '', NULL);
INSERT INTO users VALUES ('bob''s', 'a,b\c', 7);
)";

struct SourceDocument {
    COstrelDoc doc;
    SourceDocument() { doc.file().onNewDocument(); }
    // The root takes ownership of the item; the reference stays good as long as the item remains
    // in the document.
    DataSourceItem& item(const std::wstring& connect)
    {
        auto made = std::make_unique<DataSourceItem>(&doc);
        made->setConnectString(connect);
        return *static_cast<DataSourceItem*>(doc.getRoot().addItem(std::move(made)));
    }
    // Reads the whole value set through the variable's data source, not the variable's current
    // value. The list is empty when the name has no source as well as when its source holds no
    // rows.
    std::vector<std::wstring> values(const std::wstring& name)
    {
        std::vector<std::wstring> all;
        VariableDataSource* source = doc.getDataSourceForVariable(name);
        VariableValueSet* set = source ? source->getValueSet(name) : nullptr;
        for (std::size_t i = 0; set && i < set->getCount(); ++i)
            all.push_back((*set)[i]);
        return all;
    }
};

TEST(DataSourceItem, LoadsEveryColumnIntoTheVariableOfItsNameUnchanged)
{
    test::OdbcTestDatabase database(ROWS);
    SourceDocument d;
    DataSourceItem& item = d.item(database.connectString());
    item.setLoadType(DataSourceItem::LOAD_TABLE);
    item.setTableName(L"users");
    item.execute();
    EXPECT_EQ(d.values(L"login"), (std::vector<std::wstring> { L"ann", L"Zo\u00eb", L"bob's" }));
    EXPECT_EQ(d.values(L"note"), (std::vector<std::wstring> { L"says \"hi\", then leaves", L"", L"a,b\\c" }));
    // Without a conversion numbers arrive as text and the NULL age as an empty text, so the rows
    // of all columns stay aligned.
    EXPECT_EQ(d.values(L"age"), (std::vector<std::wstring> { L"5", L"", L"7" }));
    // After loading, the variable stands on the first row without any increment.
    EXPECT_EQ(d.doc.getVariable(L"login")->getValue(), L"ann");
    // Played again, the variables rebind: the sources of the first play are not kept.
    item.execute();
    // One source per column: three after the second play, not six.
    EXPECT_EQ(d.doc.dataSources().map().size(), 3u);
    EXPECT_EQ(d.values(L"login").size(), 3u);
}

TEST(DataSourceItem, CustomListsMapColumnsInNameOrderAndConvert)
{
    test::OdbcTestDatabase database(ROWS);
    SourceDocument d;
    DataSourceItem& item = d.item(database.connectString());
    item.setLoadType(DataSourceItem::LOAD_SQL);
    item.setLoadString(L"SELECT age, login, note FROM users ORDER BY rowid");
    item.setMapType(DataSourceItem::MAP_CUSTOM);
    // Two names for three columns: age goes to years, login to who, and note gets no variable.
    item.getVariableList() = { L"years", L"who" };
    // The conversion is keyed by the column's name, age, and not by years, the variable it ends up
    // in.
    item.setConversions({ { L"age", VariableValueSet::INTEGER } });
    item.execute();
    // As an integer the NULL age becomes 0, where the unconverted load above gives an empty text.
    EXPECT_EQ(d.values(L"years"), (std::vector<std::wstring> { L"5", L"0", L"7" })); // age, converted
    EXPECT_EQ(d.values(L"who"), (std::vector<std::wstring> { L"ann", L"Zo\u00eb", L"bob's" }));
    EXPECT_EQ(d.doc.getVariable(L"note"), nullptr) << "the third column has no name left";
}

// A reference in the statement is a bound value: text from a page cannot change the statement.
TEST(DataSourceItem, ReferencesInTheStatementAreBoundAsParameters)
{
    test::OdbcTestDatabase database(ROWS);
    struct Case {
        std::wstring who;
        std::vector<std::wstring> logins;
    };
    // Pasted into the statement, the apostrophe in bob's would end the literal early, and the
    // second value would make the condition true for every row. Bound as values, the first matches
    // one login and the second none.
    for (const Case& c : { Case { L"bob's", { L"bob's" } }, Case { L"x' OR '1'='1", {} } }) {
        SCOPED_TRACE(toUtf8(c.who));
        SourceDocument d;
        d.doc.defineVariable(L"who", c.who);
        d.doc.defineVariable(L"login", L"before");
        DataSourceItem& item = d.item(database.connectString());
        item.setLoadType(DataSourceItem::LOAD_SQL);
        // The reference stands once inside quotes and once bare, because both spellings must end
        // up as parameters.
        item.setLoadString(L"SELECT login FROM users WHERE login = '${who}' OR login = ${who}");
        item.execute();
        EXPECT_EQ(d.values(L"login"), c.logins);
    }
    SourceDocument d;
    d.doc.defineVariable(L"v", L"1");
    // The quotes around a reference are removed with it, since '?' would be a literal question
    // mark and not a parameter. Each occurrence adds its own value, so v is listed twice, and the
    // unclosed ${v at the end stays as text.
    const auto [sql, values] = DataSourceItem::bindReferences(L"a '${v}' b ${v} c ${v", d.doc);
    EXPECT_EQ(sql, L"a ? b ? c ${v");
    EXPECT_EQ(values, (std::vector<std::wstring> { L"1", L"1" }));
}

TEST(DataSourceItem, AFailedConnectionChangesNoVariable)
{
    test::OdbcTestDatabase::usePrivateConfiguration();
    SourceDocument d;
    d.doc.defineVariable(L"login", L"kept");
    DataSourceItem& item = d.item(L"DSN=NoSuchSource");
    item.setLoadType(DataSourceItem::LOAD_TABLE);
    item.setTableName(L"users");
    item.execute();
    // The variable was defined before the failed play and keeps that value; no source is left
    // registered that could take it over.
    EXPECT_EQ(d.doc.getVariable(L"login")->getValue(), L"kept");
    EXPECT_TRUE(d.doc.dataSources().map().empty());
}

TEST(ODBCDataSource, QuotesTableNamesAndStoresNoPassword)
{
    // A plain name goes in as it is, and so does a dollar sign inside a name, but a leading one
    // makes the name quoted. A double quote in the name also forces quoting and is doubled: a"b
    // becomes "a""b".
    EXPECT_EQ(ODBCDataSource::tableStatement(L"DSN=x", L"users"), L"SELECT * FROM users");
    EXPECT_EQ(ODBCDataSource::tableStatement(L"DSN=x", L"$Sheet1"), L"SELECT * FROM \"$Sheet1\"");
    EXPECT_EQ(ODBCDataSource::tableStatement(L"DSN=x", L"a$b"), L"SELECT * FROM a$b");
    EXPECT_EQ(ODBCDataSource::tableStatement(L"DSN=Excel Files;DBQ=b.xls", L"a\"b"), L"SELECT * FROM \"a\"\"b\"");
    // A literal password is replaced by a variable reference, while one that already is a
    // reference is kept as written.
    EXPECT_EQ(ODBCDataSource::storedConnectString(L"DSN=a;UID=u;PWD=secret"), L"DSN=a;UID=u;PWD=${odbcPassword}");
    EXPECT_EQ(ODBCDataSource::storedConnectString(L"DSN=a;pwd=${mine}"), L"DSN=a;pwd=${mine}");
}

// The first column SEQ orders the rows and is not a variable, also for a table name that is
// kept as a quoted identifier (chosen from the table list, or taken from a variable).
TEST(ODBCDataSource, ASequenceColumnOrdersTheRows)
{
    // The rows go in as 2, 1, 3, so reading them in insertion order would give b, a, c; only
    // ordering by SEQ gives a, b, c.
    std::string sql;
    for (const char* table : { "t", "\"my t\"" })
        sql += std::string("CREATE TABLE ") + table + " (SEQ INTEGER, v TEXT); INSERT INTO " + table
            + " VALUES (2, 'b'); INSERT INTO " + table + " VALUES (1, 'a'); INSERT INTO " + table + " VALUES (3, 'c');";
    test::OdbcTestDatabase database(sql);
    // The name with a space works only as a quoted identifier, so this round shows that SEQ is
    // also recognised when the table name arrives already quoted.
    for (const std::wstring& table : { std::wstring(L"t"), ODBCDataSource::quotedIdentifier(L"my t") }) {
        SCOPED_TRACE(toUtf8(table));
        ODBCDataSource source(database.connectString(), table);
        ASSERT_TRUE(source.load(L""));
        std::vector<std::wstring> columns;
        source.getColumnNames(columns);
        EXPECT_EQ(columns, std::vector<std::wstring> { L"v" });
        // The first increment yields the first row and does not skip it; each further call moves
        // on by one.
        EXPECT_EQ(source.increment(L"v"), L"a");
        EXPECT_EQ(source.increment(L"v"), L"b");
        EXPECT_EQ(source.increment(L"v"), L"c");
    }
}

} // namespace
