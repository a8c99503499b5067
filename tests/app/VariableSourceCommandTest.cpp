// Attaching an ODBC table to the whole script, with the dialogs answered by the test, against
// SQLite through unixODBC under a temporary data source name.
#include "app/shell/VariableSourceCommand.h"

#include "app/items/variables/DataSourceCatalog.h"
#include "app/items/variables/ODBCDataSource.h"
#include "app/shell/DocumentFile.h"
#include "app/shell/OstrelDoc.h"
#include "core/model/MiscUtils.h"
#include "core/model/Variable.h"
#include "core/model/VariableValueSet.h"
#include "tests/app/KeptMessages.h"
#include "tests/support/OdbcTestDatabase.h"

#include <gtest/gtest.h>

using namespace ostrel;

namespace {

// Runs the command that attaches an ODBC table to a document, with scripted answers in place of
// its dialogs and a real SQLite database behind it. The Attaching fixture holds the answers, the
// messages shown and the document; command() wires the answers into the prompts. A test sets the
// answers, calls attach() or editSettings(), then checks the messages, the bound source, the
// variables and the modified flag. The data source answers are used up as they are given, so they
// must be refilled before another attach().
const std::string ROWS = R"(
CREATE TABLE users (login TEXT, note TEXT, age INTEGER);
INSERT INTO users VALUES ('ann', 'first', 5);
INSERT INTO users VALUES ('bob', 'second', 7);
CREATE TABLE "odd ""name""; x" (city TEXT);
INSERT INTO "odd ""name""; x" VALUES ('Oslo');
)";
const std::wstring DSN = L"OstrelAttach";

// A document with two variables, the dialogs' answers and the messages shown.
struct Attaching {
    // Declared before the document, so it is destroyed after it, and a source the document still
    // holds never outlives its database.
    test::OdbcTestDatabase database { ROWS };
    std::shared_ptr<test::KeptMessages> messages = std::make_shared<test::KeptMessages>();
    COstrelDoc doc;
    std::vector<std::optional<std::wstring>> dataSources { DSN }; // answered in turn
    std::optional<std::wstring> table = L"users";
    bool settingsOk = true;
    std::vector<std::wstring> tablesAskedFor;

    Attaching()
    {
        database.declareDataSource(DSN);
        MiscUtils::setMessagePresenter(messages);
        doc.file().onNewDocument();
        // The name login is also a column of the users table and unrelated is not, so attaching
        // must bind the one and leave the other alone.
        doc.defineVariable(L"login", L"before");
        doc.defineVariable(L"unrelated", L"kept");
        // Defining the variables may count as a change; clearing the flag makes it speak for the
        // command alone.
        doc.setModifiedFlag(false);
    }
    // The presenter is set through a static call and would otherwise stay in force for the tests
    // that follow.
    ~Attaching() { MiscUtils::setMessagePresenter(nullptr); }

    // The prompts capture this fixture by pointer, so the command must not outlive it.
    VariableSourceCommand command()
    {
        VariableSourceCommand::Prompts prompts;
        prompts.chooseDataSource = [this]() -> std::optional<std::wstring> {
            // Running out of answers counts as cancelling, which ends a command that goes back to
            // the chooser.
            if (dataSources.empty())
                return std::nullopt;
            std::optional<std::wstring> next = dataSources.front();
            dataSources.erase(dataSources.begin());
            return next;
        };
        prompts.chooseTable = [this](const std::wstring& connectString) {
            tablesAskedFor.push_back(connectString);
            return table;
        };
        prompts.editSettings = [this](ODBCDataSource&) { return settingsOk; };
        return VariableSourceCommand(doc, std::move(prompts));
    }
    std::vector<std::wstring> texts() const
    {
        std::vector<std::wstring> all;
        for (const auto& [text, style] : messages->shown)
            all.push_back(text);
        return all;
    }
};

TEST(VariableSourceCommand, AttachAddsTheMissingVariablesAndBindsTheOthers)
{
    Attaching a;
    ASSERT_TRUE(a.command().attach());
    EXPECT_EQ(a.texts(), std::vector<std::wstring> { std::wstring(VariableSourceCommand::VARIABLES_ADDED) });
    EXPECT_EQ(a.tablesAskedFor, std::vector<std::wstring> { L"DSN=" + DSN });
    ASSERT_NE(a.doc.dataSources().getOdbc(), nullptr);
    EXPECT_TRUE(a.doc.isModified());
    // New variables start out empty although the table has rows for them.
    for (const wchar_t* added : { L"note", L"age" }) {
        ASSERT_NE(a.doc.getVariable(added), nullptr) << toUtf8(added);
        EXPECT_EQ(a.doc.getVariable(added)->getValue(), L"");
    }
    EXPECT_EQ(a.doc.getVariable(L"unrelated")->getValue(), L"kept");
    // The existing variable now reads the table's rows, from the first.
    EXPECT_EQ(a.doc.getDataSourceForVariable(L"login"), a.doc.dataSources().getOdbc());
    // Each read moves on by one row: the first call gives ann, the second bob.
    EXPECT_EQ(a.doc.getDataSourceValue(L"login"), L"ann");
    EXPECT_EQ(a.doc.getDataSourceValue(L"login"), L"bob");

    // All columns known: no message. A table name is one identifier, whatever it holds.
    a.messages->shown.clear();
    // The first attach used up the only answer, so it is given again.
    a.dataSources = { DSN };
    // The table was created with its inner quotes doubled, as SQL writes them; here the name is in
    // its plain form, and the command has to quote it.
    a.table = L"odd \"name\"; x";
    a.doc.defineVariable(L"city", L"");
    ASSERT_TRUE(a.command().attach());
    EXPECT_TRUE(a.texts().empty());
    EXPECT_EQ(a.doc.getDataSourceValue(L"city"), L"Oslo");
}

// Whatever ends the command early leaves the attached source, the variables and the modified
// flag as they were.
TEST(VariableSourceCommand, EndingEarlyLeavesTheDocumentAsItWas)
{
    struct Case {
        const char* name;
        std::function<void(Attaching&)> arrange;
        std::vector<std::wstring> shown; // how each message begins
        int tableQuestions;
    };
    const Case cases[] = {
        { "chooser cancelled", [](Attaching& a) { a.dataSources = { std::nullopt }; }, {}, 0 },
        { "table cancelled", [](Attaching& a) { a.table.reset(); }, {}, 1 },
        { "settings cancelled", [](Attaching& a) { a.settingsOk = false; },
            { std::wstring(VariableSourceCommand::VARIABLES_ADDED) }, 1 },
        // A table without columns: the user chooses again, then gives up.
        { "no columns, then cancelled",
            [](Attaching& a) {
                a.table = L"missing";
                // The first answer leads to the table without columns, the second gives up at the
                // chooser. That is why the table is asked for only once.
                a.dataSources = { DSN, std::nullopt };
            },
            { L"An error occurred connecting to the data source.", std::wstring(VariableSourceCommand::NO_VARIABLES) },
            1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Attaching a;
        // A source must be in place first, so that the checks can tell that the early end did not
        // replace it.
        ASSERT_TRUE(a.command().attach()); // the source already attached
        VariableDataSource* attached = a.doc.dataSources().getOdbc();
        a.doc.setModifiedFlag(false);
        a.messages->shown.clear();
        a.tablesAskedFor.clear();
        a.table = L"odd \"name\"; x";
        a.dataSources = { DSN };
        // Runs after the answers of a full attach are set, so each case changes only the answer
        // that ends it early.
        c.arrange(a);
        EXPECT_FALSE(a.command().attach());
        const std::vector<std::wstring> texts = a.texts();
        ASSERT_EQ(texts.size(), c.shown.size());
        // Searching backwards from position 0 can match only at the start, so this tests the
        // prefix.
        for (std::size_t i = 0; i < texts.size(); ++i)
            EXPECT_EQ(texts[i].rfind(c.shown[i], 0), 0u) << toUtf8(texts[i]);
        EXPECT_EQ(static_cast<int>(a.tablesAskedFor.size()), c.tableQuestions);
        EXPECT_EQ(a.doc.dataSources().getOdbc(), attached);
        // The column city belongs to the second table. In the settings case the message about
        // added variables has already been shown, and still the variable must not be there after
        // the cancel.
        EXPECT_EQ(a.doc.getVariable(L"city"), nullptr);
        EXPECT_FALSE(a.doc.isModified());
    }
}

TEST(VariableSourceCommand, ADatabaseThatCannotBeReachedShowsTheOdbcError)
{
    Attaching a;
    a.dataSources = { L"OstrelNoSuchSource" };
    // Capturing must start before the command runs, because the error is printed during attach().
    testing::internal::CaptureStdout();
    EXPECT_FALSE(a.command().attach());
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_EQ(a.texts().size(), 1u);
    const std::wstring prefix = L"ODBC error occurred: ";
    EXPECT_EQ(a.texts()[0].rfind(prefix, 0), 0u) << toUtf8(a.texts()[0]);
    EXPECT_GT(a.texts()[0].size(), prefix.size()) << "the database's text follows";
    // The printed line carries the same database text as the message, without the prefix and in
    // brackets: the substring takes what follows it.
    EXPECT_EQ(printed, "Received error [" + toUtf8(a.texts()[0].substr(prefix.size())) + "]\n");
    EXPECT_EQ(a.doc.dataSources().getOdbc(), nullptr);
    EXPECT_EQ(a.doc.getVariable(L"note"), nullptr);
}

TEST(VariableSourceCommand, SettingsMarkChangesAndCancelPutsConversionsBack)
{
    Attaching a;
    // There must be an attached source before its settings can be edited.
    ASSERT_TRUE(a.command().attach());
    struct Case {
        bool ok;
        bool modified;
        std::uint32_t after;
    };
    for (const Case& c :
        { Case { false, false, VariableValueSet::NONE }, Case { true, true, VariableValueSet::INTEGER } }) {
        SCOPED_TRACE(c.ok);
        a.doc.setModifiedFlag(false);
        VariableSourceCommand::Prompts prompts;
        // Changes the source before answering, as a dialog working on the live object would, so a
        // cancel has something to undo.
        prompts.editSettings = [&c](ODBCDataSource& source) {
            source.setConversion(L"age", VariableValueSet::INTEGER);
            return c.ok;
        };
        EXPECT_EQ(VariableSourceCommand(a.doc, prompts).editSettings(), c.ok);
        EXPECT_EQ(static_cast<ODBCDataSource*>(a.doc.dataSources().getOdbc())->getConversion(L"age"), c.after);
        EXPECT_EQ(a.doc.isModified(), c.modified);
    }
}

} // namespace
