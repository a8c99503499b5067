// The "Playing" preference page of the real main window takes effect when it is applied: the
// browser views stop taking content from their cache as soon as "Force resynchronization of
// browser content" is applied, not at the next start, and View > Sychronize Content does the same.
#include "ui/shell/MainFrame.h"

#include "app/shell/PreferenceTable.h"
#include "ui/browser/CBrowserView.h"
#include "ui/shell/CommandTable.h"
#include "ui/shell/ViewContentControl.h"
#include "ui/toolkit/CBasePropertyPage.h"
#include "ui/toolkit/CResizablePropertySheet.h"

#include "tests/ui/support/WindowTestSupport.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;

namespace {

QWebEngineProfile& viewProfile(CMainFrame& frame) { return *frame.browserView().webView()->page()->profile(); }

} // namespace

TEST(MainFramePlayingPage, ResynchronizationAppliesToTheViewsAtOnce)
{
    FrameEnvironment env;
    CMainFrame& frame = *env.frame;
    QWebEngineProfile& profile = viewProfile(frame);
    const QWebEngineProfile::HttpCacheType own = profile.httpCacheType();
    ASSERT_NE(own, QWebEngineProfile::NoCache);
    ASSERT_FALSE(ViewContentControl::isForcingResynchronization(profile));

    // Checked and applied: in force while the sheet is still open. Unchecked and OK: the cache
    // is back.
    bool whileOpen = false;
    whenModalShown([&](QWidget& shown) {
        auto& sheet = static_cast<CResizablePropertySheet&>(shown);
        EXPECT_EQ(sheet.getActivePage()->getCaption(), QStringLiteral("Playing"));
        auto* force
            = sheet.findChild<QCheckBox*>(QString::fromStdWString(std::wstring(prefs::FORCE_RESYNCHRONIZATION)));
        ASSERT_NE(force, nullptr);
        force->setChecked(true);
        sheet.getApplyButton()->click();
        whileOpen = ViewContentControl::isForcingResynchronization(profile);
        force->setChecked(false);
        sheet.accept();
    });
    frame.showPreferences(L"Playing");
    EXPECT_TRUE(whileOpen);
    EXPECT_FALSE(ViewContentControl::isForcingResynchronization(profile));
    EXPECT_EQ(profile.httpCacheType(), own);

    // The View menu's toggle of the same preference.
    frame.runCommand(commands::SYNCHRONIZE_CONTENT);
    EXPECT_TRUE(ViewContentControl::isForcingResynchronization(profile));
    EXPECT_TRUE(frame.action(commands::SYNCHRONIZE_CONTENT)->isChecked());
    frame.runCommand(commands::SYNCHRONIZE_CONTENT);
    EXPECT_EQ(profile.httpCacheType(), own);

    // A window made while the preference is on starts with it in force.
    frame.runCommand(commands::SYNCHRONIZE_CONTENT);
    env.makeFrame();
    EXPECT_TRUE(ViewContentControl::isForcingResynchronization(viewProfile(*env.frame)));
    env.frame->runCommand(commands::SYNCHRONIZE_CONTENT);
    EXPECT_EQ(viewProfile(*env.frame).httpCacheType(), own);
}
