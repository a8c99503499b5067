// The main window's commands that only a key or the tool bar reaches: Alt+D and Timing Report.
#include "ui/shell/FrameKeyCommands.h"

#include "ui/shell/CommandTable.h"

#include "tests/ui/support/WindowTestSupport.h"

#include <QTextBrowser>

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;
using namespace std::chrono_literals;

TEST(MainFrameKeyCommands, AltDPutsTheFocusInTheAddressBox)
{
    FrameEnvironment env;
    CMainFrame& frame = *env.frame;
    frame.show();
    frame.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &frame; }, 5s));
    QLineEdit& address = *frame.browserBar().getCombo().lineEdit();
    address.setText(QStringLiteral("http://127.0.0.1/typed"));
    frame.updateCommands();
    QTest::keySequence(&frame, QKeySequence(QStringLiteral("Alt+D")));
    EXPECT_TRUE(waitUntil([&] { return address.hasFocus(); }, 5s));
    EXPECT_EQ(address.selectedText(), QStringLiteral("http://127.0.0.1/typed"));
}

// The tool bar's button shows the report in the report window; with Shift held it is saved to
// the file the tester chooses.
TEST(MainFrameKeyCommands, TimingReportIsShownOrSavedWithShift)
{
    FrameEnvironment env;
    CMainFrame& frame = *env.frame;
    auto* keys = frame.findChild<FrameKeyCommands*>();
    ASSERT_NE(keys, nullptr);
    ASSERT_TRUE(frame.action(FrameKeyCommands::TIMING_REPORT)->isEnabled());

    keys->setShiftHeld([] { return false; });
    frame.action(FrameKeyCommands::TIMING_REPORT)->trigger();
    EXPECT_TRUE(env.messages->shown.empty()) << toUtf8(env.messages->shown.front());
    ASSERT_NE(frame.reportWindowView(), nullptr);
    EXPECT_TRUE(frame.reportWindowView()->source().fileName().startsWith(QStringLiteral("timing-")))
        << frame.reportWindowView()->source().toString().toStdString();

    keys->setShiftHeld([] { return true; });
    env.chosenFile = env.folder.file("timing.html").wstring();
    frame.action(FrameKeyCommands::TIMING_REPORT)->trigger();
    EXPECT_TRUE(env.messages->shown.empty());
    EXPECT_NE(readFileBytes(env.folder.file("timing.html")).find("<html"), std::string::npos);
}
