/*
 * Drives a real main window through its File menu, property sheets, help page, preferences, host
 * variable dialog, external editor and JMeter export, and checks what each leaves behind in the
 * document, the settings store or on disk. Every test builds its own FrameEnvironment, which
 * supplies the frame, a temporary folder, the preferences, a log of shown messages and the answer
 * of the file dialog. Where a command opens a modal window, the test first registers a handler
 * with whenModalShown, then runs the command; the handler edits and closes the window, and the
 * checks follow once the command has returned. Message logs and the modified flag are cleared just
 * before a step so that the next check sees that step alone.
 */
#include "ui/shell/MainFrame.h"

#include "app/shell/DocumentFile.h"
#include "app/items/checks/Timer.h"
#include "app/shell/BuiltInVariables.h"
#include "app/shell/PreferenceTable.h"
#include "app/shell/RecentFileList.h"
#include "app/shell/TreeWalk.h"
#include "app/tree/ItemMenus.h"
#include "core/engine/Step.h"
#include "core/engine/Script.h"
#include "core/model/Variable.h"
#include "ui/shell/CommandTable.h"
#include "ui/shell/EditorLauncher.h"
#include "ui/shell/NewHostnameVariableDlg.h"
#include "ui/shell/PreferenceSheet.h"
#include "ui/toolkit/CResizablePropertySheet.h"
#include "ui/tree/ScriptTreeView.h"

#include "tests/ui/support/WindowTestSupport.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

// Picks the recent file entries out of the File menu by the prefix of their object names and keeps
// the menu's order, so a comparison with the result checks order as well as content. Visibility is
// not looked at.
std::vector<QString> recentMenuTexts(CMainFrame& frame)
{
    std::vector<QString> texts;
    for (QAction* action : frame.findChild<QMenu*>(QStringLiteral("File"))->actions()) {
        if (action->objectName().startsWith(QStringLiteral("recentFile")))
            texts.push_back(action->text());
    }
    return texts;
}

} // namespace

// Follows one list through opening, reopening, a restart and a deleted file. The order of the
// steps matters, because each expectation builds on the list the previous step left.
TEST(MainFrameTools, RecentFilesAreListedNewestFirstOpenAndComeBackNextStart)
{
    FrameEnvironment env;
    const auto first = writeRequestScript(env.folder.file("first.ox"), L"127.0.0.1", L"/a", 1);
    const auto second = writeRequestScript(env.folder.file("second.ox"), L"127.0.0.1", L"/b", 2);
    EXPECT_TRUE(env.frame->action(commands::RECENT_FILE)->isVisible()); // empty: the placeholder shows
    ASSERT_TRUE(env.frame->openDocument(first.wstring()));
    ASSERT_TRUE(env.frame->openDocument(second.wstring()));
    // menuText counts positions from 0 while the actions' object names count from 1: the entry at
    // position 1 is the action recentFile2.
    const QString firstText = QString::fromStdWString(RecentFileList::menuText(1, first.wstring()));
    EXPECT_EQ(recentMenuTexts(*env.frame),
        (std::vector<QString> { QString::fromStdWString(RecentFileList::menuText(0, second.wstring())), firstText }));
    EXPECT_FALSE(env.frame->action(commands::RECENT_FILE)->isVisible());

    // The list is second, first at this point, so recentFile2 is first.ox; choosing it opens that
    // script and moves it to the front.
    env.frame->findChild<QAction*>(QStringLiteral("recentFile2"))->trigger();
    EXPECT_EQ(env.frame->document().getPathName(), first.wstring());
    EXPECT_EQ(env.frame->recentFiles().getEntries().front(), first.wstring());

    // The next start lists them again and opens the newest when asked to load the previous one.
    env.makeFrame();
    // The new frame shares the environment with the old one, so both entries must have been stored
    // outside the frame to be here.
    EXPECT_EQ(recentMenuTexts(*env.frame).size(), 2U);
    ASSERT_TRUE(env.frame->openPreviousDocument());
    EXPECT_EQ(env.frame->document().getPathName(), first.wstring());

    // A script that is gone leaves the list when chosen, with a message.
    std::filesystem::remove(second);
    env.messages->shown.clear();
    // Reopening first.ox made the list first, second, so recentFile2 now stands for the deleted
    // second.ox. One message is expected and only first.ox stays.
    env.frame->findChild<QAction*>(QStringLiteral("recentFile2"))->trigger();
    EXPECT_EQ(env.messages->shown.size(), 1U);
    EXPECT_EQ(env.frame->recentFiles().getEntries(), std::vector<std::wstring> { first.wstring() });
    EXPECT_EQ(recentMenuTexts(*env.frame).size(), 1U);
}

// Opens the same sheet four times on one root, each time changing a single thing, so that name and
// documentation are shown to be stored independently.
TEST(MainFrameTools, ScriptPropertiesEditTheRootsNameAndDocumentation)
{
    FrameEnvironment env;
    Script& root = env.frame->document().getRoot();
    root.setItemName(L"Login");
    // A hex escape runs on for as long as hex digits follow. Here a t, a space, a backslash or a <
    // ends each one; a letter from a to f or a digit placed right after would become part of the
    // character.
    const std::wstring documentation = L"<p>Logs in as <b>tester</b>, \x00e9t\x00e9 \x65e5\x672c</p>";
    root.setDocumentation(documentation);
    // The setters above are preparation only. With the flag cleared here, isModified() below can
    // be true only through the sheet.
    env.frame->document().setModifiedFlag(false);

    // The name alone changed: the documentation keeps its exact markup.
    whenModalShown([](QWidget& sheet) {
        sheet.findChild<QLineEdit*>(QStringLiteral("idc_1115"))->setText(QStringLiteral("Login as tester"));
        static_cast<QDialog&>(sheet).accept();
    });
    env.frame->runCommand(commands::SCRIPT_PROPERTIES);
    EXPECT_EQ(root.getItemName(), L"Login as tester");
    // A rich text editor writes its own HTML when asked for its content, so exact equality holds
    // only if an untouched documentation is not written back.
    EXPECT_EQ(root.getDocumentation(), documentation);
    EXPECT_TRUE(env.frame->document().isModified());

    // Text typed into the editor is kept, non-Latin text included.
    whenModalShown([](QWidget& sheet) {
        auto* editor = sheet.findChild<QTextEdit*>(QStringLiteral("idc_1163"));
        // With everything selected, the inserted text replaces the old documentation instead of
        // joining it.
        editor->selectAll();
        editor->insertPlainText(QString::fromWCharArray(L"Neu: \x65e5\x672c"));
        static_cast<QDialog&>(sheet).accept();
    });
    env.frame->runCommand(commands::SCRIPT_PROPERTIES);
    // Searches for the text instead of comparing the whole, since the stored documentation may
    // carry the editor's markup around it.
    EXPECT_NE(root.getDocumentation().find(L"Neu: \x65e5\x672c"), std::wstring::npos)
        << toUtf8(root.getDocumentation());

    // An editor emptied by the user stores no documentation; Cancel changes nothing.
    whenModalShown([](QWidget& sheet) {
        sheet.findChild<QTextEdit*>(QStringLiteral("idc_1163"))->clear();
        static_cast<QDialog&>(sheet).accept();
    });
    env.frame->runCommand(commands::SCRIPT_PROPERTIES);
    // Even an empty QTextEdit yields HTML boilerplate from toHtml(), so an empty result here means
    // the emptied editor is recognised as such.
    EXPECT_EQ(root.getDocumentation(), L"");
    whenModalShown([](QWidget& sheet) {
        sheet.findChild<QLineEdit*>(QStringLiteral("idc_1115"))->setText(QStringLiteral("cancelled"));
        static_cast<QDialog&>(sheet).reject();
    });
    env.frame->runCommand(commands::SCRIPT_PROPERTIES);
    EXPECT_EQ(root.getItemName(), L"Login as tester");
}

TEST(MainFrameTools, PropertiesOfATreeNodeOpenTheItemsSheet)
{
    FrameEnvironment env;
    Script& root = env.frame->document().getRoot();
    // The root takes ownership through the unique_ptr; the reference stays usable for as long as
    // the step remains in the tree, and its id is needed for the caption check.
    auto& step = static_cast<Step&>(*root.addItem(std::make_unique<Step>(&env.frame->document(), L"Before")));
    CScriptTreeView& tree = env.frame->scriptTree();
    tree.onViewHint(15, nullptr); // the tree is built anew
    // Searches all levels from the first top-level row and stops at one hit, so the result holds 0
    // or 1 entries. MatchContains allows the displayed text to hold more than the step's name.
    const QModelIndexList found = tree.model()->match(tree.model()->index(0, 0), Qt::DisplayRole,
        QStringLiteral("Before"), 1, Qt::MatchContains | Qt::MatchRecursive);
    ASSERT_EQ(found.size(), 1);
    tree.setCurrentIndex(found.front());
    env.frame->document().setModifiedFlag(false);

    QString caption;
    whenModalShown([&](QWidget& sheet) {
        caption = sheet.windowTitle();
        static_cast<QDialog&>(sheet).reject();
    });
    // The handler fills caption while this call runs the modal sheet, so caption must be declared
    // before it and read after it.
    EXPECT_TRUE(tree.runCommand(itemcommands::PROPERTIES));
    // The id ties the sheet to the selected node: for a step with id 7 the caption would be "Item
    // Properties (Id=7)".
    EXPECT_EQ(caption, QString::fromStdWString(L"Item Properties (Id=" + std::to_wstring(step.getId()) + L")"));
    EXPECT_FALSE(env.frame->document().isModified()) << "Cancel changes nothing";
}

TEST(MainFrameTools, SaveAsToolOfATreeNodeAsksForTheToolInItsDialog)
{
    FrameEnvironment env;
    Script& root = env.frame->document().getRoot();
    static_cast<void>(root.addItem(std::make_unique<Step>(&env.frame->document(), L"Reusable")));
    CScriptTreeView& tree = env.frame->scriptTree();
    tree.onViewHint(15, nullptr); // the tree is built anew
    const QModelIndexList found = tree.model()->match(tree.model()->index(0, 0), Qt::DisplayRole,
        QStringLiteral("Reusable"), 1, Qt::MatchContains | Qt::MatchRecursive);
    ASSERT_EQ(found.size(), 1);
    tree.setCurrentIndex(found.front());
    env.frame->document().setModifiedFlag(false);

    QString caption;
    whenModalShown([&](QWidget& dialog) {
        caption = dialog.windowTitle();
        static_cast<QDialog&>(dialog).reject();
    });
    // The command's result is left out of the test; a caption that is no longer empty is the proof
    // that the dialog came up.
    static_cast<void>(tree.runCommand(itemcommands::SAVE_AS_TOOL));
    EXPECT_EQ(caption, QStringLiteral("Save as Tool ..."));
    EXPECT_FALSE(env.frame->document().isModified()) << "a cancelled dialog changes nothing";
}

TEST(MainFrameTools, HelpShowsTheLocalPage)
{
    FrameEnvironment env;
    ASSERT_TRUE(env.frame->showHelp());
    ASSERT_NE(env.frame->reportWindowView(), nullptr);
    EXPECT_TRUE(env.frame->reportWindowView()->toPlainText().contains(QStringLiteral("Ostrel")));

    // Moving the install directory to the test's folder makes the page unavailable, so the second
    // call must return false and show exactly one message.
    MiscUtils::setInstallDirectory(env.folder.path().wstring()); // no help installed there
    env.messages->shown.clear();
    EXPECT_FALSE(env.frame->showHelp());
    EXPECT_EQ(env.messages->shown.size(), 1U);
}

TEST(MainFrameTools, PreferencesCommandRunsTheWholeSheetAndSavesTheStore)
{
    FrameEnvironment env;
    BuiltInVariables builtIns(env.folder.file("variables.xml"));
    builtIns.getVariables() = BuiltInVariables::makeDefaults();
    env.frame->setBuiltInVariables(&builtIns);
    std::vector<QString> captions;
    whenModalShown([&](QWidget& modal) {
        auto& sheet = static_cast<CResizablePropertySheet&>(modal);
        EXPECT_EQ(sheet.windowTitle(), PreferenceSheet::CAPTION);
        for (int i = 0; i < sheet.getPageCount(); ++i)
            captions.push_back(sheet.getPage(i)->getCaption());
        // The handler has to close the sheet, or runCommand would not return. Rejecting it also
        // sets up the check that the store is written without an OK.
        sheet.reject();
    });
    env.frame->runCommand(commands::PREFERENCES_KEY);
    EXPECT_EQ(captions,
        (std::vector<QString> { QStringLiteral("General"), QStringLiteral("Playing"), QStringLiteral("Programs"),
            QStringLiteral("Recording"), QStringLiteral("Variables"), QStringLiteral("Developer Settings"),
            QStringLiteral("Logging") }));
    // Saved however the sheet closed: every preference is in the file.
    settings::Settings onDisk(env.folder.file("Ostrel.ini"));
    // Looks in a Settings object newly built from the file, so the value must have reached the
    // disk and not just the frame's own store.
    EXPECT_TRUE(onDisk.contains(settings::SECTION_SETTINGS, prefs::RESULTS_LISTENER_PORT));
}

TEST(MainFrameTools, HostnameVariableReplacesTheChosenHost)
{
    FrameEnvironment env;
    // No requests: an empty host and the usual names.
    {
        NewHostnameVariableDlg dialog(env.frame->document().getRoot());
        EXPECT_EQ(dialog.getHost(), L"");
        EXPECT_EQ(dialog.getVariableName(), L"host");
        EXPECT_FALSE(dialog.findChild<QLineEdit*>(QStringLiteral("idc_1115"))->isEnabled());
    }
    const auto script = env.folder.file("hosts.ox");
    {
        // The script is built in a document of its own and saved; the frame then loads it from
        // disk as a user's file. The inner scope ends this document before that.
        COstrelDoc document;
        document.file().onNewDocument();
        document.file().resetDocument();
        auto& step = static_cast<Step&>(*document.getRoot().addItem(std::make_unique<Step>(&document, L"Step 1")));
        // Three requests with two distinct hosts: the repeated a.example shows that the host list
        // drops duplicates and that a replacement reaches each matching request.
        for (const wchar_t* host : { L"a.example", L"b.example:8080", L"a.example" }) {
            auto& request = static_cast<Request&>(*step.addItem(std::make_unique<Request>(&document)));
            request.setHost(host);
            request.setPath(L"/");
        }
        ASSERT_TRUE(document.file().onSaveDocument(script.wstring()));
    }
    ASSERT_TRUE(env.frame->openDocument(script.wstring()));
    EXPECT_EQ(NewHostnameVariableDlg::requestHosts(env.frame->document().getRoot()),
        (std::vector<std::wstring> { L"a.example", L"b.example:8080" }));

    whenModalShown([](QWidget& modal) {
        auto& dialog = static_cast<NewHostnameVariableDlg&>(modal);
        EXPECT_EQ(dialog.getHost(), L"b.example:8080"); // the last host found is offered
        // Index 0 is a.example, which differs from the host offered at first, so the result
        // depends on the choice made here.
        dialog.findChild<QComboBox*>(QStringLiteral("idc_1036"))->setCurrentIndex(0);
        dialog.findChild<QLineEdit*>(QStringLiteral("idc_1037"))->setText(QStringLiteral("server"));
        dialog.accept();
    });
    env.frame->runCommand(commands::CREATE_HOSTNAME_VARIABLE);
    COstrelDoc& document = env.frame->document();
    ASSERT_NE(document.getVariable(L"server"), nullptr);
    EXPECT_EQ(document.getVariable(L"server")->getValue(), L"a.example");
    std::vector<std::wstring> hosts;
    walkTree(document.getRoot(), [&hosts](ScriptItem& item) {
        // Substitute::No returns the host as written. With substitution, ${server} could not be
        // told from the a.example it stands for.
        if (auto* request = dynamic_cast<Request*>(&item))
            hosts.push_back(request->getHost(Request::Substitute::No));
    });
    EXPECT_EQ(hosts, (std::vector<std::wstring> { L"${server}", L"b.example:8080", L"${server}" }));
}

// The editor gets the file as one argument, whatever the path holds: nothing goes through a shell.
TEST(MainFrameTools, EditorIsStartedWithTheFileAsItsOneArgument)
{
    FrameEnvironment env;
    const auto record = env.folder.file("argv.txt");
    const auto editorScript = env.folder.file("fake editor.sh");
    // The fake editor writes each argument on its own line to a .tmp file and then renames it, so
    // once the record exists it is complete and the wait below cannot read half of it.
    writeFileBytes(editorScript,
        "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + record.string() + ".tmp\"\nmv \""
            + record.string() + ".tmp\" \"" + record.string() + "\"\n");
    std::filesystem::permissions(editorScript, std::filesystem::perms::owner_all);
    ASSERT_TRUE(env.preferences->setString(prefs::EDITOR_PATH, editorScript.wstring()));

    // The name holds quotes, spaces, a command substitution, backticks and a semicolon; a shell
    // that parsed it unquoted would split it or run parts of it.
    const auto file = env.folder.file("it's a \"$(touch pwned)\" `x`; file.txt");
    writeFileBytes(file, "text");
    ASSERT_TRUE(env.frame->openInEditor(file.wstring()));
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(record); }, 10s));
    // One line equal to the path means one argument; a path split at its spaces would give several
    // lines.
    EXPECT_EQ(readFileBytes(record), file.string() + "\n");
    EXPECT_FALSE(std::filesystem::exists(env.folder.file("pwned")));

    // Shown content goes through a file of the run with the asked extension.
    std::filesystem::remove(record);
    ASSERT_TRUE(env.frame->showContent("server log", L"log"));
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(record); }, 10s));
    const std::string shown = readFileBytes(record);
    // The extension .log and the final newline alone take five characters, so a usable path must
    // be longer. The check also keeps size() - 1 below from wrapping around on an empty record.
    ASSERT_GT(shown.size(), 5U);
    const std::filesystem::path shownFile(shown.substr(0, shown.size() - 1));
    EXPECT_EQ(shownFile.extension(), ".log");
    EXPECT_EQ(readFileBytes(shownFile), "server log");

    // With no editor set, the command falls back to xdg-open, and the path with a space still
    // stays a single argument.
    EXPECT_EQ(editor::commandFor(L"", L"/tmp/a b.txt").program, QStringLiteral("xdg-open"));
    EXPECT_EQ(editor::commandFor(L"", L"/tmp/a b.txt").arguments, QStringList { QStringLiteral("/tmp/a b.txt") });
}

TEST(MainFrameTools, JMeterExportWarnsAlsoWhenCancelled)
{
    FrameEnvironment env;
    const auto script = env.folder.file("timer.ox");
    {
        COstrelDoc document;
        document.file().onNewDocument();
        document.file().resetDocument();
        auto& step = *document.getRoot().addItem(std::make_unique<Step>(&document, L"Step 1"));
        step.addItem(std::make_unique<Timer>(&document));
        ASSERT_TRUE(document.file().onSaveDocument(script.wstring()));
    }
    ASSERT_TRUE(env.frame->openDocument(script.wstring()));
    env.messages->shown.clear();
    env.chosenFile.reset(); // the file dialog is cancelled
    // The Timer in the script causes the warning, which is expected although no file was chosen.
    env.frame->runCommand(commands::EXPORT_JMETER);
    ASSERT_EQ(env.messages->shown.size(), 1U);
    EXPECT_NE(env.messages->shown[0].find(L"items of type 'Timer'"), std::wstring::npos);

    env.messages->shown.clear();
    env.chosenFile = env.folder.file("plan.jmx").wstring();
    env.frame->runCommand(commands::EXPORT_JMETER);
    EXPECT_TRUE(std::filesystem::exists(env.folder.file("plan.jmx")));
    // The count starts from the cleared log, so the completed export shows one message of its own.
    EXPECT_EQ(env.messages->shown.size(), 1U);
}

TEST(MainFrameTools, DocumentRootIsAskedForWhenUnset)
{
    FrameEnvironment env;
    // Cancelled: no root, and the source search gives nothing.
    struct Cancel : MessageLog {
        // Records the text through the base class, drops the answer that gives, and answers Cancel
        // instead.
        int show(const std::wstring& text, unsigned long style) override
        {
            static_cast<void>(MessageLog::show(text, style));
            return IDCANCEL;
        }
    };
    // The test keeps its own shared pointer so that it can read the recorded messages after
    // handing the presenter over.
    auto cancelling = std::make_shared<Cancel>();
    MiscUtils::setMessagePresenter(cancelling);
    EXPECT_EQ(env.frame->getDocumentRoot(), L"");
    ASSERT_EQ(cancelling->shown.size(), 1U);
    EXPECT_NE(cancelling->shown[0].find(L"you have not set your document path"), std::wstring::npos);
    // The presenter is set through a static function, not on the frame, so the environment's log
    // is put back before the test goes on.
    MiscUtils::setMessagePresenter(env.messages);
    ASSERT_TRUE(env.preferences->setString(prefs::DOCUMENT_ROOT, env.folder.path().wstring()));
    EXPECT_EQ(env.frame->getDocumentRoot(), env.folder.path().wstring());
}
