#include "ui/shell/MainFrame.h"
#include "ui/shell/FramePages.h"
#include "ui/toolkit/CViewControlBar.h"

#include "app/shell/DocumentCommands.h"
#include "app/tree/HandlerFactory.h"
#include "app/tree/ItemHandler.h"
#include "base/Text.h"
#include "core/model/Summary.h"
#include "ui/shell/CommandTable.h"
#include "ui/browser/CBrowserView.h"

#include "tests/support/TestTiming.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/TestLabels.h"
#include "tests/ui/support/WindowTestSupport.h"

#include <QDockWidget>
#include <QElapsedTimer>
#include <QTextBrowser>
#include <QTimer>

#include <gtest/gtest.h>

#include <iostream>

using namespace ostrel;
using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

int played(COstrelDoc& document) { return document.getRoot().getSummary().getPlayed(); }

std::wstring httpbinHost() { return L"127.0.0.1:" + std::to_wstring(HttpFixtureServer::httpbin().port()); }

constexpr int THOUSAND = 1000;
// A short quiet time of the requests' own, so that many of them play in reasonable time.
constexpr std::int32_t QUIET_MS = 20;

} // namespace

TEST(MainFrame, WindowPlacementAndDockedViewsComeBackNextTime)
{
    FrameEnvironment env;
    // First start: no saved layout, both docked views shown.
    env.frame->restoreLayout();
    env.frame->show();
    auto* treeBar = env.frame->findChild<QDockWidget*>(CViewControlBar::objectNameFor(framePages::SCRIPT_TREE_BAR));
    auto* tabBar = env.frame->findChild<QDockWidget*>(CViewControlBar::objectNameFor(framePages::TAB_VIEW_BAR));
    EXPECT_FALSE(treeBar->isHidden());
    EXPECT_FALSE(tabBar->isHidden());

    env.frame->resize(910, 640);
    env.frame->move(33, 44);
    treeBar->hide();
    ASSERT_TRUE(waitUntil([&] { return env.frame->size() == QSize(910, 640); }, 5s));
    ASSERT_TRUE(env.frame->close());

    env.makeFrame();
    env.frame->restoreLayout();
    env.frame->show();
    EXPECT_EQ(env.frame->size(), QSize(910, 640));
    EXPECT_EQ(env.frame->pos(), QPoint(33, 44));
    EXPECT_TRUE(
        env.frame->findChild<QDockWidget*>(CViewControlBar::objectNameFor(framePages::SCRIPT_TREE_BAR))->isHidden());
    EXPECT_FALSE(
        env.frame->findChild<QDockWidget*>(CViewControlBar::objectNameFor(framePages::TAB_VIEW_BAR))->isHidden());
}

TEST(MainFrame, StatusTextIsCutPastFiftyCharacters)
{
    struct Case {
        bool playing;
        std::wstring step;
        bool recording;
        std::wstring expected;
    };
    const std::wstring name35(35, L'x');
    const std::wstring name36(36, L'x');
    const Case cases[] = {
        { true, name35, false, L"Playing Step '" + name35 + L"'" },
        { true, name36, false, L"Playing Step '" + name36.substr(0, 33) + L"..." },
        { false, L"", true, L"Recording" },
        { false, L"", false, L"Idle" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(CMainFrame::statusText(c.playing, c.playing ? &c.step : nullptr, c.recording), c.expected);
    }
    EXPECT_EQ(CMainFrame::statusText(true, nullptr, false), L"Playing");
}

// Requests that name no window play in the window's own view.
TEST(MainFrame, PlaysALoadedScriptInTheViewAndStops)
{
    FrameEnvironment env;
    const auto script = writeRequestScript(env.folder.file("three.ox"), httpbinHost(), L"/get", 3);
    ASSERT_TRUE(env.frame->openDocument(script.wstring()));
    CMainFrame& frame = *env.frame;
    frame.runCommand(commands::PLAY_ALL);
    ASSERT_TRUE(waitUntil([&] { return !frame.document().getEngine().isPlaying(); }, 30s));
    EXPECT_EQ(played(frame.document()), 3);
    EXPECT_EQ(frame.document().getRoot().getSummary().getSucceeded(), 3);
    EXPECT_EQ(toUtf8(frame.browserView().getCurrentLocation()), "http://" + toUtf8(httpbinHost()) + "/get");
    EXPECT_TRUE(env.messages->shown.empty());

    // Stop while playing: play ends at once, before the long script does.
    const auto longer = writeRequestScript(env.folder.file("long.ox"), httpbinHost(), L"/get", 400, QUIET_MS);
    ASSERT_TRUE(frame.openDocument(longer.wstring()));
    frame.runCommand(commands::PLAY_ALL);
    ASSERT_TRUE(waitUntil([&] { return played(frame.document()) >= 2; }, 30s));
    QElapsedTimer stopping;
    stopping.start();
    frame.runCommand(commands::STOP);
    ASSERT_TRUE(waitUntil([&] { return !frame.document().getEngine().isPlaying(); }, 10s));
    std::cout << "[ figure ] stop during a play of requests in the view: " << stopping.elapsed() << " ms" << std::endl;
    EXPECT_LT(stopping.elapsed(), 1000 * TIME_SCALE);
    const int stoppedAt = played(frame.document());
    EXPECT_LT(stoppedAt, 400);
    // Nothing plays on after the stop.
    EXPECT_TRUE(staysFor(1s, [&] { return played(frame.document()) <= stoppedAt; }));
    // Play goes on from where it stopped, and rewinding starts the step again.
    frame.runCommand(commands::REWIND);
    frame.runCommand(commands::PLAY_ALL);
    ASSERT_TRUE(waitUntil([&] { return played(frame.document()) > stoppedAt; }, 30s));
    frame.runCommand(commands::STOP);
    ASSERT_TRUE(waitUntil([&] { return !frame.document().getEngine().isPlaying(); }, 10s));
}

OSTREL_TEST_LABEL(MainFrame.WindowStaysResponsiveWhilePlayingAThousandItems, browser);

// Play of many requests must leave the interface thread free: the longest gap between two
// events of a 1 ms timer is the longest stall a user would feel. Requests in the view complete on
// the first of its 300 ms ticks after their page has been quiet for the item's short quiet time,
// so about three play per second there; a thousand XMLHttpRequest items go out raw, each on a
// worker, and finish on the frame's own ticks. It runs with the browser tests, in the optimised
// build: a stall under the sanitizers' instrumentation on a starved machine tells nothing of the
// program a tester runs.
TEST(MainFrame, WindowStaysResponsiveWhilePlayingAThousandItems)
{
    struct Case {
        const char* label;
        int count;
        std::int32_t mode;
    };
    const Case cases[] = {
        { "requests in the view", 40, Request::MODE_WINDOW },
        { "XMLHttpRequests, raw", THOUSAND, Request::MODE_XHR },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FrameEnvironment env;
        const auto script
            = writeRequestScript(env.folder.file("many.ox"), httpbinHost(), L"/get", c.count, QUIET_MS, c.mode);
        ASSERT_TRUE(env.frame->openDocument(script.wstring()));
        env.frame->show();
        QElapsedTimer sinceLast;
        qint64 longest = 0;
        QTimer probe;
        probe.setInterval(1);
        QObject::connect(&probe, &QTimer::timeout, [&] { longest = std::max(longest, sinceLast.restart()); });
        QElapsedTimer total;
        total.start();
        env.frame->runCommand(commands::PLAY_ALL);
        sinceLast.start();
        probe.start();
        ASSERT_TRUE(waitUntil([&] { return !env.frame->document().getEngine().isPlaying(); }, 300s));
        probe.stop();
        EXPECT_EQ(played(env.frame->document()), c.count);
        EXPECT_EQ(env.frame->document().getRoot().getSummary().getSucceeded(), c.count);
        std::cout << "[ figure ] play of " << c.count << " " << c.label << ": " << total.elapsed()
                  << " ms, longest event-loop stall " << longest << " ms" << std::endl;
        EXPECT_LT(longest, 500 * test::TIME_SCALE);
    }
}

TEST(MainFrame, ReportsAndExportsWriteTheirFiles)
{
    FrameEnvironment env;
    const auto script = writeRequestScript(env.folder.file("report.ox"), L"shop.test", L"/cart", 2);
    ASSERT_TRUE(env.frame->openDocument(script.wstring()));
    struct Case {
        int command;
        const char* file;
        std::string expected;
    };
    const Case cases[] = {
        { commands::SAVE_XML, "out.xml", "shop.test" },
        { commands::EXPORT_JMETER, "out.jmx", "jmeterTestPlan" },
        { commands::SAVE_HTML_REPORT, "out.html", "<html" },
        { commands::SAVE_SUMMARY_REPORT, "summary.html", "<html" },
        { commands::EXPORT_RESPONSE_TIMES, "times.csv", "Time" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        env.chosenFile = env.folder.file(c.file).wstring();
        env.frame->runCommand(c.command);
        ASSERT_TRUE(std::filesystem::exists(env.folder.file(c.file)));
        EXPECT_NE(readFileBytes(env.folder.file(c.file)).find(c.expected), std::string::npos)
            << readFileBytes(env.folder.file(c.file)).substr(0, 300);
    }
    EXPECT_TRUE(env.messages->shown.empty());

    env.frame->runCommand(commands::DETAIL_REPORT);
    ASSERT_NE(env.frame->reportWindowView(), nullptr);
    EXPECT_TRUE(env.frame->reportWindowView()->toPlainText().contains(QStringLiteral("shop.test")));

    // A failed export is shown, not only logged.
    env.chosenFile = env.folder.file("missing-folder/out.xml").wstring();
    env.frame->runCommand(commands::SAVE_XML);
    ASSERT_EQ(env.messages->shown.size(), 1U);
}

TEST(MainFrame, NewStepIsUndoneAndRedone)
{
    FrameEnvironment env;
    COstrelDoc& document = env.frame->document();
    const size_t children = document.getRoot().getSubItems().size();
    Step* step = env.frame->documentCommands().onNewStep();
    ASSERT_NE(step, nullptr);
    const long id = step->getId();
    ASSERT_NE(document.getRoot().find(id), nullptr);
    env.frame->runCommand(commands::EDIT_UNDO);
    EXPECT_EQ(document.getRoot().find(id), nullptr);
    EXPECT_EQ(document.getRoot().getSubItems().size(), children);
    env.frame->runCommand(commands::EDIT_REDO);
    EXPECT_NE(document.getRoot().find(id), nullptr);
    // A new action makes what was undone unreachable.
    env.frame->runCommand(commands::EDIT_UNDO);
    env.frame->documentCommands().onNewStep();
    EXPECT_FALSE(env.frame->documentCommands().canRedo());
}

TEST(MainFrame, ProblemAnnotationsSwitchTheTreesOverlaysAndStaySwitched)
{
    FrameEnvironment env;
    const auto failedStep = [&env]() -> Step& {
        COstrelDoc& document = env.frame->document();
        auto& step = static_cast<Step&>(*document.getRoot().addItem(std::make_unique<Step>(&document, L"Failing")));
        step.getSummary().asserted(step.getId(), L"expected text missing");
        document.updateViews(0, nullptr);
        return step;
    };
    // The overlay the tree shows on the item's node once the tree caught up; -1 without a node.
    const auto overlayOf = [&env](const ScriptItem& item) {
        HandlerFactory* factory = env.frame->document().getHandlerFactory();
        ItemHandler* handler = factory ? factory->getHandler(item.getId()) : nullptr;
        const TreeNode node = handler ? handler->getTreeItem() : nullptr;
        return node && factory->getTreeCtrl() ? factory->getTreeCtrl()->getOverlay(node) : -1;
    };
    const auto settingOn
        = [&env] { return env.settings->getInt(settings::SECTION_SETTINGS, L"Script Tree Annotations", 1); };
    const Step* step = &failedStep();
    ASSERT_TRUE(waitUntil([&] { return overlayOf(*step) == ItemHandler::OVERLAY_FAILED; }, 5s * TIME_SCALE));

    env.frame->runCommand(commands::PROBLEM_ANNOTATIONS);
    EXPECT_EQ(settingOn(), 0);
    EXPECT_TRUE(waitUntil([&] { return overlayOf(*step) == ItemHandler::OVERLAY_NONE; }, 5s * TIME_SCALE));

    // The next start of the program keeps them off.
    env.makeFrame();
    step = &failedStep();
    ASSERT_TRUE(waitUntil([&] { return overlayOf(*step) >= 0; }, 5s * TIME_SCALE));
    EXPECT_EQ(overlayOf(*step), ItemHandler::OVERLAY_NONE);

    env.frame->runCommand(commands::PROBLEM_ANNOTATIONS);
    EXPECT_EQ(settingOn(), 1);
    EXPECT_TRUE(waitUntil([&] { return overlayOf(*step) == ItemHandler::OVERLAY_FAILED; }, 5s * TIME_SCALE));
}
