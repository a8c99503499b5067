// A page's window.print() in the embedded view opens the program's print dialog; with the
// preference "Dismiss Print Dialogs" on, the view's tick cancels it.
#include "app/shell/PreferenceTable.h"
#include "ui/browser/ViewPrinting.h"
#include "tests/support/FakeBrowser.h"
#include "tests/support/TestLabels.h"
#include "tests/ui/browser/ViewRecordingSession.h"

#include <QApplication>
#include <QPointer>
#include <QPrintDialog>

#include <gtest/gtest.h>

namespace ostrel {
namespace {

using test::ViewSession;

// The program's print dialog shown for the page, if any.
QPrintDialog* shownPrintDialog()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QPrintDialog*>(window);
            dialog && dialog->isVisible() && dialog->windowTitle().toStdWString() == ViewPrinting::DIALOG_TITLE)
            return dialog;
    return nullptr;
}

OSTREL_TEST_LABEL(ViewPrintingPage, browser);

TEST(ViewPrintingPage, ThePagesPrintDialogIsCancelledOnlyWhenThePreferenceSaysSo)
{
    for (const bool dismiss : { true, false }) {
        SCOPED_TRACE(dismiss ? "dismissed" : "left to the tester");
        test::FakePreferences preferences;
        preferences.ints[std::wstring(prefs::DISMISS_PRINT_DIALOGS)] = dismiss ? 1 : 0;
        ViewSession s(false, &preferences);
        s.open(fromUtf8(test::fixturePage("welcome.html")));
        s.doc.getEngine().getCurrentState().stop();
        s.view.executeScript(L"setTimeout(() => window.print(), 0)");
        QPointer<QPrintDialog> dialog;
        ASSERT_TRUE(s.pumpUntil([&] { return (dialog = shownPrintDialog()) != nullptr; }));
        if (dismiss) {
            ASSERT_TRUE(s.pumpUntil([&] { return !dialog || !dialog->isVisible(); }));
            EXPECT_EQ(shownPrintDialog(), nullptr);
        } else {
            // Several ticks of the view later it still waits for the tester.
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1200);
            ASSERT_TRUE(s.pumpUntil([&] { return std::chrono::steady_clock::now() >= until; }));
            ASSERT_TRUE(dialog);
            EXPECT_TRUE(dialog->isVisible());
            dialog->reject();
        }
    }
}

} // namespace
} // namespace ostrel
