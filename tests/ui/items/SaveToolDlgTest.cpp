// The Save as Tool dialog: which locations it offers, how choosing one or browsing to a file
// sets the name, and the whole command through the windows' host; the test's template commands
// through the same host.
#include "app/tree/ItemMenus.h"
#include "app/tree/TestItemHandler.h"
#include "base/Text.h"
#include "core/engine/Step.h"
#include "core/engine/TestItem.h"
#include "core/model/TemplateBinding.h"
#include "tests/support/ScopedDataHome.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/items/ItemSheetFixture.h"
#include "ui/items/QtSaveToolHost.h"
#include "ui/items/SaveToolDlg.h"

#include <QCoreApplication>
#include <QRadioButton>

#include <QFileDialog>

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// Checks where a tool or template file ends up, first on the dialog alone and then through whole
// commands. The first three tests construct SaveToolDlg from a script path and a toolbox folder,
// set, type or click, and read the outcome back with getChoice. The last two put a QtSaveToolHost
// into the document, replace its dialogs, questions, messages and program start with lambdas, and
// run a command of the item's handler. Those lambdas record into local variables, so the host has
// to be set up before the command runs and the records are read after it.
const std::wstring SCRIPT = L"/work/scripts/login.ox";
const std::wstring TOOLS = L"/home/tester/tools";

TEST(SaveToolDialog, AnUnsavedScriptOffersNoScriptFolder)
{
    application();
    for (const bool saved : { true, false }) {
        SCOPED_TRACE(saved ? "saved" : "never saved");
        SaveToolDlg dialog(saved ? SCRIPT : L"", TOOLS);
        // Other is asked for with a bare file name. What comes back is the script folder for a
        // saved script and the toolbox for an unsaved one, with both names unchanged.
        dialog.setChoice({ L"Login", L"Login.oxt", ToolLocation::Other });
        EXPECT_EQ(control<QRadioButton>(dialog, SaveToolDlg::SCRIPT_FOLDER_ID).isEnabled(), saved);
        EXPECT_EQ(dialog.getChoice().location, saved ? ToolLocation::ScriptFolder : ToolLocation::Toolbox);
        EXPECT_EQ(dialog.getChoice().toolName, L"Login");
        EXPECT_EQ(dialog.getChoice().fileName, L"Login.oxt");
    }
}

TEST(SaveToolDialog, ChoosingAFolderKeepsTheBareName)
{
    application();
    struct Case {
        const char* what;
        QString typed;
        int clicked;
        std::wstring fileName;
        ToolLocation location;
    };
    // A folder choice cuts the name after its last separator, and a backslash counts as one too:
    // C:\tools\b.oxt becomes b.oxt. Only the choice of another location keeps /tmp/x/d.oxt whole.
    const Case cases[] = {
        { "path to the toolbox", QStringLiteral("/tmp/x/a.oxt"), SaveToolDlg::TOOLBOX_ID, L"a.oxt",
            ToolLocation::Toolbox },
        { "windows path to the script folder", QStringLiteral("C:\\tools\\b.oxt"), SaveToolDlg::SCRIPT_FOLDER_ID,
            L"b.oxt", ToolLocation::ScriptFolder },
        { "bare name stays", QStringLiteral("c.oxt"), SaveToolDlg::TOOLBOX_ID, L"c.oxt", ToolLocation::Toolbox },
        { "another location keeps the path", QStringLiteral("/tmp/x/d.oxt"), SaveToolDlg::OTHER_ID, L"/tmp/x/d.oxt",
            ToolLocation::Other },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SaveToolDlg dialog(SCRIPT, TOOLS);
        // The path has to be in the field before the click, because it is the choice of a location
        // that shortens it or leaves it alone.
        type(dialog, SaveToolDlg::FILE_NAME_ID, c.typed);
        click(dialog, c.clicked);
        EXPECT_EQ(dialog.getChoice().fileName, c.fileName);
        EXPECT_EQ(dialog.getChoice().location, c.location);
    }
}

TEST(SaveToolDialog, BrowsingPicksTheLocationFromTheFolder)
{
    application();
    struct Case {
        const char* what;
        QString chosen;
        std::wstring fileName;
        ToolLocation location;
    };
    // A file directly in one of the two known folders is reduced to its bare name, while one
    // elsewhere keeps its full path. In the last row /srv/shared/t gains the extension and becomes
    // /srv/shared/t.oxt.
    const Case cases[] = {
        { "beside the script", QStringLiteral("/work/scripts/t.oxt"), L"t.oxt", ToolLocation::ScriptFolder },
        { "in the toolbox", QStringLiteral("/home/tester/tools/t.oxt"), L"t.oxt", ToolLocation::Toolbox },
        { "elsewhere", QStringLiteral("/srv/shared/t.oxt"), L"/srv/shared/t.oxt", ToolLocation::Other },
        { "no extension typed", QStringLiteral("/srv/shared/t"), L"/srv/shared/t.oxt", ToolLocation::Other },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SaveToolDlg dialog(SCRIPT, TOOLS);
        dialog.setChoice({ L"t", L"t.oxt", ToolLocation::ScriptFolder });
        QString start;
        // Stands in for the file dialog: it notes the path the dialog would open at and answers
        // with the row's file.
        dialog.setFileChooser([&](QWidget&, const QString& from) {
            start = from;
            return c.chosen;
        });
        click(dialog, SaveToolDlg::BROWSE_ID);
        // The starting path joins the folder of SCRIPT with the file name set above, whatever file
        // is chosen afterwards.
        EXPECT_EQ(start, QStringLiteral("/work/scripts/t.oxt")) << "starts in the script's folder";
        EXPECT_EQ(dialog.getChoice().fileName, c.fileName);
        EXPECT_EQ(dialog.getChoice().location, c.location);
    }
    // Cancelling the file dialog changes nothing.
    SaveToolDlg dialog(SCRIPT, TOOLS);
    dialog.setChoice({ L"t", L"t.oxt", ToolLocation::ScriptFolder });
    // A null QString is how the chooser reports that the user cancelled.
    dialog.setFileChooser([](QWidget&, const QString&) { return QString(); });
    click(dialog, SaveToolDlg::BROWSE_ID);
    EXPECT_EQ(dialog.getChoice().fileName, L"t.oxt");
    EXPECT_EQ(dialog.getChoice().location, ToolLocation::ScriptFolder);
}

// The popup command through the windows' host: the dialog as the user fills it in, the file
// written where it says, the question about the reference answered No.
TEST(SaveToolDialog, TheCommandWritesWhereTheDialogSays)
{
    TempDir dir;
    SheetDocument document;
    auto& step = document.add<Step>(L"Login");
    // The inner step gives the saved file a child, so that loading it back can show that sub-items
    // are written too.
    step.addItem(std::make_unique<Step>(&document, L"inner step"));
    QtSaveToolHost host(nullptr, [] { return std::wstring(); });
    // The document is given the address of a local object, so the command has to run while the
    // host is still in scope.
    document.host.saveToolHost = &host;
    const QString path = QString::fromStdString((dir.path() / "login.oxt").string());
    // Takes the place of the modal loop: it fills the dialog in, accepts it and returns its result
    // as the user's answer. The proposed file name, Login.oxt, comes from the step's name.
    host.setRunner([&](SaveToolDlg& dialog) {
        dialog.show();
        EXPECT_EQ(dialog.getChoice().fileName, L"Login.oxt");
        type(dialog, SaveToolDlg::TOOL_NAME_ID, QStringLiteral("Logging in"));
        type(dialog, SaveToolDlg::FILE_NAME_ID, path);
        // With this location the typed path stays whole; choosing one of the folders would cut it
        // down to login.oxt and the file would not land in the temporary directory.
        click(dialog, SaveToolDlg::OTHER_ID);
        dialog.accept();
        return dialog.result();
    });
    std::vector<QString> questions;
    // False stands for No. The question is kept so that the test can tell that it was asked
    // exactly once.
    host.setAsker([&](const QString& question) {
        questions.push_back(question);
        return false;
    });
    std::vector<QString> errors;
    host.setTeller([&](const QString& message) { errors.push_back(message); });
    const auto handler = document.factory->createHandler(step);
    EXPECT_TRUE(handler->handleCommand(itemcommands::SAVE_AS_TOOL));
    // The streamed text is evaluated only if the expectation fails, so front() is not reached
    // while the list is empty.
    EXPECT_TRUE(errors.empty()) << errors.front().toStdString();
    EXPECT_EQ(questions.size(), 1U);
    // Reading the file back through a binding shows that it holds a loadable item, not merely that
    // something was written.
    TemplateBinding binding(&document, path.toStdWString());
    const std::unique_ptr<ScriptItem> loaded = binding.load();
    ASSERT_NE(loaded, nullptr);
    const auto* loadedStep = dynamic_cast<const Step*>(loaded.get());
    ASSERT_NE(loadedStep, nullptr);
    // The tool name typed in the dialog was "Logging in", yet the saved step is still called
    // Login: naming the tool does not rename the item.
    EXPECT_EQ(loadedStep->getName(), L"Login");
    ASSERT_EQ(loaded->getSubItems().size(), 1U);
    // Addresses are compared, not contents: after the answer No the script must still hold the
    // very same object.
    EXPECT_EQ(document.script->getSubItems().front().get(), &step) << "the item stays without a reference";
}

// Save as Template asks for the file in the save dialog, starting in the templates folder; Edit Template starts this
// program on the template's file, and says so when it cannot.
TEST(SaveToolDialog, TemplateCommandsAskANameAndStartTheProgramOnTheFile)
{
    const ScopedDataHome home;
    // The folder used last is kept in state that outlives a single test. It is emptied so that the
    // dialog starts in the templates folder, as expected below.
    TestItemHandler::lastTemplateFolder().clear();
    SheetDocument document;
    auto& test = document.add<TestItem>(L"Login");
    test.addItem(std::make_unique<Step>(&document, L"A"));
    QtSaveToolHost host(nullptr, [] { return std::wstring(); });
    document.host.saveToolHost = &host;
    QString caption;
    QString proposed;
    QString folder;
    bool asksBeforeReplacing = false;
    const QString templates = QString::fromStdWString(TestItem::getTemplatesFolder());
    // Receives the file dialog as the command has set it up, records its settings and answers in
    // place of the user.
    host.setFileChooser([&](QFileDialog& dialog) -> std::optional<QString> {
        caption = dialog.windowTitle();
        // Keeps what follows the last slash, so a full path ending in /Login.oxt yields Login.oxt.
        // With nothing selected, value(0) gives an empty string instead of failing.
        proposed = dialog.selectedFiles().value(0).section(QLatin1Char('/'), -1);
        folder = dialog.directory().absolutePath();
        // Qt asks before replacing a file only in save mode and with DontConfirmOverwrite off; the
        // default suffix completes a name typed without one.
        asksBeforeReplacing = dialog.acceptMode() == QFileDialog::AcceptSave
            && !dialog.testOption(QFileDialog::DontConfirmOverwrite) && dialog.defaultSuffix() == QStringLiteral("oxt");
        return templates + QStringLiteral("/Base");
    });
    host.setAsker([](const QString&) { return false; });
    std::vector<QString> errors;
    host.setTeller([&](const QString& message) { errors.push_back(message); });
    bool started = true;
    std::vector<std::pair<QString, QStringList>> launches;
    // Records the call instead of starting a process. It reads started by reference, so changing
    // that variable later makes the same launcher report a failure.
    host.setLauncher([&](const QString& program, const QStringList& arguments) {
        launches.emplace_back(program, arguments);
        return started;
    });
    const auto handler = document.factory->createHandler(test);

    ASSERT_TRUE(handler->onCommand(TestItemHandler::COMMAND_SAVE_AS_TEMPLATE));
    EXPECT_EQ(caption, QStringLiteral("Save as Template"));
    EXPECT_EQ(proposed, QStringLiteral("Login.oxt"));
    EXPECT_EQ(folder, templates);
    EXPECT_TRUE(asksBeforeReplacing);
    // The chooser answered with Base and no extension; the command has to write Base.oxt.
    const std::filesystem::path file = std::filesystem::path(toUtf8(TestItem::getTemplatesFolder())) / "Base.oxt";
    EXPECT_TRUE(std::filesystem::is_regular_file(file));

    // The test stores only the file's name. The launch checked below receives the full path, so
    // the command looks the name up in the templates folder.
    test.setTemplate(L"Base.oxt");
    ASSERT_TRUE(handler->onCommand(TestItemHandler::COMMAND_EDIT_TEMPLATE));
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].first, QCoreApplication::applicationFilePath());
    EXPECT_EQ(launches[0].second, QStringList { QString::fromStdString(file.string()) });
    EXPECT_TRUE(errors.empty());

    started = false;
    // The command counts as handled even when the program does not start; the failure reaches the
    // user as one message naming the file.
    ASSERT_TRUE(handler->onCommand(TestItemHandler::COMMAND_EDIT_TEMPLATE));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].contains(QString::fromStdString(file.string())));
}

} // namespace
