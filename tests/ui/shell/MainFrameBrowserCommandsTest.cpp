// The main window's commands around its view: View > Cookies lists what the browser holds,
// Capture Form (its tool bar button, or Ctrl+Alt+F in the view) makes a form populator of the
// form of the focused field, Browser Bar shows and hides the address bar, and Reload Templates
// binds the tests to their templates' current content.
#include "ui/browser/BrowserBarDlg.h"
#include "ui/browser/CBrowserView.h"
#include "ui/browser/ViewKeys.h"
#include "ui/shell/BrowserCookiesDlg.h"
#include "ui/shell/CommandTable.h"
#include "ui/shell/MainFrame.h"
#include "ui/toolkit/CDlgItemResizer.h"
#include "ui/toolkit/CUrlCombo.h"

#include "app/shell/FormCaptureCommand.h"
#include "app/shell/DocumentFile.h"
#include "app/shell/OstrelDoc.h"
#include "base/GenericException.h"
#include "base/Text.h"
#include "core/browser/FormPopulator.h"
#include "core/browser/FormValue.h"
#include "core/engine/EngineStates.h"
#include "core/engine/Step.h"
#include "core/engine/TestItem.h"

#include "tests/support/HttpFixtureServer.h"
#include "tests/support/TestLabels.h"
#include "tests/ui/support/WindowTestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QPrinter>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

// "name[index]=value" of each value of the populator, joined by ",".
std::wstring describe(FormPopulator& populator)
{
    std::wstring text;
    for (FormValue* value : populator.getFormValues()) {
        if (!text.empty())
            text += L",";
        // The index tells fields of the same name apart, as in "qty[0]=3" and "qty[1]=4". The
        // values keep the populator's order, so comparing this text checks the order too.
        text += value->getName() + L"[" + std::to_wstring(value->getIndex()) + L"]=" + value->getValue();
    }
    return text;
}

} // namespace

OSTREL_TEST_LABEL(MainFrameBrowserCommands, browser);

TEST(MainFrameBrowserCommands, CookiesListsTheCookiesTheBrowserHolds)
{
    FrameEnvironment env;
    env.frame->show();
    CBrowserView& view = env.frame->browserView();
    ASSERT_NE(env.frame->action(commands::COOKIES), nullptr);
    env.frame->updateCommands();
    EXPECT_TRUE(env.frame->action(commands::COOKIES)->isEnabled());
    HttpFixtureServer& site = HttpFixtureServer::httpbin();
    browseTo(*env.frame, site.url("/cookies/set?flavour=ginger&shape=round"));
    // The dialog must not open before the cookies have arrived; the page showing a cookie's value
    // is the sign that they have.
    ASSERT_TRUE(waitUntil([&] { return pageShows(view, L"ginger"); }, PAGE_DEADLINE));

    QStringList headers;
    std::vector<QStringList> rows;
    QString title;
    // Set up before the command is triggered, because the trigger returns only once the dialog is
    // closed. Texts are copied out here, as the dialog's widgets cannot be relied on afterwards.
    whenModalShown([&](QWidget& modal) {
        title = modal.windowTitle();
        auto* list = modal.findChild<QTreeWidget*>(idcName(BrowserCookiesDlg::LIST_ID));
        // Without the list the rows stay empty and the count check below fails, but the dialog is
        // still closed, so the test does not hang.
        if (list) {
            for (int column = 0; column < list->columnCount(); ++column)
                headers.append(list->headerItem()->text(column));
            for (int row = 0; row < list->topLevelItemCount(); ++row) {
                QTreeWidgetItem& item = *list->topLevelItem(row);
                rows.push_back({ item.text(0), item.text(1), item.text(2) });
            }
        }
        static_cast<QDialog&>(modal).accept();
    });
    env.frame->action(commands::COOKIES)->trigger();
    EXPECT_EQ(title, QStringLiteral("Browser Cookies"));
    EXPECT_EQ(headers, (QStringList { QStringLiteral("Name"), QStringLiteral("Host"), QStringLiteral("Value") }));
    ASSERT_EQ(rows.size(), 2u);
    // Sorted by name first, so the test does not depend on the order in which the browser lists
    // its cookies.
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(
        rows[0], (QStringList { QStringLiteral("flavour"), QStringLiteral("127.0.0.1"), QStringLiteral("ginger") }));
    EXPECT_EQ(rows[1], (QStringList { QStringLiteral("shape"), QStringLiteral("127.0.0.1"), QStringLiteral("round") }));
}

TEST(MainFrameBrowserCommands, CaptureFormMakesAPopulatorOfTheFocusedFieldsForm)
{
    TempDir root;
    // The page holds what makes a form hard to identify: two forms named "order", a field name
    // used twice in one form, and fields outside any form. The hidden "t" of the first "order"
    // form is not among the values expected below, while the hidden "secret" outside the forms is.
    writeFileBytes(root.file("forms.html"),
        "<html><body><p>Forms</p>\n"
        "<form name=\"search\"><input name=\"q\" value=\"shoes\"></form>\n"
        "<form name=\"order\"><input name=\"qty\" value=\"3\"><input type=\"hidden\" name=\"t\" value=\"x\">"
        "<select name=\"size\"><option>M</option><option selected>L</option></select>"
        "<input name=\"qty\" value=\"4\"></form>\n"
        "<form name=\"order\"><input name=\"note\" value=\"dup\"></form>\n"
        "<input name=\"loose\" value=\"free\"><input type=\"hidden\" name=\"secret\" value=\"s\">\n"
        "</body></html>\n");
    HttpFixtureServer site(HttpFixtureServer::Kind::StaticFiles, root.path());
    FrameEnvironment env;
    env.frame->show();
    COstrelDoc& document = env.frame->document();
    CBrowserView& view = env.frame->browserView();
    // The step that receives the captured forms comes from browsing while the engine records, so
    // recording is checked before the page is opened.
    ASSERT_TRUE(document.getEngine().isRecording());
    ASSERT_NE(env.frame->action(commands::CAPTURE_FORM), nullptr);
    env.frame->updateCommands();
    EXPECT_TRUE(env.frame->action(commands::CAPTURE_FORM)->isEnabled());
    browseTo(*env.frame, site.url("/forms.html"));
    ASSERT_TRUE(
        waitUntil([&] { return pageShows(view, L"Forms") && document.play().getCurrentStep(); }, PAGE_DEADLINE));
    // All cases add to this one step, so populators of earlier cases stay in it while later ones
    // run.
    Step& step = *document.play().getCurrentStep();

    struct Case {
        const char* name;
        std::wstring focus; // a selector; empty: the page's body
        bool byKey; // Ctrl+Alt+F in the view, else the tool bar's command
        std::wstring formName;
        std::wstring formIndex;
        std::wstring values;
    };
    // Positions count from 0 over the forms of the page: the form with "note" is the third, so its
    // index is "2". Its name is left empty, because "order" would find the form with "qty"
    // instead.
    const Case cases[] = {
        { "a named form, by its name", L"[name=qty]", true, L"order", L"0", L"qty[0]=3,size[0]=L,qty[1]=4" },
        { "a form whose name finds another first, by its position", L"[name=note]", false, L"", L"2", L"note[0]=dup" },
        { "a field outside any form: the anonymous form", L"[name=loose]", false, FormPopulator::ANONYMOUS, L"0",
            L"loose[0]=free,secret[0]=s" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The focused field decides which form is captured. The selector is put between single
        // quotes in the script, so it must not contain one itself.
        static_cast<void>(
            view.evaluate({}, L"(() => { document.querySelector('" + c.focus + L"').focus(); return true; })()"));
        // Counted anew for each case, so that exactly one more populator is expected whatever the
        // earlier cases left.
        const std::size_t before = itemsOf<FormPopulator>(step).size();
        if (c.byKey)
            Q_EMIT view.keyCommandPressed(ViewKeyCommand::CaptureForm);
        else
            env.frame->action(commands::CAPTURE_FORM)->trigger();
        const auto populators = itemsOf<FormPopulator>(step);
        ASSERT_EQ(populators.size(), before + 1);
        FormPopulator& captured = *populators.back();
        // The populator must be the last of all the step's items, not just the last of its own
        // kind.
        EXPECT_EQ(step.getSubItems().back().get(), &captured);
        EXPECT_EQ(captured.getFormName(), c.formName);
        EXPECT_EQ(captured.getFormIndex(), c.formIndex);
        EXPECT_EQ(describe(captured), c.values);
    }
    EXPECT_TRUE(env.messages->shown.empty());

    // Undone, the last one goes.
    env.frame->updateCommands();
    env.frame->action(commands::EDIT_UNDO)->trigger();
    // Three cases added three populators and one undo takes back one, which leaves two.
    EXPECT_EQ(itemsOf<FormPopulator>(step).size(), 2u);

    // No field has the focus: the tester is told, nothing is added.
    static_cast<void>(view.evaluate({}, L"(() => { document.activeElement.blur(); return true; })()"));
    env.frame->action(commands::CAPTURE_FORM)->trigger();
    // No message was shown up to here, so the single one must come from this failed capture.
    ASSERT_EQ(env.messages->shown.size(), 1u);
    EXPECT_EQ(
        env.messages->shown[0], format(FormCaptureCommand::CAPTURE_FAILED, std::wstring(FormCaptureCommand::NO_FORM)));
    EXPECT_EQ(itemsOf<FormPopulator>(step).size(), 2u);
}

TEST(MainFrameBrowserCommands, BrowserBarShowsAndHidesTheAddressBar)
{
    FrameEnvironment env;
    env.frame->show();
    // The command hides the tool bar around the address bar, not the address bar widget itself, so
    // the parent is what the checks look at.
    auto* bar = qobject_cast<QToolBar*>(env.frame->browserBar().parentWidget());
    ASSERT_NE(bar, nullptr);
    QAction* command = env.frame->action(commands::BROWSER_BAR);
    ASSERT_NE(command, nullptr);
    env.frame->updateCommands();
    EXPECT_TRUE(command->isEnabled());
    EXPECT_TRUE(command->isChecked());
    command->trigger();
    EXPECT_TRUE(bar->isHidden());
    // No updateCommands() call comes between, so the check mark has to follow the trigger by
    // itself.
    EXPECT_FALSE(command->isChecked());
    command->trigger();
    EXPECT_FALSE(bar->isHidden());
    EXPECT_TRUE(command->isChecked());
}

TEST(MainFrameBrowserCommands, ReloadTemplatesTakesTheTemplatesCurrentContent)
{
    FrameEnvironment env;
    const auto templateFile = env.folder.file("base.oxt");
    // Writes a template with one step per character, so L"XY" gives the steps "X" and "Y". It uses
    // a document of its own, which keeps the frame's document out of the writing.
    const auto writeTemplate = [&](std::wstring_view steps) {
        COstrelDoc source;
        source.file().onNewDocument();
        TestItem test(&source, L"Base");
        for (const wchar_t name : steps)
            test.addItem(std::make_unique<Step>(&source, std::wstring(1, name)));
        test.writeTemplate(templateFile);
    };
    writeTemplate(L"XY");
    COstrelDoc& document = env.frame->document();
    // The root takes ownership of the new test and hands back a reference to it; the cast holds
    // because the item just added is a TestItem.
    auto& test = static_cast<TestItem&>(*document.getRoot().addItem(std::make_unique<TestItem>(&document, L"Bound")));
    test.setTemplate(templateFile.wstring());
    // Binding the test to the template brings in its steps at once, before any reload.
    ASSERT_EQ(itemsOf<Step>(test).size(), 2u);

    writeTemplate(L"XYZ");
    ASSERT_NE(env.frame->action(commands::RELOAD_TEMPLATES), nullptr);
    env.frame->updateCommands();
    EXPECT_TRUE(env.frame->action(commands::RELOAD_TEMPLATES)->isEnabled());
    env.frame->action(commands::RELOAD_TEMPLATES)->trigger();
    // Fetched again after the reload, since the steps seen before may have been replaced. Three
    // steps, not five, show that the template's content takes the place of the old steps instead
    // of being added to them.
    const auto steps = itemsOf<Step>(test);
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[2]->getName(), L"Z");
    // The reload must keep the binding, or a later one would have no template to read.
    EXPECT_EQ(test.getTemplate(), templateFile.wstring());
}

// "Clear History" on the preferences' "General" page empties the address bar's list and the
// history kept for the next start.
TEST(MainFrameBrowserCommands, ClearHistoryOfThePreferencesEmptiesTheAddressBarsHistory)
{
    TempDir data;
    const char* oldData = std::getenv("XDG_DATA_HOME");
    // Copied because setenv() may invalidate the pointer that getenv() returned. Afterwards the
    // pointer is only tested for null, which tells a variable that was not set from one set to an
    // empty text.
    const std::string kept = oldData ? oldData : "";
    ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    {
        // Made after the variable is set, so the history goes to the temporary folder, and
        // destroyed at the end of this block, before the variable is put back.
        FrameEnvironment env;
        CUrlCombo& combo = env.frame->browserBar().getCombo();
        combo.addUrl(L"http://a.example/");
        combo.addUrl(L"http://b.example/");
        ASSERT_EQ(combo.count(), 2);
        // Both the list and the stored history hold two entries first, so finding them empty later
        // means that the button emptied them.
        ASSERT_EQ(combo.getHistory().load().size(), 2u);

        bool clicked = false;
        whenModalShown([&](QWidget& sheet) {
            if (auto* clear = sheet.findChild<QAbstractButton*>(QStringLiteral("Clear History"))) {
                // Stays false when the button is missing or disabled, and the check after the
                // dialog then fails.
                clicked = clear->isEnabled();
                clear->click();
            }
            // The sheet is cancelled, so the history has to be cleared by the click itself and not
            // by accepting the preferences.
            static_cast<QDialog&>(sheet).reject();
        });
        env.frame->action(commands::PREFERENCES)->trigger();
        EXPECT_TRUE(clicked);
        ASSERT_EQ(env.messages->shown.size(), 1u) << "the tester is asked first";
        EXPECT_EQ(combo.count(), 0);
        EXPECT_TRUE(combo.getHistory().load().empty());
    }
    if (oldData)
        ::setenv("XDG_DATA_HOME", kept.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
}

// File > Print Setup... sets up the printer that File > Print then uses.
TEST(MainFrameBrowserCommands, PrintSetupSetsUpThePrinterOfTheNextPrint)
{
    FrameEnvironment env;
    QAction* setup = env.frame->action(commands::FILE_PRINT_SETUP);
    ASSERT_NE(setup, nullptr);
    env.frame->updateCommands();
    EXPECT_TRUE(setup->isEnabled());

    int setups = 0;
    // Takes the place of the setup dialog: it changes the printer it is given and returns true, as
    // if the tester had accepted.
    env.frame->setPageSetup([&](QPrinter& printer) {
        ++setups;
        printer.setPageOrientation(QPageLayout::Landscape);
        return true;
    });
    std::vector<QPageLayout::Orientation> printedWith;
    // Records the orientation the printer has when printing begins. Only the setup hook sets
    // landscape, so finding it here shows that both commands share the printer's settings.
    env.frame->setPrintSetup([&](QPrinter& printer) {
        printedWith.push_back(printer.pageLayout().orientation());
        return false; // the print dialog cancelled: nothing printed
    });
    setup->trigger();
    // Counted before printing, so the one setup is known to come from the setup command.
    EXPECT_EQ(setups, 1);
    env.frame->action(commands::FILE_PRINT)->trigger();
    ASSERT_EQ(printedWith.size(), 1u);
    EXPECT_EQ(printedWith[0], QPageLayout::Landscape);
}
