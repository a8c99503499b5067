// The main window's record commands, the script skeleton commands and the tool bar, driven as a
// tester drives them: keys, tool bar buttons and menu items of the real window.
#include "ui/shell/MainFrame.h"

#include "app/shell/DocumentFile.h"
#include "core/engine/SuiteItem.h"
#include "core/engine/TestItem.h"
#include "core/model/Summary.h"
#include "ui/shell/CommandTable.h"

#include "tests/support/HttpFixtureServer.h"
#include "tests/ui/support/WindowTestSupport.h"

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

// Accepts every modal dialog shown while it lives (the property sheets that new items open),
// noting their titles.
class SheetAccepter {
public:
    SheetAccepter()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                titles.push_back(dialog->windowTitle());
                dialog->accept();
            }
        });
        m_timer.start();
    }

    QStringList titles;

private:
    QTimer m_timer;
};

QToolBar& toolBarOf(CMainFrame& frame) { return *frame.findChild<QToolBar*>(QStringLiteral("MainToolBar")); }

void clickButton(CMainFrame& frame, int id)
{
    QWidget* button = toolBarOf(frame).widgetForAction(frame.action(id));
    ASSERT_NE(button, nullptr) << id;
    ASSERT_TRUE(button->isEnabled()) << id;
    QTest::mouseClick(button, Qt::LeftButton);
}

// The frame shown and active, so that its keys reach it.
void showActive(CMainFrame& frame)
{
    frame.resize(1200, 800); // room for every button of the tool bar
    frame.show();
    frame.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &frame; }, 5s));
}

// Idle, whatever the start-up preference did: a new script may start recording at once.
void makeIdle(CMainFrame& frame)
{
    frame.runCommand(commands::STOP);
    ASSERT_FALSE(frame.document().getEngine().isRecording());
    ASSERT_FALSE(frame.document().getEngine().isPlaying());
}

bool titleSaysRecording(const CMainFrame& frame) { return frame.windowTitle().contains(QStringLiteral("(recording)")); }

std::filesystem::path writeEmptyScript(const std::filesystem::path& file)
{
    COstrelDoc document;
    document.file().onNewDocument();
    document.file().resetDocument();
    if (!document.file().onSaveDocument(file.wstring()))
        throw std::runtime_error("the empty script could not be written");
    return file;
}

void pressKeys(CMainFrame& frame, const char* keys)
{
    // Keys reach the active window only: a closed sheet may have left none active.
    frame.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &frame; }, 5s));
    frame.updateCommands();
    QTest::keySequence(&frame, QKeySequence(QString::fromLatin1(keys)));
}

} // namespace

TEST(MainFrameRecord, F2StartsAndStopsRecordingAndStopEndsIt)
{
    FrameEnvironment env;
    CMainFrame& frame = *env.frame;
    showActive(frame);
    makeIdle(frame);
    const ScriptEngine& engine = frame.document().getEngine();
    QAction& record = *frame.action(commands::RECORD);
    EXPECT_TRUE(record.isEnabled());
    EXPECT_FALSE(record.isChecked());

    pressKeys(frame, "F2");
    ASSERT_TRUE(waitUntil([&] { return engine.isRecording(); }, 5s));
    EXPECT_TRUE(record.isChecked());
    EXPECT_TRUE(waitUntil([&] { return titleSaysRecording(frame); }, 5s)) << frame.windowTitle().toStdString();
    frame.tick();
    EXPECT_EQ(frame.currentStatusText(), QStringLiteral("Recording"));

    pressKeys(frame, "F2");
    ASSERT_TRUE(waitUntil([&] { return !engine.isRecording(); }, 5s));
    EXPECT_FALSE(engine.isPlaying());
    EXPECT_FALSE(record.isChecked());
    EXPECT_TRUE(waitUntil([&] { return !titleSaysRecording(frame); }, 5s)) << frame.windowTitle().toStdString();
    frame.tick();
    EXPECT_EQ(frame.currentStatusText(), QStringLiteral("Idle"));

    // The tool bar's Record button starts it, and Stop ends it without playing anything.
    clickButton(frame, commands::RECORD);
    ASSERT_TRUE(waitUntil([&] { return engine.isRecording(); }, 5s));
    EXPECT_TRUE(static_cast<QToolButton*>(toolBarOf(frame).widgetForAction(&record))->isChecked());
    clickButton(frame, commands::STOP);
    ASSERT_TRUE(waitUntil([&] { return !engine.isRecording(); }, 5s));
    EXPECT_FALSE(engine.isPlaying());
    EXPECT_EQ(frame.document().getRoot().getSummary().getPlayed(), 0);
}

TEST(MainFrameRecord, CtrlAltNFlipsTheRecordModeAndItsTick)
{
    FrameEnvironment env;
    CMainFrame& frame = *env.frame;
    showActive(frame);
    COstrelDoc& document = frame.document();
    QAction& mode = *frame.action(commands::RECORD_MODE);
    ASSERT_FALSE(document.record().isNavigationRecordMode());
    EXPECT_TRUE(mode.isEnabled());
    EXPECT_TRUE(mode.isCheckable());
    EXPECT_FALSE(mode.isChecked());

    pressKeys(frame, "Ctrl+Alt+N");
    ASSERT_TRUE(waitUntil([&] { return document.record().isNavigationRecordMode(); }, 5s));
    EXPECT_TRUE(mode.isChecked());

    // The command's own keys hold Ctrl and Alt down, which alone make a browse record a
    // navigation: the command flips the chosen mode, not the one the keys force.
    document.record().setKeyboardQuery([] { return true; });
    pressKeys(frame, "Ctrl+Alt+N");
    ASSERT_TRUE(waitUntil([&] { return !mode.isChecked(); }, 5s));
    document.record().setKeyboardQuery({});
    EXPECT_FALSE(document.record().isNavigationRecordMode());

    // The tool bar button does the same and shows the tick as a pressed button.
    clickButton(frame, commands::RECORD_MODE);
    EXPECT_TRUE(document.record().isNavigationRecordMode());
    EXPECT_TRUE(mode.isChecked());
    EXPECT_TRUE(static_cast<QToolButton*>(toolBarOf(frame).widgetForAction(&mode))->isChecked());
    clickButton(frame, commands::RECORD_MODE);
    EXPECT_FALSE(document.record().isNavigationRecordMode());
}

TEST(MainFrameSkeleton, NewSuiteTestAndStepBuildTheScriptsSkeleton)
{
    FrameEnvironment env;
    CMainFrame& frame = *env.frame;
    showActive(frame);
    makeIdle(frame);
    ASSERT_TRUE(frame.openDocument(writeEmptyScript(env.folder.file("empty.ox")).wstring()));
    Script& root = frame.document().getRoot();
    ASSERT_TRUE(root.getSubItems().empty());

    SheetAccepter sheets;
    clickButton(frame, commands::NEW_SUITE);
    ASSERT_EQ(root.getSubItems().size(), 1u);
    auto* suite = dynamic_cast<SuiteItem*>(root.getSubItems().front().get());
    ASSERT_NE(suite, nullptr);
    EXPECT_EQ(suite->getItemName(), L"Suite 1");
    // Each new item's sheet comes up, for that item.
    const auto sheetOf = [](const ScriptItem& item) { return QStringLiteral("=%1)").arg(item.getId()); };
    ASSERT_EQ(sheets.titles.size(), 1) << "the new suite's properties";
    EXPECT_TRUE(sheets.titles.back().contains(sheetOf(*suite))) << sheets.titles.back().toStdString();

    // New Test opens the test's sheet; a test without a template gets its first step.
    clickButton(frame, commands::NEW_TEST);
    ASSERT_EQ(sheets.titles.size(), 2) << "the new test's properties";
    ASSERT_EQ(suite->getSubItems().size(), 1u);
    auto* test = dynamic_cast<TestItem*>(suite->getSubItems().front().get());
    ASSERT_NE(test, nullptr);
    EXPECT_EQ(test->getTitle(), L"Test 1");
    EXPECT_TRUE(sheets.titles.back().contains(sheetOf(*test))) << sheets.titles.back().toStdString();
    ASSERT_EQ(test->getSubItems().size(), 1u);
    auto* first = dynamic_cast<Step*>(test->getSubItems().front().get());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getName(), L"Step 1");
    EXPECT_EQ(frame.document().play().getCurrentStep(), first);

    // New Step from the menu's key goes after it, in the same test.
    pressKeys(frame, "Ctrl+Shift+S");
    ASSERT_TRUE(waitUntil([&] { return test->getSubItems().size() == 2; }, 5s));
    EXPECT_EQ(static_cast<Step&>(*test->getSubItems().back()).getName(), L"Step 2");

    // The next suite and test are numbered on; the test goes into the last suite.
    frame.runCommand(commands::NEW_SUITE);
    frame.action(commands::NEW_TEST)->trigger();
    ASSERT_EQ(root.getSubItems().size(), 2u);
    auto& second = *root.getSubItems().back();
    EXPECT_EQ(static_cast<SuiteItem&>(second).getItemName(), L"Suite 2");
    ASSERT_EQ(second.getSubItems().size(), 1u);
    EXPECT_EQ(static_cast<TestItem&>(*second.getSubItems().front()).getTitle(), L"Test 2");
    EXPECT_EQ(sheets.titles.size(), 4);
    EXPECT_TRUE(frame.document().isModified());

    // Each is undone as one action: the test, then the suite.
    frame.runCommand(commands::EDIT_UNDO);
    EXPECT_TRUE(second.getSubItems().empty());
    frame.runCommand(commands::EDIT_UNDO);
    EXPECT_EQ(root.getSubItems().size(), 1u);
}

TEST(MainFrameToolBar, HoldsItsButtonsInOrderWithTheirTipsAndPictures)
{
    FrameEnvironment env;
    CMainFrame& frame = *env.frame;
    showActive(frame);
    struct Button {
        int id;
        const char* tip;
    };
    const Button expected[] = {
        { 57600, "New" },
        { 57601, "Open" },
        { 57603, "Save" },
        { 57635, "Cut" },
        { 57634, "Copy" },
        { 57637, "Paste" },
        { 57607, "Print" },
        { 57664, "About" },
        { 143, "Create a New Suite" },
        { 32972, "Create a New Test" },
        { 32771, "Create New Step" },
        { 32777, "Record On/Off (F2)" },
        { 32779, "Stop Playing (Ctrl-Alt-Space)" },
        { 32773, "Play (F5)" },
        { 32839, "Play All" },
        { 32778, "Rewind (Ctrl+Shift+Left)" },
        { 32774, "Play Single Request (F6)" },
        { 32823, "Toggle Record Mode (Ctrl-Alt-N)" },
        { 32862, "Capture Screenshot" },
        { 32868, "Capture Form" },
        { 32903, "Add Assertion for Selection" },
        { 33022, "Add Variable Setter for Selection" },
        { 32911, "Schedule Execution" },
        { 32912, "Timing Report" },
        { 32992, "Synchronize Content" },
    };
    const QList<QAction*> actions = toolBarOf(frame).actions();
    ASSERT_EQ(actions.size(), static_cast<qsizetype>(std::size(expected)));
    for (qsizetype i = 0; i < actions.size(); ++i) {
        const Button& button = expected[i];
        SCOPED_TRACE(button.id);
        QAction* action = actions[i];
        EXPECT_EQ(action->data().toInt(), button.id);
        EXPECT_EQ(action, frame.action(button.id)); // the same command as its menu item and keys
        EXPECT_EQ(action->toolTip(), QString::fromLatin1(button.tip));
        EXPECT_FALSE(action->icon().isNull());
        QWidget* widget = toolBarOf(frame).widgetForAction(action);
        ASSERT_NE(widget, nullptr);
        EXPECT_TRUE(widget->isVisible());
    }
}

// Play from the tool bar, as the keys do: a one-request script plays in the view.
TEST(MainFrameToolBar, PlayButtonPlaysTheScript)
{
    FrameEnvironment env;
    CMainFrame& frame = *env.frame;
    showActive(frame);
    const std::wstring host = L"127.0.0.1:" + std::to_wstring(HttpFixtureServer::httpbin().port());
    const auto script = writeRequestScript(env.folder.file("one.ox"), host, L"/get", 1, 20);
    ASSERT_TRUE(frame.openDocument(script.wstring()));
    makeIdle(frame);
    clickButton(frame, commands::PLAY);
    ASSERT_TRUE(waitUntil([&] { return frame.document().getRoot().getSummary().getPlayed() == 1; }, 30s));
    ASSERT_TRUE(waitUntil([&] { return !frame.document().getEngine().isPlaying(); }, 30s));
    EXPECT_TRUE(env.messages->shown.empty());
}
