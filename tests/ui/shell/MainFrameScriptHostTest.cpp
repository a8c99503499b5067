// A script host item whose script does not return, played in the real main window: the window
// goes on answering while the script runs, and Stop (its key) ends the script at once with a
// playback warning; the next play runs the same engine normally.
#include "ui/shell/MainFrame.h"

#include "app/items/scripthost/ScriptSite.h"
#include "app/items/scripthost/WSHItem.h"
#include "app/shell/DocumentFile.h"
#include "app/shell/OstrelDoc.h"
#include "base/Text.h"
#include "core/browser/Response.h"
#include "core/engine/Step.h"
#include "core/model/Variable.h"
#include "ui/automation/OstrelAutomation.h"
#include "ui/shell/CommandTable.h"

#include "tests/support/PlayHarness.h"
#include "tests/support/ScriptHostScript.h"
#include "tests/support/TestLabels.h"
#include "tests/support/TestTiming.h"
#include "tests/ui/support/OnPrivateX.h"
#include "tests/ui/support/WindowTestSupport.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QKeySequence>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>

using namespace ostrel;
using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

// One step with one script host item: its first execute() never returns (only Stop can end it,
// its time-out is ten minutes away); a later one sets the variable "after" and is done.
std::filesystem::path writeOnceLoopingScript(const std::filesystem::path& file)
{
    COstrelDoc document;
    auto& step = *document.getScript()->addItem(std::make_unique<Step>(&document, L"looping"));
    auto& host = static_cast<WSHItem&>(*step.addItem(std::make_unique<WSHItem>(&document, L"Looper")));
    host.setScriptText(L"var looped = false;\n"
                       L"function execute() {\n"
                       L"  if (!looped) {\n"
                       L"    looped = true;\n"
                       L"    for (;;) {}\n"
                       L"  }\n"
                       L"  ostrel.setVariable('after', 'ran-' + (40 + 2));\n"
                       L"  return true;\n"
                       L"}\n");
    host.setTimeoutEnabled(true);
    host.setTimeoutSeconds(600);
    document.defineVariable(L"after", L"not-yet");
    if (!document.file().onSaveDocument(file.wstring()))
        throw std::runtime_error("the test script could not be written");
    return file;
}

} // namespace

// Labelled e2e so that the release step, which runs the optimised window the program delivers,
// holds the window to its bounds too; it starts no program.
OSTREL_TEST_LABEL(MainFrameScriptHost, e2e);

TEST(MainFrameScriptHost, WindowAnswersWhileAScriptLoopsAndStopEndsIt)
{
    FrameEnvironment env;
    CMainFrame& frame = *env.frame;
    frame.resize(1200, 800);
    frame.show();
    frame.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &frame; }, 5s));
    ASSERT_TRUE(frame.openDocument(writeOnceLoopingScript(env.folder.file("looping.ox")).wstring()));
    COstrelDoc& document = frame.document();
    ScriptSiteHost* sites = ScriptSiteHost::hostOf(&document);
    ASSERT_NE(sites, nullptr);

    // While the script runs, the test can only act from the window's own events: a probe timer
    // counts how often the window's event loop turns, and a driver presses Stop's key once the
    // script has run for half a second.
    int probes = 0;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] { ++probes; });
    probe.start(20);
    enum class Phase { Waiting, Running, Stopping, Done } phase = Phase::Waiting;
    int probesAtStart = 0;
    int probesWhileRunning = -1;
    qint64 stopMs = -1;
    QElapsedTimer clock;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        switch (phase) {
        case Phase::Waiting:
            if (sites->isInCall()) {
                probesAtStart = probes;
                clock.start();
                phase = Phase::Running;
            }
            break;
        case Phase::Running:
            if (clock.elapsed() >= 500) {
                probesWhileRunning = probes - probesAtStart;
                clock.restart();
                phase = Phase::Stopping;
                QTest::keySequence(&frame, QKeySequence(QStringLiteral("Ctrl+Alt+Space")));
            }
            break;
        case Phase::Stopping:
            if (!document.getEngine().isPlaying()) {
                stopMs = clock.elapsed();
                phase = Phase::Done;
            }
            break;
        case Phase::Done:
            break;
        }
    });
    driver.start(10);

    frame.runCommand(commands::PLAY_ALL);
    ASSERT_TRUE(waitUntil([&] { return phase == Phase::Done; }, 30s)) << "phase " << static_cast<int>(phase);
    std::cout << "[ figure ] Stop ended a looping hosted script after " << stopMs << " ms" << std::endl;
    // A 20 ms timer turned about 25 times in those 500 ms; a window frozen by the script, never.
    EXPECT_GE(probesWhileRunning, 10);
    EXPECT_LT(stopMs, 1000 * TIME_SCALE);
    EXPECT_FALSE(sites->isInCall());

    Step& step = *itemsOf<Step>(*document.getScript()).front();
    WSHItem& looper = *itemsOf<WSHItem>(step).front();
    const std::vector<std::wstring> warnings = playWarnings(looper);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(L"Tool Looper (id="), std::wstring::npos) << toUtf8(warnings[0]);
    EXPECT_NE(warnings[0].find(L"Script stopped"), std::wstring::npos) << toUtf8(warnings[0]);
    ASSERT_EQ(document.getVariable(L"after")->getValue(), L"not-yet");

    // The next play runs the item's script in the same engine, and its call back into the
    // document lands.
    frame.runCommand(commands::REWIND);
    frame.runCommand(commands::PLAY_ALL);
    ASSERT_TRUE(waitUntil([&] { return !document.getEngine().isPlaying(); }, 30s));
    EXPECT_EQ(toUtf8(document.getVariable(L"after")->getValue()), "ran-42");
    // No warning beyond the stop's (which a rewind may keep).
    for (const std::wstring& warning : playWarnings(looper))
        EXPECT_EQ(toUtf8(warning), toUtf8(warnings[0]));
}

namespace {

// One step holding one script host item with that source and time-out (none for 0).
std::filesystem::path writeHostedScript(
    const std::filesystem::path& file, const std::wstring& source, int timeoutSeconds)
{
    COstrelDoc document;
    auto& step = *document.getScript()->addItem(std::make_unique<Step>(&document, L"hosted"));
    auto& host = static_cast<WSHItem&>(*step.addItem(std::make_unique<WSHItem>(&document, L"Looper")));
    host.setScriptText(source);
    host.setTimeoutEnabled(timeoutSeconds > 0);
    host.setTimeoutSeconds(timeoutSeconds);
    document.defineVariable(L"n", L"");
    document.defineVariable(L"seen", L"not-yet");
    if (!document.file().onSaveDocument(file.wstring()))
        throw std::runtime_error("the test script could not be written");
    return file;
}

constexpr const char* ON_X = "OSTREL_SCRIPT_HOST_ON_X";

// Every shape of a script that never ends, in the window: its events keep flowing (no gap of
// 100 ms between the turns of its loop), and the item's time-out or Stop's key ends the script
// within a second, with one playback warning of the item and no error box.
void playLoopingScripts()
{
    FrameEnvironment env;
    CMainFrame& frame = *env.frame;
    const OstrelAutomation automation(frame);
    frame.resize(1200, 800);
    frame.show();
    frame.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &frame; }, 5s));
    const std::wstring calls = L"ostrel.getVariable('n'); setVariable('n', 'x'); ostrel.isPlaying();";
    for (const LoopingSource& shape : LOOPING_SOURCES) {
        for (const bool timeout : { true, false }) {
            SCOPED_TRACE(std::string(shape.name) + (timeout ? ", item's time-out of 2 s" : ", Stop"));
            env.messages->shown.clear();
            ASSERT_TRUE(frame.openDocument(
                writeHostedScript(env.folder.file("looping.ox"), withCalls(shape.source, calls), timeout ? 2 : 0)
                    .wstring()));
            COstrelDoc& document = frame.document();
            ScriptSiteHost* sites = ScriptSiteHost::hostOf(&document);
            ASSERT_NE(sites, nullptr);
            qint64 longestGap = 0;
            QElapsedTimer sinceProbe;
            QTimer probe;
            QObject::connect(&probe, &QTimer::timeout, [&] {
                if (sites->isInCall() && sinceProbe.isValid())
                    longestGap = std::max(longestGap, sinceProbe.elapsed());
                sinceProbe.restart();
            });
            probe.start(10);
            QElapsedTimer running;
            qint64 endedMs = -1;
            bool stopPressed = false;
            QTimer driver;
            QObject::connect(&driver, &QTimer::timeout, [&] {
                if (!running.isValid()) {
                    if (sites->isInCall())
                        running.start();
                    return;
                }
                if (!timeout && !stopPressed && running.elapsed() >= 500) {
                    stopPressed = true;
                    running.restart();
                    QTest::keySequence(&frame, QKeySequence(QStringLiteral("Ctrl+Alt+Space")));
                }
                if (endedMs < 0 && !sites->isInCall())
                    endedMs = running.elapsed();
            });
            driver.start(5);
            frame.runCommand(commands::PLAY_ALL);
            ASSERT_TRUE(waitUntil([&] { return endedMs >= 0; }, 30s));
            ASSERT_TRUE(waitUntil([&] { return !document.getEngine().isPlaying(); }, 10s));
            probe.stop();
            driver.stop();
            std::cout << "[ figure ] " << shape.name << (timeout ? " (time-out)" : " (Stop)") << ": ended after "
                      << endedMs << " ms, longest gap between the window's turns " << longestGap << " ms" << std::endl;
            EXPECT_LT(endedMs, scaled(timeout ? 3000ms : 1000ms).count());
            // The window turns every 100 ms where it is delivered (the release step runs this suite
            // too; 10 to 60 ms measured), held to 150 ms for a busy machine's scheduling; under the
            // sanitizers, whose window code runs unoptimised, within a second. A window held by the
            // script stood for seconds.
            EXPECT_LT(longestGap, scaled(TIME_SCALE == 1 ? 150ms : 333ms).count());
            EXPECT_TRUE(env.messages->shown.empty()) << toUtf8(env.messages->shown.front());
            WSHItem& looper = *itemsOf<WSHItem>(*itemsOf<Step>(*document.getScript()).front()).front();
            const std::vector<std::wstring> warnings = playWarnings(looper);
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_NE(warnings[0].find(L"Tool Looper (id="), std::wstring::npos) << toUtf8(warnings[0]);
            EXPECT_EQ(warnings[0].find(L"Internal error"), std::wstring::npos) << toUtf8(warnings[0]);
        }
    }
}

} // namespace

TEST(MainFrameScriptHost, EveryLoopingScriptEndsAtItsTimeoutAndAtStopWhileTheWindowAnswers)
{
    if (isRunOnPrivateX(ON_X)) {
        playLoopingScripts();
        return;
    }
    playLoopingScripts();
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        runThisTestOnPrivateX(ON_X, 400s);
}

// The item's script sees the window's whole automation object as "ostrel" (its members global
// too), and its "sleep" waits without holding the window.
TEST(MainFrameScriptHost, TheScriptSeesTheWholeAutomationObject)
{
    FrameEnvironment env;
    CMainFrame& frame = *env.frame;
    const OstrelAutomation automation(frame);
    ASSERT_TRUE(frame.openDocument(writeHostedScript(env.folder.file("automation.ox"),
        L"function execute() {\n"
        L"  ostrel.sleep(50);\n"
        L"  setVariable('seen', [ostrel.eval('n=${n}'), ostrel.isPlaying(), getProcessId() > 0,\n"
        L"    ostrel.getVariableNames().indexOf('seen') >= 0, typeof ostrel.save, typeof summary].join(','));\n"
        L"  return true;\n"
        L"}\n",
        0)
                                       .wstring()));
    COstrelDoc& document = frame.document();
    document.setVariableValue(L"n", L"7");
    frame.runCommand(commands::PLAY_ALL);
    ASSERT_TRUE(waitUntil([&] { return !document.getEngine().isPlaying(); }, 30s));
    EXPECT_EQ(toUtf8(document.getVariable(L"seen")->getValue()), "n=7,true,true,true,function,function");
    EXPECT_TRUE(env.messages->shown.empty());
}

// A script's error is a playback warning of its item, and in the window a message box too; a
// silent play (an unattended run's) keeps the warning only.
TEST(MainFrameScriptHost, AScriptErrorShowsAMessageBoxUnlessPlayIsSilent)
{
    FrameEnvironment env;
    CMainFrame& frame = *env.frame;
    for (const bool silent : { false, true }) {
        SCOPED_TRACE(silent ? "silent" : "shown");
        env.messages->shown.clear();
        ASSERT_TRUE(frame.openDocument(writeHostedScript(
            env.folder.file("throwing.ox"), L"function execute() {\n  throw new Error('broken on purpose');\n}\n", 0)
                                           .wstring()));
        COstrelDoc& document = frame.document();
        document.getEngine().setSilent(silent);
        frame.runCommand(commands::PLAY_ALL);
        ASSERT_TRUE(waitUntil([&] { return !document.getEngine().isPlaying(); }, 30s));
        document.getEngine().setSilent(false);
        WSHItem& item = *itemsOf<WSHItem>(*itemsOf<Step>(*document.getScript()).front()).front();
        const std::vector<std::wstring> warnings = playWarnings(item);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find(L"broken on purpose (line 2)"), std::wstring::npos) << toUtf8(warnings[0]);
        if (silent) {
            EXPECT_TRUE(env.messages->shown.empty());
        } else {
            ASSERT_EQ(env.messages->shown.size(), 1u);
            EXPECT_NE(env.messages->shown[0].find(L"Looper"), std::wstring::npos);
            EXPECT_NE(env.messages->shown[0].find(L"broken on purpose (line 2)"), std::wstring::npos)
                << toUtf8(env.messages->shown[0]);
        }
    }
}

namespace {

// The item's script reaches the rest of the automation object in the shown window: its properties
// as properties of "ostrel" (read, and set where the object's are), and the script's items as
// objects whose calls (get, set, find, at, length, parent, next, getResponse's answer) go to the
// tree as it is at each call.
void reachItemsAndProperties()
{
    FrameEnvironment env;
    CMainFrame& frame = *env.frame;
    const OstrelAutomation automation(frame);
    frame.resize(1200, 800);
    frame.show();
    frame.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &frame; }, 5s));
    const std::filesystem::path file = env.folder.file("items.ox");
    {
        COstrelDoc written;
        auto& step = *written.getScript()->addItem(std::make_unique<Step>(&written, L"hosted"));
        auto& host = static_cast<WSHItem&>(*step.addItem(std::make_unique<WSHItem>(&written, L"Looper")));
        host.setScriptText(
            L"function execute() {\n"
            L"  var root = ostrel.script, step = root.at(0), host = step.at(0);\n"
            L"  var response = ostrel.getResponse(step.id);\n"
            L"  var seen = [root.length, step.length, step.get('name'), host.parent.id === step.id,\n"
            L"    host.parent.parent.id === root.id, root.find(host.id).get('itemType'),\n"
            L"    response.get('itemType'), response.parent.id === step.id, host.next.id === response.id,\n"
            L"    root.find(999999) === null, ostrel.getResponse(host.id) === null, root.at(7) === null,\n"
            L"    ostrel.current === host.id, ostrel.version, ostrel.Visible, ostrel.plugin === null];\n"
            L"  step.set('name', 'renamed by its script');\n"
            L"  ostrel.version = 'changed';\n"
            L"  ostrel.AutoCompleteSaveForm(step);\n"
            L"  ostrel.Visible = false;\n"
            L"  seen.push(step.get('name'), ostrel.version, ostrel.Visible);\n"
            L"  setVariable('seen', seen.join(','));\n"
            L"  return true;\n"
            L"}\n");
        step.addItem(std::make_unique<Response>(&written, std::string("<p>recorded</p>"), 50));
        written.defineVariable(L"seen", L"not-yet");
        ASSERT_TRUE(written.file().onSaveDocument(file.wstring()));
    }
    ASSERT_TRUE(frame.openDocument(file.wstring()));
    COstrelDoc& document = frame.document();
    frame.runCommand(commands::PLAY_ALL);
    ASSERT_TRUE(waitUntil([&] { return !document.getEngine().isPlaying(); }, 30s));
    EXPECT_EQ(toUtf8(document.getVariable(L"seen")->getValue()),
        "1,2,hosted,true,true,WSHItem,Response,true,true,true,true,true,true," + std::to_string(FORMAT_VERSION_CODE)
            + ",true,true,renamed by its script," + std::to_string(FORMAT_VERSION_CODE) + ",false");
    EXPECT_EQ(toUtf8(itemsOf<Step>(*document.getScript()).front()->getProperty(L"name")), "renamed by its script");
    EXPECT_TRUE(waitUntil([&] { return !frame.isVisible(); }, 5s));
    EXPECT_TRUE(env.messages->shown.empty()) << toUtf8(env.messages->shown.front());
    frame.show();
}

} // namespace

TEST(MainFrameScriptHost, TheScriptReachesItemsAndPropertiesOfTheAutomationObject)
{
    reachItemsAndProperties();
    if (!isRunOnPrivateX(ON_X) && QGuiApplication::platformName() != QStringLiteral("xcb"))
        runThisTestOnPrivateX(ON_X, 400s);
}
