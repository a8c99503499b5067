// A script host item whose script does not return, played in the real main window: the window
// goes on answering while the script runs, and Stop (its key) ends the script at once with a
// playback warning; the next play runs the same engine normally.
#include "ui/shell/MainFrame.h"

#include "app/items/scripthost/ScriptSite.h"
#include "app/items/scripthost/WSHItem.h"
#include "app/shell/DocumentFile.h"
#include "app/shell/OstrelDoc.h"
#include "base/Text.h"
#include "core/engine/Step.h"
#include "core/model/Variable.h"
#include "ui/shell/CommandTable.h"

#include "tests/support/PlayHarness.h"
#include "tests/support/TestTiming.h"
#include "tests/ui/support/WindowTestSupport.h"

#include <QElapsedTimer>
#include <QKeySequence>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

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
