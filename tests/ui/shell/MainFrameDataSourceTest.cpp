// The Tools > Data Source commands through their dialogs, offscreen, against SQLite through
// unixODBC under a temporary data source name.
#include "tests/ui/support/OnPrivateX.h"
#include "app/items/http/Parameter.h"
#include "app/shell/DocumentFile.h"
#include "app/items/variables/ODBCDataSource.h"
#include "app/shell/VariableSourceCommand.h"
#include "core/engine/ResponseError.h"
#include "core/model/Variable.h"
#include "core/model/VariableValueSet.h"
#include "platform/http/HttpClient.h"
#include "app/items/variables/DataSourceItem.h"
#include "ui/items/DataSourceSettingsDlg.h"
#include "ui/items/OdbcLoginDlg.h"
#include "ui/items/SelectDataSourceTableDlg.h"
#include "ui/items/VariableDataSourceDlg.h"
#include "ui/shell/CommandTable.h"
#include "ui/toolkit/CDlgItemResizer.h"

#include "tests/support/HttpFixtureServer.h"
#include "tests/support/OdbcTestDatabase.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/TestTiming.h"
#include "tests/ui/support/WindowTestSupport.h"

#include <QAction>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QListWidget>
#include <QRadioButton>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

// The tests count on these exact rows. Played in row order they give the logins "ann" then "bob",
// neither note reads as an integer, so converting that column fails twice, and "login" is the one
// column the saved script already defines as a variable.
const std::string USERS = R"(
CREATE TABLE users (login TEXT, note TEXT, age INTEGER);
INSERT INTO users VALUES ('ann', 'first', 5);
INSERT INTO users VALUES ('bob', 'second', 7);
)";
// Declared by each DataSourceFrame and picked by this text in the chooser, so the two must stay
// equal.
const std::wstring DSN = L"OstrelFrame";

// A script whose step repeats over "login", sending it to `host` as /row?u=..., saved as .ox.
std::filesystem::path writeLoginScript(const std::filesystem::path& file, const std::wstring& host)
{
    COstrelDoc document;
    document.file().onNewDocument();
    document.file().resetDocument();
    document.defineVariable(L"login", L"before");
    auto& step = static_cast<Step&>(*document.getRoot().addItem(std::make_unique<Step>(&document, L"rows")));
    step.setRepeatType(Step::REPEAT_OVER_VALUES);
    step.setRepeatVariable(L"login");
    auto& request = static_cast<Request&>(*step.addItem(std::make_unique<Request>(&document)));
    request.setProtocol(L"http");
    request.setHost(host);
    request.setPath(L"/row");
    request.addItem(std::make_unique<Parameter>(&document, L"u", L"${login}", true, Request::METHOD_GET));
    // A failed save throws instead of returning, since a test going on without the script would
    // fail later for an unrelated reason.
    if (!document.file().onSaveDocument(file.wstring()))
        throw std::runtime_error("the test script could not be written");
    return file;
}

// The values of "u" the recorder received on /row, in arrival order.
std::vector<std::string> receivedLogins(const HttpFixtureServer& recorder)
{
    // Asks the recorder over HTTP for its records and keeps those whose path is "/row", so other
    // requests it may hold do not count. Each query is a list of name and value pairs:
    // "/row?u=ann" yields "ann". Records add up for as long as the recorder lives, so a test
    // playing twice against one recorder sees both plays here.
    http::HttpClient client;
    http::HttpRequest request;
    request.url = recorder.url("/records");
    std::vector<std::string> logins;
    for (const auto& record : nlohmann::json::parse(client.send(request).body))
        if (record["path"] == "/row")
            for (const auto& pair : record["query"])
                if (pair[0] == "u")
                    logins.push_back(pair[1].get<std::string>());
    return logins;
}

// The dialog of that class, or a test failure naming the one that came instead.
template <typename Dialog> Dialog* expectDialog(QWidget& modal)
{
    // A dialog of the wrong class is rejected after the failure is noted; left open, it would keep
    // the command that showed it waiting and the test would hang. The cast relies on the modal
    // widget being a QDialog. Callers must check for null before using the result.
    auto* dialog = qobject_cast<Dialog*>(&modal);
    EXPECT_NE(dialog, nullptr) << modal.metaObject()->className();
    if (!dialog)
        static_cast<QDialog&>(modal).reject();
    return dialog;
}

void chooseDataSource(QWidget& modal, const std::wstring& name)
{
    // When another dialog came, expectDialog has already failed the test and closed it, so nothing
    // is left to do.
    if (auto* dialog = expectDialog<VariableDataSourceDlg>(modal)) {
        auto* names = dialog->findChild<QComboBox*>(idcName(VariableDataSourceDlg::DATA_SOURCES_ID));
        // findText gives -1 for a name that is not listed, which leaves the combo box with no
        // current entry; the dialog is then accepted without a choice and the test's later
        // expectations fail.
        names->setCurrentIndex(names->findText(QString::fromStdWString(name)));
        dialog->accept();
    }
}

void chooseTable(QWidget& modal, const QString& table, const std::function<void()>& beforeOk = {})
{
    if (auto* dialog = expectDialog<SelectDataSourceTableDlg>(modal)) {
        auto* tables = dialog->findChild<QListWidget*>(idcName(SelectDataSourceTableDlg::TABLES_ID));
        const QList<QListWidgetItem*> found = tables->findItems(table, Qt::MatchExactly);
        // A name not in the list fails here, yet the dialog is still accepted below so that the
        // command can return.
        EXPECT_EQ(found.size(), 1);
        if (!found.isEmpty())
            found.front()->setSelected(true);
        // Runs with the table already selected but the dialog still open, which lets a test change
        // the database after the list was read and before the answer is used.
        if (beforeOk)
            beforeOk();
        dialog->accept();
    }
}

// Types the password into the login dialog and presses Enter; the user it showed, or "(none)".
QString logIn(QWidget& modal, const QString& password)
{
    // Goes through real key events instead of setText and accept, so the password field and the
    // dialog's default button are tested too. A handler that arms another one for the next dialog
    // must do so before calling this, since Enter ends the login.
    auto* dialog = expectDialog<OdbcLoginDlg>(modal);
    if (!dialog)
        return QStringLiteral("(none)");
    auto* user = dialog->findChild<QLineEdit*>(QStringLiteral("user"));
    auto* secret = dialog->findChild<QLineEdit*>(QStringLiteral("password"));
    EXPECT_EQ(secret->echoMode(), QLineEdit::Password) << "the password is masked";
    EXPECT_TRUE(secret->text().isEmpty());
    QTest::keyClicks(secret, password);
    QTest::keyClick(secret, Qt::Key_Return);
    EXPECT_FALSE(dialog->isVisible()) << "Enter answers the dialog";
    // Reading the field after Enter works because closing the dialog only hides it; its child
    // widgets still exist at this point.
    return user->text();
}

// The descriptions of the playback warnings recorded under the item.
std::vector<std::wstring> warningsOf(const ScriptItem& item)
{
    // Walks the whole subtree depth first, so warnings come in tree order. The item itself is not
    // examined, only what lies under it. The lambda is held in a std::function so that it can call
    // itself by reference.
    std::vector<std::wstring> texts;
    const std::function<void(const ScriptItem&)> walk = [&](const ScriptItem& under) {
        for (const auto& child : under.getSubItems()) {
            if (const auto* error = dynamic_cast<const ResponseError*>(child.get()))
                texts.push_back(error->getDescription());
            walk(*child);
        }
    };
    walk(item);
    return texts;
}

bool holdsText(const std::string& bytes, const std::string& text)
{
    // Each character is followed by a zero byte, so "s3" becomes 's', 0, '3', 0. That matches
    // UTF-16 little endian for ASCII text only, which is enough for the password searched for.
    std::string wide; // as UTF-16 little endian too
    for (char c : text)
        wide += std::string { c, '\0' };
    return bytes.find(text) != std::string::npos || bytes.find(wide) != std::string::npos;
}

// The database is declared before the window's environment, so it is built first and destroyed
// last, and the data source outlives the document that may be attached to it.
struct DataSourceFrame {
    OdbcTestDatabase database { USERS };
    FrameEnvironment env;
    explicit DataSourceFrame(const std::string& settings = {})
    {
        database.declareDataSource(DSN, settings);
        // The script opened here names port 1 as its host and is not meant to be played. Tests
        // that play write a second script aimed at their recorder and open that one instead.
        const auto script = writeLoginScript(env.folder.file("rows.ox"), L"127.0.0.1:1");
        if (!env.frame->openDocument(script.wstring()))
            throw std::runtime_error("the test script could not be opened");
        // Starts every test from an unmodified document, so a later isModified() tells of the
        // test's own action.
        env.frame->document().setModifiedFlag(false);
    }
    COstrelDoc& document() { return env.frame->document(); }
    bool enabled(int id) { return env.frame->action(id)->isEnabled(); }
};

} // namespace

// Chooser, table and settings in turn: the columns the script lacks become variables, and the one
// it has plays the table's rows from the first.
TEST(MainFrameDataSource, AttachBindsTheColumnsAndPlayUsesTheRows)
{
    HttpFixtureServer recorder(fixturesDir() / "servers" / "recorder.py", {});
    DataSourceFrame f;
    const auto script
        = writeLoginScript(f.env.folder.file("played.ox"), L"127.0.0.1:" + std::to_wstring(recorder.port()));
    ASSERT_TRUE(f.env.frame->openDocument(script.wstring()));
    EXPECT_FALSE(f.enabled(commands::DATA_SOURCE_SETTINGS));
    EXPECT_FALSE(f.enabled(commands::RESET_DATA_SOURCE));

    QStringList columns;
    // The handlers are nested because each dialog opens only after the one before is answered.
    // Each handler arms the next before it answers its own dialog; the other way round, the next
    // dialog could come up with nobody to answer it and runCommand would not return.
    whenModalShown([&](QWidget& first) {
        whenModalShown([&](QWidget& second) {
            whenModalShown([&](QWidget& third) {
                if (auto* settings = expectDialog<DataSourceSettingsDlg>(third)) {
                    auto* list = settings->findChild<QListWidget*>(idcName(DataSourceSettingsDlg::COLUMNS_ID));
                    for (int i = 0; i < list->count(); ++i)
                        columns << list->item(i)->text();
                    settings->accept();
                }
            });
            chooseTable(second, QStringLiteral("users"));
        });
        chooseDataSource(first, DSN);
    });
    f.env.frame->runCommand(commands::ATTACH_VARIABLE_SOURCE);

    // The list is sorted by name, not in the table's order of login, note, age. "login" has no
    // mark because the script defines that variable.
    EXPECT_EQ(columns,
        (QStringList {
            QStringLiteral("age [not found]"), QStringLiteral("login"), QStringLiteral("note [not found]") }));
    // Exactly one message is expected: the notice about the added variables, and no error.
    EXPECT_EQ(
        f.env.messages->shown, std::vector<std::wstring> { std::wstring(VariableSourceCommand::VARIABLES_ADDED) });
    COstrelDoc& document = f.document();
    ASSERT_NE(document.dataSources().getOdbc(), nullptr);
    ASSERT_NE(document.getVariable(L"note"), nullptr);
    ASSERT_NE(document.getVariable(L"age"), nullptr);
    EXPECT_TRUE(document.isModified());
    EXPECT_TRUE(f.enabled(commands::DATA_SOURCE_SETTINGS));
    EXPECT_TRUE(f.enabled(commands::RESET_DATA_SOURCE));

    f.env.frame->runCommand(commands::PLAY_ALL);
    // Playing goes on after runCommand returns, so the recorder is read only once the engine has
    // stopped.
    ASSERT_TRUE(waitUntil([&] { return !document.getEngine().isPlaying(); }, 30s * TIME_SCALE));
    // Two rows make two requests. A "before" in the list would mean that the variable's own value
    // was played as well.
    EXPECT_EQ(receivedLogins(recorder), (std::vector<std::string> { "ann", "bob" }));
}

// Cancel in any of the three dialogs leaves the script as it was.
TEST(MainFrameDataSource, CancelAtAnyStepChangesNothing)
{
    for (int cancelAt = 0; cancelAt < 3; ++cancelAt) {
        SCOPED_TRACE(cancelAt);
        DataSourceFrame f;
        int shown = 0;
        // One handler serves all three dialogs and counts them in `shown`. With cancelAt 2, the
        // first call compares 0 and picks the source, the second compares 1 and picks the table,
        // and the third compares 2 and rejects the settings, leaving `shown` at 3.
        std::function<void(QWidget&)> answer = [&](QWidget& modal) {
            if (shown++ == cancelAt) {
                static_cast<QDialog&>(modal).reject();
                return;
            }
            // Armed again before answering, as the answer brings up the next dialog. The cancelled
            // dialog returns above without arming, since no further one is expected.
            whenModalShown(answer);
            // The counter was already raised in the comparison above, so 1 means the first dialog
            // here.
            if (shown == 1)
                chooseDataSource(modal, DSN);
            else
                chooseTable(modal, QStringLiteral("users"));
        };
        whenModalShown(answer);
        f.env.frame->runCommand(commands::ATTACH_VARIABLE_SOURCE);
        EXPECT_EQ(shown, cancelAt + 1);
        EXPECT_EQ(f.document().dataSources().getOdbc(), nullptr);
        EXPECT_EQ(f.document().getVariable(L"note"), nullptr);
        EXPECT_EQ(f.document().getVariable(L"login")->getValue(), L"before");
        EXPECT_FALSE(f.document().isModified());
        EXPECT_FALSE(f.enabled(commands::DATA_SOURCE_SETTINGS));
    }
}

// A database gone between the choice of its table and the load: the error is shown and nothing
// is attached.
TEST(MainFrameDataSource, AnOdbcErrorIsShown)
{
    DataSourceFrame f;
    whenModalShown([&](QWidget& first) {
        whenModalShown([&](QWidget& second) {
            // The table list has been read by now, so only the load that follows OK meets the
            // unreachable database.
            chooseTable(second, QStringLiteral("users"), [&] { f.database.makeDataSourceUnreachable(); });
        });
        chooseDataSource(first, DSN);
    });
    // The error is expected on standard output as well as in the message box. The capture spans
    // just the command, and it is ended before any assertion can leave the test.
    testing::internal::CaptureStdout();
    f.env.frame->runCommand(commands::ATTACH_VARIABLE_SOURCE);
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_EQ(f.env.messages->shown.size(), 1u);
    // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
    // driver's own wording open.
    EXPECT_EQ(f.env.messages->shown[0].rfind(L"ODBC error occurred: ", 0), 0u) << toUtf8(f.env.messages->shown[0]);
    EXPECT_EQ(printed.rfind("Received error [", 0), 0u) << printed;
    EXPECT_EQ(f.document().dataSources().getOdbc(), nullptr);
    EXPECT_FALSE(f.document().isModified());
}

// The settings of the attached source: a conversion clicked and cancelled is put back; one kept
// with OK marks the script modified.
TEST(MainFrameDataSource, SettingsConvertTheAttachedSource)
{
    DataSourceFrame f;
    // Attaches with prepared answers in place of the three dialogs, since only the settings dialog
    // opened later is under test.
    VariableSourceCommand::Prompts prompts;
    prompts.chooseDataSource = [] { return std::optional<std::wstring>(DSN); };
    prompts.chooseTable = [](const std::wstring&) { return std::optional<std::wstring>(L"users"); };
    prompts.editSettings = [](ODBCDataSource&) { return true; };
    ASSERT_TRUE(VariableSourceCommand(f.document(), prompts).attach());
    auto& source = static_cast<ODBCDataSource&>(*f.document().dataSources().getOdbc());
    // The attach did not go through the window's command, so the enabled state of its actions is
    // refreshed by hand before it is checked.
    f.env.frame->updateCommands();
    ASSERT_TRUE(f.enabled(commands::DATA_SOURCE_SETTINGS));

    // Cancel goes first, while the column still has no conversion; after a kept INTEGER the
    // expected NONE could no longer show that cancelling puts the old state back.
    for (const bool ok : { false, true }) {
        SCOPED_TRACE(ok);
        f.document().setModifiedFlag(false);
        QStringList values;
        whenModalShown([&](QWidget& modal) {
            if (auto* settings = expectDialog<DataSourceSettingsDlg>(modal)) {
                auto* list = settings->findChild<QListWidget*>(idcName(DataSourceSettingsDlg::COLUMNS_ID));
                // Columns are sorted by name: age is row 0, login 1 and note 2.
                list->setCurrentRow(2); // note
                settings->findChild<QRadioButton*>(idcName(DataSourceSettingsDlg::INTEGER_ID))->click();
                auto* shown = settings->findChild<QListWidget*>(idcName(DataSourceSettingsDlg::VALUES_ID));
                // The values are copied while the dialog is still open, so they show the preview
                // following the click, before OK or Cancel decides whether it is kept.
                for (int i = 0; i < shown->count(); ++i)
                    values << shown->item(i)->text();
                ok ? settings->accept() : settings->reject();
            }
        });
        f.env.frame->runCommand(commands::DATA_SOURCE_SETTINGS);
        // "first" and "second" are no integers, so each of the two rows shows the error, whichever
        // way the dialog is then closed.
        EXPECT_EQ(values, (QStringList { QStringLiteral("Conversion error!"), QStringLiteral("Conversion error!") }));
        EXPECT_EQ(source.getConversion(L"note"), ok ? VariableValueSet::INTEGER : VariableValueSet::NONE);
        EXPECT_EQ(f.document().isModified(), ok);
    }
}

// A data source that logs in as a user but keeps no password: Attach Variable Source asks for it
// once, after the source is chosen, and the table list and the load use it; the script saved
// keeps no password. On a real X server as well as offscreen.
TEST(MainFrameDataSource, AttachAsksForTheLoginTheSourceLacks)
{
    constexpr const char* ON_X = "OSTREL_ODBC_LOGIN_ON_X";
    // The offscreen run starts this same test again in a child on an X server and then goes on
    // with its own pass. The variable marks the child, which keeps it from starting another.
    if (!std::getenv(ON_X) && QGuiApplication::platformName() != QStringLiteral("xcb")) {
        ostrel::test::runThisTestOnPrivateX(ON_X);
    }
    if (std::getenv(ON_X)) {
        // Without this the child could fall back to another platform and pass without having
        // tested a real display.
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    }

    // The data source itself carries the user name, so the login dialog is expected to show
    // "tester" and only the password is typed.
    DataSourceFrame f("UID=tester");
    QString userShown;
    QStringList order;
    whenModalShown([&](QWidget& first) {
        whenModalShown([&](QWidget& login) {
            order << QString::fromLatin1(login.metaObject()->className());
            whenModalShown([&](QWidget& table) {
                order << QString::fromLatin1(table.metaObject()->className());
                // The settings dialog is accepted without being noted in `order`, which therefore
                // holds two names. A second login prompt would appear there in place of the table
                // dialog.
                whenModalShown([&](QWidget& settings) { static_cast<QDialog&>(settings).accept(); });
                chooseTable(table, QStringLiteral("users"));
            });
            userShown = logIn(login, QStringLiteral("s3cret pass"));
        });
        chooseDataSource(first, DSN);
    });
    f.env.frame->runCommand(commands::ATTACH_VARIABLE_SOURCE);
    EXPECT_EQ(order,
        (QStringList { QStringLiteral("ostrel::OdbcLoginDlg"), QStringLiteral("ostrel::SelectDataSourceTableDlg") }));
    EXPECT_EQ(userShown, QStringLiteral("tester"));
    ASSERT_NE(f.document().dataSources().getOdbc(), nullptr) << "attached";
    EXPECT_NE(f.document().getVariable(L"note"), nullptr);

    const auto saved = f.env.folder.file("saved.ox");
    ASSERT_TRUE(f.document().file().onSaveDocument(saved.wstring()));
    // Looks for the part before the space, so the password would be found even if the file wrote
    // the space in another form; holdsText covers the UTF-16 spelling too.
    EXPECT_FALSE(holdsText(readFileBytes(saved), "s3cret")) << "the password is not kept in the script";
}

// A data source item whose connect string names a user without a password asks for it when it
// plays in the window, and its rows drive the step; Cancel plays on with a warning naming it.
TEST(MainFrameDataSource, ADataSourceItemAsksForTheLoginWhenItPlays)
{
    // One recorder serves both passes, so the second pass also sees the requests of the first. The
    // login is answered in the first pass and cancelled in the second, and the counts below depend
    // on that order.
    HttpFixtureServer recorder(fixturesDir() / "servers" / "recorder.py", {});
    for (const bool cancel : { false, true }) {
        SCOPED_TRACE(cancel);
        DataSourceFrame f;
        const auto script
            = writeLoginScript(f.env.folder.file("played.ox"), L"127.0.0.1:" + std::to_wstring(recorder.port()));
        ASSERT_TRUE(f.env.frame->openDocument(script.wstring()));
        COstrelDoc& document = f.document();
        auto item = std::make_unique<DataSourceItem>(&document);
        // The connection is given in full by the item, with a user but no password, so nothing is
        // attached through the Tools menu here.
        item->setConnectString(f.database.connectString() + L";UID=tester");
        item->setLoadType(DataSourceItem::LOAD_TABLE);
        item->setTableName(L"users");
        // Placed before the repeating step so that it plays first and its rows are there when the
        // step starts. The reference stays usable because the tree now owns the item.
        auto& source = static_cast<DataSourceItem&>(
            *document.getRoot().insertBefore(std::move(item), document.getRoot().getSubItems().front().get()));
        int asked = 0;
        f.env.messages->shown.clear();
        whenModalShown([&](QWidget& login) {
            ++asked;
            if (cancel)
                static_cast<QDialog&>(login).reject();
            else
                EXPECT_EQ(logIn(login, QStringLiteral("pw")), QStringLiteral("tester"));
        });
        f.env.frame->runCommand(commands::PLAY_ALL);
        ASSERT_TRUE(waitUntil([&] { return !document.getEngine().isPlaying(); }, 30s * TIME_SCALE));
        // Two rows are played, yet the login is asked for only once; the cancelled pass does not
        // ask again either.
        EXPECT_EQ(asked, 1);
        const std::vector<std::string> logins = receivedLogins(recorder);
        if (cancel) {
            // The one "ann" is left from the first pass. Had the cancelled pass played the rows,
            // there would be two.
            EXPECT_EQ(std::count(logins.begin(), logins.end(), "ann"), 1) << "no rows without the login";
            const std::vector<std::wstring> warnings = warningsOf(source);
            // The warning is looked for under the data source item itself, and the play has still
            // run to its end.
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_NE(warnings[0].find(L"login of the data source"), std::wstring::npos) << toUtf8(warnings[0]);
        } else {
            EXPECT_EQ(logins, (std::vector<std::string> { "ann", "bob" }));
        }
    }
}
