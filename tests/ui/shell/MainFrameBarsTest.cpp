// The main window's docking bars and the tab view's pages through the real window: the layout the
// tester leaves (pages moved between bars, bars taken out or hidden) comes back at the next start,
// a damaged saved layout gives the default bars and the log says why, and View > Variables shows
// the page listing the script's variables as they change.
#include "ui/shell/MainFrame.h"

#include "app/shell/DocumentHints.h"
#include "core/model/Variable.h"
#include "ui/shell/CommandTable.h"
#include "ui/shell/FramePages.h"
#include "ui/shell/FrameViews.h"
#include "ui/shell/PlotView.h"
#include "ui/shell/VariableView.h"
#include "ui/tree/ScriptTreeView.h"
#include "ui/toolkit/CTabView.h"
#include "ui/toolkit/CViewControlBar.h"
#include "ui/toolkit/ViewControlBars.h"

#include "tests/support/LogCapture.h"
#include "tests/ui/support/WindowTestSupport.h"

#include <QAction>
#include <QTest>

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

constexpr std::wstring_view DEFAULT_BARS_PREFIX
    = L"59402=CScriptTreeView:Script;59403=CSummaryView:Summary,VariableView:Variables,PlotView:Graph";

std::wstring savedBarsText(FrameEnvironment& env)
{
    return env.settings->getString(settings::SECTION_SETTINGS, ViewControlBars::KEY_BARS);
}

// The frame's bars as the saved text would list them now.
std::wstring barsText(CMainFrame& frame) { return ControlBarLayout::formatBars(frame.views().bars().savedBars()); }

void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// The saved layout replaced by `text` (and the dock geometry by `state` unless empty), then the
// program started again over it.
void restartWithSavedBars(FrameEnvironment& env, const std::wstring& text, const std::wstring& state = {})
{
    env.frame.reset();
    env.settings->setString(settings::SECTION_SETTINGS, ViewControlBars::KEY_BARS, text);
    if (!state.empty())
        env.settings->setString(settings::SECTION_MAIN_WINDOW, ViewControlBars::KEY_STATE, state);
    env.settings->sync();
    env.makeFrame();
    settle();
}

std::vector<std::wstring> rowsOf(VariableView& view)
{
    std::vector<std::wstring> rows;
    for (int i = 0; i < view.topLevelItemCount(); ++i) {
        const QTreeWidgetItem& row = *view.topLevelItem(i);
        rows.push_back((row.text(VariableView::NAME_COLUMN) + QLatin1Char('|') + row.text(VariableView::VALUE_COLUMN)
            + QLatin1Char('|') + row.text(VariableView::SEQ_COLUMN))
                           .toStdWString());
    }
    return rows;
}

} // namespace

TEST(MainFrameBars, FirstStartBuildsTheDefaultBarsAndPagesFromThePageTable)
{
    FrameEnvironment env;
    CMainFrame& frame = *env.frame;
    ViewControlBars& bars = frame.views().bars();
    // At least the window's own pages, in their bars and order; further rows of the page table
    // come after them.
    EXPECT_EQ(barsText(frame).rfind(DEFAULT_BARS_PREFIX, 0), 0u) << toUtf8(barsText(frame));
    for (const FramePage& page : framePages::pages()) {
        SCOPED_TRACE(toUtf8(page.className));
        CViewControlBar* bar = bars.findBar(std::wstring(page.className));
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->getId(), page.barId);
        CTabView& tabs = bar->getTabView();
        const int index = tabs.getPageIndex(bars.findView(std::wstring(page.className)));
        EXPECT_EQ(tabs.getPageTitle(index), QString::fromWCharArray(page.title.data(), qsizetype(page.title.size())));
    }
    EXPECT_EQ(bars.getBar(framePages::SCRIPT_TREE_BAR)->windowTitle(), QStringLiteral("Script Tree"));
    EXPECT_EQ(bars.getBar(framePages::TAB_VIEW_BAR)->windowTitle(), QStringLiteral("Tab View"));
    EXPECT_EQ(bars.findView(L"PlotView"), &frame.plotView());
    EXPECT_EQ(bars.findView(L"VariableView"), &frame.variableView());
    // The tree and the tab view share the left column.
    EXPECT_EQ(frame.dockWidgetArea(bars.getBar(framePages::SCRIPT_TREE_BAR)), Qt::LeftDockWidgetArea);
    EXPECT_EQ(frame.dockWidgetArea(bars.getBar(framePages::TAB_VIEW_BAR)), Qt::LeftDockWidgetArea);
}

TEST(MainFrameBars, MovedPagesAndBarsComeBackAtTheNextStart)
{
    FrameEnvironment env;
    env.frame->restoreLayout();
    env.frame->resize(1000, 700);
    env.frame->show();
    settle();
    {
        ViewControlBars& bars = env.frame->views().bars();
        CTabView& tree = bars.getBar(framePages::SCRIPT_TREE_BAR)->getTabView();
        CTabView& tabs = bars.getBar(framePages::TAB_VIEW_BAR)->getTabView();
        // The Graph page moves to the tree's bar; the Variables page goes out into a bar of its
        // own on the right; the tab view's bar is then closed.
        ASSERT_TRUE(tabs.movePage(tabs.getPageIndex(bars.findView(L"PlotView")), tree, -1));
        const QPoint right = env.frame->mapToGlobal(QPoint(950, 300));
        CViewControlBar* own = bars.extractPage(tabs, tabs.getPageIndex(bars.findView(L"VariableView")), right);
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(own->getId(), ControlBarLayout::FIRST_BAR_ID);
        bars.getBar(framePages::TAB_VIEW_BAR)->hide();
        settle();
    }
    const std::wstring before = barsText(*env.frame);
    EXPECT_EQ(before.rfind(L"59402=CScriptTreeView:Script,PlotView:Graph;59403=CSummaryView:Summary", 0), 0u)
        << toUtf8(before);
    EXPECT_NE(before.find(L";59408=VariableView:Variables"), std::wstring::npos) << toUtf8(before);
    ASSERT_TRUE(env.frame->close());
    EXPECT_EQ(savedBarsText(env), before);

    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        env.makeFrame();
        env.frame->restoreLayout();
        env.frame->show();
        settle();
        CMainFrame& frame = *env.frame;
        ViewControlBars& bars = frame.views().bars();
        EXPECT_EQ(barsText(frame), before);
        EXPECT_EQ(bars.findBar(L"PlotView"), bars.getBar(framePages::SCRIPT_TREE_BAR));
        EXPECT_EQ(bars.findView(L"PlotView"), &frame.plotView());
        EXPECT_EQ(frame.dockWidgetArea(bars.getBar(ControlBarLayout::FIRST_BAR_ID)), Qt::RightDockWidgetArea);
        EXPECT_EQ(bars.findView(L"VariableView"), &frame.variableView());
        EXPECT_TRUE(bars.getBar(framePages::TAB_VIEW_BAR)->isHidden());
        EXPECT_FALSE(bars.getBar(framePages::SCRIPT_TREE_BAR)->isHidden());
        // The bars the program names keep their names, wherever their pages went.
        EXPECT_EQ(bars.getBar(framePages::SCRIPT_TREE_BAR)->windowTitle(), QStringLiteral("Script Tree"));
        // F9 shows the summary's bar again, F8 hides the bar of the tree (and the graph with it).
        frame.runCommand(commands::SUMMARY_VIEW);
        EXPECT_FALSE(bars.getBar(framePages::TAB_VIEW_BAR)->isHidden());
        frame.runCommand(commands::SUMMARY_VIEW);
        frame.runCommand(commands::SCRIPT_TREE);
        EXPECT_TRUE(bars.getBar(framePages::SCRIPT_TREE_BAR)->isHidden());
        frame.runCommand(commands::SCRIPT_TREE);
        ASSERT_TRUE(frame.close());
    }
}

TEST(MainFrameBars, DamagedSavedLayoutGivesTheDefaultBarsAndSaysSo)
{
    struct Case {
        const char* name;
        std::wstring bars;
        std::wstring state; // empty: the geometry the last close saved
        std::vector<std::string> logged;
    };
    const Case cases[] = {
        { "no bar can be read", L"garbage;;=,;x=CSummaryView:Summary", {},
            { "ERROR Unable to parse toolbar config garbage", "ERROR Unable to parse toolbar id x",
                "INFO Saved toolbars not found.  Creating default toolbars" } },
        { "only unknown views", L"59402=CNoSuchView:Script", {},
            { "ERROR Unable to recreate view CNoSuchView - view class does not exist or is incorrect type",
                "INFO Saved toolbars not found.  Creating default toolbars" } },
        { "the same view twice", L"59402=CScriptTreeView:Script,CScriptTreeView:Script;59403=CSummaryView:Summary", {},
            { "ERROR Unable to recreate view CScriptTreeView" } },
        { "corrupt geometry", L"59402=CScriptTreeView:Script", L"AAAAbm90IGEgc3RhdGU=",
            { "ERROR Saved bar positions cannot be restored: using the default layout",
                "INFO Saved toolbars not found.  Creating default toolbars" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameEnvironment env;
        env.frame->show();
        ASSERT_TRUE(env.frame->close()); // a geometry saved as a real close saves it
        LogCapture bars("CViewControlBar");
        LogCapture frameLog("CMainFrame");
        restartWithSavedBars(env, c.bars, c.state);
        const std::string logged = bars.text() + frameLog.text();
        for (const std::string& line : c.logged)
            EXPECT_NE(logged.find(line), std::string::npos) << line << "\n" << logged;
        // Every page is there, each once, and the window's views are those pages.
        CMainFrame& frame = *env.frame;
        const std::wstring text = barsText(frame);
        EXPECT_EQ(text.rfind(DEFAULT_BARS_PREFIX, 0), 0u) << toUtf8(text);
        for (const FramePage& page : framePages::pages()) {
            const std::wstring entry = std::wstring(page.className) + L":";
            EXPECT_EQ(text.find(entry), text.rfind(entry)) << toUtf8(text);
            EXPECT_NE(frame.views().bars().findView(std::wstring(page.className)), nullptr) << toUtf8(text);
        }
        EXPECT_EQ(frame.views().bars().findView(L"CScriptTreeView"), static_cast<QWidget*>(&frame.scriptTree()));
        EXPECT_EQ(frame.views().bars().findView(L"PlotView"), &frame.plotView());
        EXPECT_TRUE(env.messages->shown.empty());
    }
}

TEST(MainFrameBars, ViewVariablesShowsTheScriptsVariablesAsTheyChange)
{
    FrameEnvironment env;
    CMainFrame& frame = *env.frame;
    COstrelDoc& document = frame.document();
    frame.show();
    frame.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &frame; }, 5s));
    ViewControlBars& bars = frame.views().bars();
    CViewControlBar& tabBar = *bars.getBar(framePages::TAB_VIEW_BAR);
    tabBar.hide();
    VariableView& view = frame.variableView();
    document.setVariableValue(L"user", L"alice");
    auto builtIn = std::make_shared<Variable>(&document, L"builtin", L"");
    builtIn->setFromBuiltIn(true);
    document.addVariable(builtIn);
    auto secret = std::make_shared<Variable>(&document, L"password", L"s3cret");
    secret->setObfuscateValues(true);
    document.addVariable(secret);
    document.setVariableValue(L"lines", L"first\r\nsecond");

    // The menu item, as the tester picks it, then the key: the page shows in its bar, once.
    QAction* item = frame.action(commands::VARIABLES);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    ASSERT_TRUE(waitUntil([&] { return view.isVisible(); }, 5s));
    EXPECT_FALSE(tabBar.isHidden());
    EXPECT_EQ(tabBar.getTabView().currentWidget(), &view);
    const std::vector<std::wstring> expected { L"lines|first ...|", L"password|********|", L"user|alice|" };
    EXPECT_EQ(rowsOf(view), expected);
    QTest::keySequence(&frame, QKeySequence(QStringLiteral("Ctrl+Alt+V")));
    settle();
    EXPECT_TRUE(view.isVisible()); // not a toggle

    // A value set by the script, a built-in variable getting a value, a variable removed.
    document.setVariableValue(L"user", L"bob");
    EXPECT_EQ(rowsOf(view)[2], L"user|bob|");
    builtIn->setValue(L"on");
    document.updateViews(hints::VARIABLE_VALUE_SET, nullptr);
    EXPECT_EQ(rowsOf(view).size(), 4u);
    EXPECT_EQ(rowsOf(view)[0], L"builtin|on|");
    document.removeVariable(L"lines");
    EXPECT_EQ(rowsOf(view), (std::vector<std::wstring> { L"builtin|on|", L"password|********|", L"user|bob|" }));

    // A variable with a list of values: its position in the list once a value is taken.
    for (const wchar_t* value : { L"a", L"b", L"c" })
        ASSERT_TRUE(document.variables().addValueToVariable(L"list", value));
    document.updateViews(hints::VARIABLES_CHANGED, nullptr);
    EXPECT_EQ(rowsOf(view)[1], L"list|a|  -");
    ASSERT_TRUE(document.variables().setVariableProperty(L"list", L"currentValue", L"2"));
    EXPECT_EQ(rowsOf(view)[1], L"list|b|2/3");
    document.removeVariable(L"list");

    // The Delete key on a row removes that variable from the script.
    view.setFocus();
    view.setCurrentItem(view.topLevelItem(2));
    QTest::keyClick(&view, Qt::Key_Delete);
    EXPECT_EQ(document.getVariables().count(L"user"), 0u);
    EXPECT_EQ(rowsOf(view), (std::vector<std::wstring> { L"builtin|on|", L"password|********|" }));

    // Moved to another bar, the page is still what the command shows.
    CTabView& tree = bars.getBar(framePages::SCRIPT_TREE_BAR)->getTabView();
    ASSERT_TRUE(tabBar.getTabView().movePage(tabBar.getTabView().getPageIndex(&view), tree, -1));
    tree.activatePage(0);
    frame.runCommand(commands::VARIABLES);
    EXPECT_EQ(tree.currentWidget(), &view);
    EXPECT_TRUE(view.isVisible());
}

TEST(MainFrameBars, VariableCellsFollowTheValueAndItsList)
{
    struct Case {
        const char* name;
        std::wstring value;
        bool obfuscated;
        std::wstring shown;
    };
    const Case cases[] = {
        { "plain", L"abc", false, L"abc" },
        { "several lines", L"one\ntwo", false, L"one ..." },
        { "carriage return", L"one\rtwo", false, L"one ..." },
        { "masked, several lines", L"one\ntwo", true, L"********" },
        { "empty", L"", false, L"" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Variable variable(nullptr, L"v", c.value);
        variable.setObfuscateValues(c.obfuscated);
        EXPECT_EQ(VariableView::valueText(variable), c.shown);
        EXPECT_EQ(VariableView::seqText(variable), L""); // no value list
    }
}

TEST(MainFrameBars, ViewMenuShowsAndHidesTheBars)
{
    FrameEnvironment env;
    CMainFrame& frame = *env.frame;
    frame.show();
    ViewControlBars& bars = frame.views().bars();
    CViewControlBar& tree = *bars.getBar(framePages::SCRIPT_TREE_BAR);
    CViewControlBar& tabs = *bars.getBar(framePages::TAB_VIEW_BAR);
    auto* browserBar = frame.findChild<QWidget*>(QStringLiteral("BrowserBar"));
    ASSERT_NE(browserBar, nullptr);
    struct Case {
        int command;
        bool treeShown;
        bool tabsShown;
        bool browserBarShown;
    };
    const Case cases[] = {
        { commands::TOGGLE_VIEWS, false, false, true },
        { commands::TOGGLE_VIEWS, true, true, true },
        { commands::SCRIPT_TREE, false, true, true },
        // Hiding all remembers that only the tab view was shown: only it comes back.
        { commands::TOGGLE_VIEWS, false, false, true },
        { commands::TOGGLE_VIEWS, false, true, true },
        { commands::SHOW_ALL_VIEWS, true, true, true },
        { commands::SUMMARY_VIEW, true, false, true },
        { commands::BROWSER_BAR, true, false, false },
        { commands::BROWSER_BAR, true, false, true },
    };
    int step = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(step++);
        QAction* item = frame.action(c.command);
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isEnabled());
        item->trigger();
        settle();
        EXPECT_EQ(!tree.isHidden(), c.treeShown);
        EXPECT_EQ(!tabs.isHidden(), c.tabsShown);
        EXPECT_EQ(!browserBar->isHidden(), c.browserBarShown);
        frame.updateCommands();
        EXPECT_EQ(frame.action(commands::SCRIPT_TREE)->isChecked(), c.treeShown);
        EXPECT_EQ(frame.action(commands::SUMMARY_VIEW)->isChecked(), c.tabsShown);
        EXPECT_EQ(frame.action(commands::BROWSER_BAR)->isChecked(), c.browserBarShown);
    }
}
