#include "ui/shell/CommandTable.h"

#include "app/shell/DocumentCommands.h"
#include "ui/shell/MainFrame.h"
#include "ui/shell/FramePages.h"
#include "ui/toolkit/CViewControlBar.h"
#include "ui/tree/ScriptTreeView.h"

#include "tests/ui/support/WindowTestSupport.h"

#include <QAction>
#include <QDockWidget>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

using namespace ostrel;
using namespace ostrel::test;

namespace {

int commandOf(std::string_view keys)
{
    for (const commands::CommandKeys& command : commands::effectiveAccelerators())
        for (const std::string_view key : command.keys)
            if (key == keys)
                return command.id;
    return 0;
}

// Every action reachable by walking the menu bar, with the menu path it was found under.
void collectMenuActions(QMenu* menu, std::vector<QAction*>& found)
{
    for (QAction* action : menu->actions()) {
        if (action->menu())
            collectMenuActions(action->menu(), found);
        else if (!action->isSeparator())
            found.push_back(action);
    }
}

size_t stepCount(COstrelDoc& document)
{
    size_t steps = 0;
    std::vector<ScriptItem*> pending { &document.getRoot() };
    while (!pending.empty()) {
        ScriptItem* item = pending.back();
        pending.pop_back();
        if (item->isKindOf("Step"))
            ++steps;
        for (const auto& child : item->getSubItems())
            pending.push_back(child.get());
    }
    return steps;
}

} // namespace

TEST(CommandTable, KeyOccurringTwiceSendsItsFirstCommand)
{
    struct Case {
        std::string_view keys;
        int id;
    };
    const Case cases[] = {
        { "F6", commands::PLAY_SINGLE_REQUEST }, // not the shadowed 57680
        { "F5", commands::PLAY },
        { "Ctrl+Alt+Right", commands::PLAY },
        { "Alt+Backspace", commands::EDIT_UNDO },
        { "Ctrl+Z", commands::EDIT_UNDO },
        { "Ctrl+Shift+P", 33019 },
        { "Ctrl+F5", commands::PLAY_ALL },
        { "Ctrl+Alt+Space", commands::STOP },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.keys));
        EXPECT_EQ(commandOf(c.keys), c.id);
    }
    for (const commands::CommandKeys& command : commands::effectiveAccelerators())
        EXPECT_NE(command.id, 57680);
}

// Every command of the menu, the keys and the tool bar is reachable: the window handles it, or
// the script tree does through its own keys and popup menu, or it is one of the commands listed
// here as not built yet. Handled commands are enabled unless the state below says otherwise.
TEST(MainFrameCommands, EveryCommandOfMenuKeysAndToolBarIsHandledAndEnabled)
{
    // Commands that nothing handles yet: each waits for work of its own. Shown disabled.
    const std::set<int> notBuiltYet {
        57616, // the recent-file list's placeholder, shown disabled while the list is empty
    };
    // Commands the script tree handles for its selection, through actions of its own with the
    // same keys (an enabled window action on those keys would make them ambiguous).
    const std::set<int> inScriptTree { 168, 33031, 33038 };
    // Handled, and disabled in a new idle script for a reason of their own.
    const std::map<int, const char*> disabledWhenIdle {
        { commands::EDIT_UNDO, "nothing to undo" },
        { commands::EDIT_REDO, "nothing to redo" },
        { commands::RESET_DATA_SOURCE, "no data source attached" },
        { commands::DATA_SOURCE_SETTINGS, "no data source attached" },
        { commands::CLEAR_DATA_SOURCE, "no data source attached" },
        { commands::REPLAY_REQUEST, "no item playing" },
        { commands::REPLAY_CURRENT, "no item playing" },
    };

    FrameEnvironment env;
    CMainFrame& frame = *env.frame;
    frame.runCommand(commands::STOP);
    ASSERT_FALSE(frame.document().getEngine().isRecording());
    frame.updateCommands();

    std::vector<QAction*> inMenus;
    for (QMenu* menu : frame.menuBar()->findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
        collectMenuActions(menu, inMenus);
    auto* toolBar = frame.findChild<QToolBar*>(QStringLiteral("MainToolBar"));
    ASSERT_NE(toolBar, nullptr);
    std::map<int, std::string> reachedBy;
    for (const commands::MainMenuEntry& entry : commands::mainMenu()) {
        if (entry.id == commands::SEPARATOR)
            continue;
        SCOPED_TRACE(entry.id);
        QAction* action = frame.action(entry.id);
        ASSERT_NE(action, nullptr);
        EXPECT_NE(std::find(inMenus.begin(), inMenus.end(), action), inMenus.end());
        reachedBy[entry.id] += "menu ";
    }
    for (const commands::CommandKeys& command : commands::effectiveAccelerators()) {
        SCOPED_TRACE(command.id);
        QAction* action = frame.action(command.id);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->shortcuts().size(), static_cast<qsizetype>(command.keys.size()));
        reachedBy[command.id] += "keys ";
    }
    for (const commands::ToolBarButton& button : commands::toolBar()) {
        SCOPED_TRACE(button.id);
        ASSERT_NE(frame.action(button.id), nullptr);
        EXPECT_TRUE(toolBar->actions().contains(frame.action(button.id)));
        reachedBy[button.id] += "tool bar ";
    }

    std::set<int> treeCommands;
    for (QAction* action : frame.scriptTree().actions())
        if (!action->shortcuts().isEmpty())
            treeCommands.insert(action->data().toInt());
    for (const auto& [id, where] : reachedBy) {
        SCOPED_TRACE(std::to_string(id) + " (" + where + ")");
        QAction& action = *frame.action(id);
        if (notBuiltYet.contains(id)) {
            // Built at last: it leaves the list.
            EXPECT_FALSE(frame.hasHandler(id)) << "handled now: take it off the list of commands not built yet";
            EXPECT_FALSE(action.isEnabled());
            continue;
        }
        if (inScriptTree.contains(id)) {
            EXPECT_TRUE(treeCommands.contains(id)) << "the script tree has no keys for it";
            EXPECT_FALSE(frame.hasHandler(id));
            continue;
        }
        ASSERT_TRUE(frame.hasHandler(id)) << "no handler: build it or list it as not built yet";
        const auto reason = disabledWhenIdle.find(id);
        if (reason == disabledWhenIdle.end())
            EXPECT_TRUE(action.isEnabled());
        else
            EXPECT_FALSE(action.isEnabled()) << reason->second;
    }

    // Recording: Record is ticked and Stop ends it; play and the skeleton commands stay open.
    frame.runCommand(commands::RECORD);
    ASSERT_TRUE(frame.document().getEngine().isRecording());
    for (const int id :
        { commands::RECORD, commands::STOP, commands::PLAY, commands::PLAY_ALL, commands::PLAY_SINGLE_REQUEST,
            commands::REWIND, commands::RECORD_MODE, commands::NEW_SUITE, commands::NEW_TEST, commands::NEW_STEP }) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(frame.action(id)->isEnabled());
    }
    EXPECT_TRUE(frame.action(commands::RECORD)->isChecked());
    EXPECT_FALSE(frame.action(commands::RECORD_MODE)->isChecked());
}

// Each key reaches its command through the window's shortcut handling, as a user's key press.
TEST(MainFrameCommands, AcceleratorsDoWhatTheirCommandsDo)
{
    FrameEnvironment env;
    CMainFrame& frame = *env.frame;
    frame.show();
    frame.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &frame; }, std::chrono::seconds(5)));
    auto* treeBar = frame.findChild<QDockWidget*>(CViewControlBar::objectNameFor(framePages::SCRIPT_TREE_BAR));
    auto* tabBar = frame.findChild<QDockWidget*>(CViewControlBar::objectNameFor(framePages::TAB_VIEW_BAR));
    COstrelDoc& document = frame.document();
    const size_t steps = stepCount(document);

    struct Case {
        const char* keys;
        std::function<bool()> done;
    };
    const Case cases[] = {
        { "F8", [&] { return treeBar->isHidden(); } },
        { "F8", [&] { return !treeBar->isHidden(); } },
        { "F9", [&] { return tabBar->isHidden(); } },
        { "F9", [&] { return !tabBar->isHidden(); } },
        { "F12", [&] { return treeBar->isHidden() && tabBar->isHidden(); } },
        { "F12", [&] { return !treeBar->isHidden() && !tabBar->isHidden(); } },
        { "F4", [&] { return !frame.lowerPane().isHidden(); } },
        { "Ctrl+D", [&] { return frame.lowerPane().isHidden(); } },
        { "Ctrl+Shift+R",
            [&] {
                return !frame.lowerPane().isHidden()
                    && frame.lowerPane().tabText(frame.lowerPane().currentIndex()) == QStringLiteral("Request Log");
            } },
        { "Ctrl+Shift+S", [&] { return stepCount(document) == steps + 1; } },
        { "Ctrl+Z", [&] { return stepCount(document) == steps; } },
        { "Ctrl+Y", [&] { return stepCount(document) == steps + 1; } },
        { "Alt+Backspace", [&] { return stepCount(document) == steps; } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        frame.updateCommands();
        QTest::keySequence(&frame, QKeySequence(QString::fromLatin1(c.keys)));
        EXPECT_TRUE(waitUntil(c.done, std::chrono::seconds(5)));
    }
}
