#include "ui/shell/CommandTable.h"

#include "app/shell/DocumentCommands.h"
#include "ui/shell/MainFrame.h"

#include "tests/ui/shell/ShellTestSupport.h"

#include <QAction>
#include <QDockWidget>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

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

TEST(MainFrameCommands, EveryHandledCommandIsInItsMenuOrHasKeys)
{
    FrameEnvironment env;
    std::vector<QAction*> inMenus;
    for (QMenu* menu : env.frame->menuBar()->findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
        collectMenuActions(menu, inMenus);
    for (const commands::MenuEntry& entry : commands::mainMenu()) {
        if (entry.id == commands::SEPARATOR)
            continue;
        SCOPED_TRACE(entry.id);
        QAction* action = env.frame->action(entry.id);
        ASSERT_NE(action, nullptr);
        EXPECT_NE(std::find(inMenus.begin(), inMenus.end(), action), inMenus.end());
        // A command nobody handles yet is shown, but cannot be chosen.
        if (!env.frame->hasHandler(entry.id)) {
            EXPECT_FALSE(action->isEnabled());
        }
    }
    for (const commands::CommandKeys& command : commands::effectiveAccelerators()) {
        SCOPED_TRACE(command.id);
        QAction* action = env.frame->action(command.id);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->shortcuts().size(), static_cast<qsizetype>(command.keys.size()));
    }
}

// Each key reaches its command through the window's shortcut handling, as a user's key press.
TEST(MainFrameCommands, AcceleratorsDoWhatTheirCommandsDo)
{
    FrameEnvironment env;
    CMainFrame& frame = *env.frame;
    frame.show();
    frame.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &frame; }, std::chrono::seconds(5)));
    auto* treeBar = frame.findChild<QDockWidget*>(QStringLiteral("ScriptTreeBar"));
    auto* tabBar = frame.findChild<QDockWidget*>(QStringLiteral("TabViewBar"));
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
