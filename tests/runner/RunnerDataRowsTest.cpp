// Rows of a data source driving a played script in the ostrun program: a step loop takes one row
// per pass, and each load-test thread picks the row of its number; awkward values arrive intact.
#include "app/items/http/Parameter.h"
#include "app/items/http/Request.h"
#include "app/items/variables/DataSourceItem.h"
#include "app/items/variables/VariableSetter.h"
#include "app/shell/DocumentFile.h"
#include "app/shell/OstrelDoc.h"
#include "core/engine/Script.h"
#include "core/engine/Step.h"
#include "platform/http/HttpClient.h"
#include "runner/RunnerMain.h"
#include "tests/runner/RunnerProcess.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/OdbcTestDatabase.h"
#include "tests/support/TestLabels.h"
#include "tests/support/TestSupport.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <map>

namespace ostrel::runner {
namespace {

using DataRow = std::vector<std::string>; // login, note, age

// Quotes, a comma, a backslash, an empty text, a NULL (which reads as empty) and non-ASCII text.
const std::vector<DataRow> ROWS = {
    { "ann", "says \"hi\", then leaves", "5" },
    { "Zo\u00eb \u65e5\u672c", "", "" },
    { "bob's", "a,b\\c", "7" },
};

const std::string TABLE = R"(
CREATE TABLE users (login TEXT, note TEXT, age INTEGER);
INSERT INTO users VALUES ('ann', 'says "hi", then leaves', 5);
INSERT INTO users VALUES ('Zoë 日本', '', NULL);
INSERT INTO users VALUES ('bob''s', 'a,b\c', 7);
)";

// The same rows in the CSV grammar of the file setter: backslash escapes, double-quoted fields.
const std::string CSV = "login,note,age\r\n"
                        "ann,\"says \\\"hi\\\", then leaves\",5\r\n"
                        "Zo\u00eb \u65e5\u672c,,\r\n"
                        "bob's,a\\,b\\\\c,7\r\n";

enum class Source { Odbc, Csv };

// load: the rows; rows: one request per row (looping over login); mine: the row of this thread.
class RowsScript {
public:
    RowsScript(Source source, const std::wstring& connectString)
    {
        ScriptItem& root = *m_document.getScript();
        auto& load = *root.addItem(std::make_unique<Step>(&m_document, L"load"));
        if (source == Source::Odbc) {
            auto item = std::make_unique<DataSourceItem>(&m_document);
            item->setConnectString(connectString);
            item->setLoadType(DataSourceItem::LOAD_TABLE);
            item->setTableName(L"users");
            load.addItem(std::move(item));
        } else {
            auto setter = std::make_unique<VariableSetter>(&m_document);
            setter->setType(VariableSetter::TYPE_FILE);
            setter->setParseCSV(true);
            setter->setFileName(L"users.csv"); // beside the script
            setter->setVariableName(L"csvText");
            load.addItem(std::move(setter));
        }
        auto& rows = static_cast<Step&>(*root.addItem(std::make_unique<Step>(&m_document, L"rows")));
        rows.setRepeatType(Step::REPEAT_OVER_VALUES);
        rows.setRepeatVariable(L"login");
        request(rows, L"/row", L"");
        auto& mine = *root.addItem(std::make_unique<Step>(&m_document, L"mine"));
        request(mine, L"/mine", L"[${threadNum}]");
    }
    std::string save(const std::filesystem::path& path)
    {
        EXPECT_TRUE(m_document.file().onSaveDocument(path.wstring())) << path;
        return path.string();
    }

private:
    void request(ScriptItem& step, const std::wstring& path, const std::wstring& index)
    {
        auto& added = static_cast<Request&>(*step.addItem(std::make_unique<Request>(&m_document)));
        added.setHost(L"${site}");
        added.setPath(path);
        added.setFormCharset(L"UTF-8");
        for (const wchar_t* column : { L"login", L"note", L"age" })
            added.addItem(std::make_unique<Parameter>(
                &m_document, column, L"${" + std::wstring(column) + index + L"}", true, Request::METHOD_GET));
        added.addItem(std::make_unique<Parameter>(&m_document, L"t", L"${threadNum}", true, Request::METHOD_GET));
    }

    COstrelDoc m_document;
};

// What the recorder received on one path, per thread, in arrival order.
std::map<std::string, std::vector<DataRow>> receivedByThread(
    const test::HttpFixtureServer& server, const std::string& path)
{
    http::HttpClient client;
    http::HttpRequest request;
    request.url = server.url("/records");
    const nlohmann::json records = nlohmann::json::parse(client.send(request).body);
    std::map<std::string, std::vector<DataRow>> rows;
    for (const auto& record : records) {
        if (record["path"] != path)
            continue;
        std::map<std::string, std::string> fields;
        for (const auto& pair : record["query"])
            fields[pair[0].get<std::string>()] = pair[1].get<std::string>();
        rows[fields["t"]].push_back({ fields["login"], fields["note"], fields["age"] });
    }
    return rows;
}

OSTREL_TEST_LABEL(RunnerDataRows, e2e);

TEST(RunnerDataRows, EachPassAndEachThreadTakesItsOwnRowUnchanged)
{
    for (const Source source : { Source::Odbc, Source::Csv }) {
        SCOPED_TRACE(source == Source::Odbc ? "ODBC table" : "CSV file");
        test::HttpFixtureServer recorder(test::fixturesDir() / "servers" / "recorder.py", {});
        test::OdbcTestDatabase database(TABLE); // also points this process (and ostrun) at its DSN
        test::TempDir folder;
        test::writeFileBytes(folder.file("users.csv"), CSV);
        RowsScript script(source, database.connectString());
        const std::string path = script.save(folder.file("rows.ox"));
        const int threads = 3;
        const ProgramRun run = start({ "-n", std::to_string(threads), "-i", "1", "-s", "0", "-D",
            "site=127.0.0.1:" + std::to_string(recorder.port()), path });
        ASSERT_EQ(run.code, EXIT_OK) << run.out << run.err;

        const auto passes = receivedByThread(recorder, "/row");
        const auto own = receivedByThread(recorder, "/mine");
        ASSERT_EQ(passes.size(), static_cast<std::size_t>(threads)) << run.out;
        for (int thread = 0; thread < threads; ++thread) {
            SCOPED_TRACE(thread);
            const std::string number = std::to_string(thread);
            ASSERT_EQ(passes.count(number), 1u);
            EXPECT_EQ(passes.at(number), ROWS);
            ASSERT_EQ(own.count(number), 1u);
            EXPECT_EQ(own.at(number), std::vector<DataRow> { ROWS[static_cast<std::size_t>(thread)] });
        }
    }
}

// A data source that cannot be read is a failed play naming the source, never a clean run with
// empty variables: a missing table, and a driver that does not exist.
TEST(RunnerDataRows, ADataSourceThatCannotBeReadFailsTheRunAndNamesTheSource)
{
    test::HttpFixtureServer recorder(test::fixturesDir() / "servers" / "recorder.py", {});
    test::OdbcTestDatabase database("CREATE TABLE other (x TEXT);");
    struct Case {
        const char* name;
        std::wstring connectString;
        std::string shown; // the source as the message names it
    };
    const Case cases[] = {
        { "no such table", database.connectString(), "(table users)" },
        { "no such driver", L"DRIVER={No Such Driver};DATABASE=x;PWD=s3cret", "No Such Driver" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir folder;
        RowsScript script(Source::Odbc, c.connectString);
        const std::string path = script.save(folder.file("rows.ox"));
        const ProgramRun run
            = start({ "-i", "1", "-s", "0", "-D", "site=127.0.0.1:" + std::to_string(recorder.port()), path });
        EXPECT_EQ(run.code, EXIT_PLAY_FAILED) << run.out << run.err;
        const std::string printed = run.out + run.err;
        EXPECT_NE(printed.find("Unable to read the data source"), std::string::npos) << printed;
        EXPECT_NE(printed.find(c.shown), std::string::npos) << printed;
        EXPECT_EQ(printed.find("s3cret"), std::string::npos) << printed;
    }
}

// An unattended run asks no one for a login the source lacks: the play fails naming what is
// missing, though this database (SQLite) would have opened without it.
TEST(RunnerDataRows, ALoginWithoutItsPasswordFailsTheRunWithoutAsking)
{
    test::HttpFixtureServer recorder(test::fixturesDir() / "servers" / "recorder.py", {});
    test::OdbcTestDatabase database(TABLE);
    test::TempDir folder;
    RowsScript script(Source::Odbc, database.connectString() + L";UID=tester");
    const std::string path = script.save(folder.file("rows.ox"));
    const ProgramRun run
        = start({ "-i", "1", "-s", "0", "-D", "site=127.0.0.1:" + std::to_string(recorder.port()), path });
    EXPECT_EQ(run.code, EXIT_PLAY_FAILED) << run.out << run.err;
    const std::string printed = run.out + run.err;
    EXPECT_NE(printed.find("Unable to read the data source"), std::string::npos) << printed;
    EXPECT_NE(printed.find("has no password"), std::string::npos) << printed;
}

} // namespace
} // namespace ostrel::runner
