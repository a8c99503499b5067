// A page's window.print() in the embedded view opens the program's print dialog; with the
// preference "Dismiss Print Dialogs" on, the view's tick cancels it.
#include "app/shell/PreferenceTable.h"
#include "ui/browser/ViewPrinting.h"
#include "tests/support/FakeBrowser.h"
#include "tests/support/TestLabels.h"
#include "tests/ui/browser/ViewRecordingSession.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QPrintDialog>

#include <gtest/gtest.h>

namespace ostrel {
namespace {

using test::ViewSession;

bool isPagePrintDialog(const QObject* object)
{
    const auto* dialog = qobject_cast<const QPrintDialog*>(object);
    return dialog && dialog->windowTitle().toStdWString() == ViewPrinting::DIALOG_TITLE;
}

// The program's print dialog shown for the page, if any.
QPrintDialog* shownPrintDialog()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (isPagePrintDialog(window) && window->isVisible())
            return qobject_cast<QPrintDialog*>(window);
    return nullptr;
}

// The page's print dialog as it is shown: the view's tick may cancel it within the same round of
// events, before a look at the open windows would find it.
class PrintDialogWatch : public QObject {
public:
    PrintDialogWatch() { QApplication::instance()->installEventFilter(this); }
    ~PrintDialogWatch() override { QApplication::instance()->removeEventFilter(this); }
    PrintDialogWatch(const PrintDialogWatch&) = delete;
    PrintDialogWatch& operator=(const PrintDialogWatch&) = delete;

    QPointer<QPrintDialog> shown;
    bool seen = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && isPagePrintDialog(watched)) {
            shown = qobject_cast<QPrintDialog*>(watched);
            seen = true;
        }
        return false;
    }
};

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
        const PrintDialogWatch watch;
        s.view.executeScript(L"setTimeout(() => window.print(), 0)");
        ASSERT_TRUE(s.pumpUntil([&] { return watch.seen; }));
        const QPointer<QPrintDialog> dialog = watch.shown;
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
