// The item dialogs and the pages that are more than fields: the documentation editor, the
// dependencies list, the failure record's location and the save question about responses.
#include "app/items/checks/Assertion.h"
#include "app/items/checks/AssertionFailure.h"
#include "app/items/checks/FailureLocation.h"
#include "app/tree/StepHandler.h"
#include "core/engine/Step.h"
#include "tests/ui/items/ItemSheetFixture.h"
#include "ui/items/CResponseContentTipDlg.h"
#include "ui/items/DocumentationDlg.h"
#include "ui/items/StepDependenciesDlg.h"

#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QTextEdit>
#include <QTextList>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// Opens item dialogs the way the program does, through an item's handler, while a runner installed
// on the document's sheet host plays the user. The runner has to be set before the handler is
// called, because it runs inside that call: it works the controls, ends the dialog and returns its
// result. Afterwards the test checks what was stored in the item. The question about responses
// needs no item, so its test builds the dialog directly.
TEST(DocumentationPage, StoresTypedNotesAndEmptiesABlankEditor)
{
    struct Case {
        const char* name;
        QString typed;
        bool stored;
    };
    const Case cases[] = { { "words", QStringLiteral("Logs in as the test user"), true },
        { "only blanks", QStringLiteral("   "), false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SheetDocument document;
        auto& step = document.add<Step>(L"Login");
        // Gives the blank case something to lose: it must end up empty, not with the old text
        // kept.
        step.setDocumentation(L"<p>old</p>");
        const auto handler = document.factory->createHandler(step);
        document.sheets.setRunner([&](CResizablePropertySheet& sheet) {
            sheet.show();
            auto& notes = control<QTextEdit>(sheet, DocumentationDlg::NOTES_ID);
            // As typing does: the whole old text replaced through the cursor.
            QTextCursor cursor = notes.textCursor();
            cursor.select(QTextCursor::Document);
            cursor.insertText(c.typed);
            sheet.accept();
            return sheet.result();
        });
        ASSERT_TRUE(handler->editDocumentation(ItemHandler::WithUndo::No));
        if (c.stored) {
            EXPECT_NE(step.getDocumentation().find(L"Logs in as the test user"), std::wstring::npos);
            // QTextEdit's HTML is a whole document with head and body tags, and only the part
            // inside the body may be stored.
            EXPECT_EQ(step.getDocumentation().find(L"<body"), std::wstring::npos) << "the body only";
        } else {
            EXPECT_EQ(step.getDocumentation(), L"");
        }
    }
}

// The stored text is a list separated by semicolons. Each case starts from the same text, edits
// the list in the dialog and compares what is stored after OK or Cancel.
TEST(StepDependencies, KeepTheStoredOrderAndStoreWhatTheListShowsOnOk)
{
    struct Case {
        const char* name;
        std::function<void(StepDependenciesDlg&)> edit;
        bool ok;
        std::wstring stored;
    };
    const Case cases[] = {
        { "unchanged", [](StepDependenciesDlg&) {}, true, L"a.html;b.html" },
        { "one removed",
            [](StepDependenciesDlg& dialog) {
                dialog.getList().item(0)->setSelected(true);
                dialog.removeSelected();
            },
            true, L"b.html" },
        { "all removed",
            [](StepDependenciesDlg& dialog) {
                // With no rows left the stored text is empty, without a stray separator.
                dialog.getList().selectAll();
                dialog.removeSelected();
            },
            true, L"" },
        { "two added on top",
            [](StepDependenciesDlg& dialog) {
                // Replaces the file selection, so no file dialog opens. The chosen files go above
                // the existing rows and keep their own order.
                dialog.setFileChooser([](QWidget*) { return QStringList { "/x/c.js", "/x/d.css" }; });
                dialog.addFiles();
            },
            true, L"/x/c.js;/x/d.css;a.html;b.html" },
        { "cancelled", [](StepDependenciesDlg& dialog) { dialog.getList().clear(); }, false, L"a.html;;b.html" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SheetDocument document;
        auto& step = document.add<Step>(L"step");
        // The empty part between the two semicolons gets no row, so the list shows 2. OK with no
        // edit therefore stores "a.html;b.html", while Cancel leaves the double semicolon as it
        // was.
        step.setSourceLocation(L"a.html;;b.html");
        document.sheets.setDialogRunner([&](QDialog& dialog) {
            // The cast is unchecked; it relies on the dependencies command being the only thing
            // here that opens a dialog.
            auto& dependencies = static_cast<StepDependenciesDlg&>(dialog);
            EXPECT_EQ(dependencies.getList().count(), 2);
            c.edit(dependencies);
            c.ok ? dialog.accept() : dialog.reject();
            return dialog.result();
        });
        const auto handler = document.factory->createHandler(step);
        // The command counts as handled after Cancel too, so its result does not tell whether
        // anything was stored.
        ASSERT_TRUE(handler->onCommand(StepHandler::COMMAND_DEPENDENCIES));
        EXPECT_EQ(step.getSourceLocation(), c.stored);
        // The sheet host's callback does the counting: one change for each OK, including the case
        // without an edit, and none for Cancel.
        EXPECT_EQ(document.modifiedCount, c.ok ? 1 : 0);
    }
}

// The key event is sent straight to the editor and handled before sendEvent returns, so the list
// can be checked on the next line.
TEST(DocumentationPage, CtrlTTurnsTheParagraphIntoABulletList)
{
    SheetDocument document;
    auto& step = document.add<Step>(L"Login");
    const auto handler = document.factory->createHandler(step);
    document.sheets.setRunner([&](CResizablePropertySheet& sheet) {
        sheet.show();
        auto& notes = control<QTextEdit>(sheet, DocumentationDlg::NOTES_ID);
        notes.textCursor().insertText(QStringLiteral("first point"));
        // Shows that the list found below comes from the key and was not there already.
        EXPECT_EQ(notes.textCursor().currentList(), nullptr);
        // A keyboard delivers Ctrl+T with the control character 0x14 as its text (T is letter 20),
        // so an editor that let the key through could have typed it.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_T, Qt::ControlModifier, QStringLiteral("\x14"));
        QCoreApplication::sendEvent(&notes, &press);
        EXPECT_NE(notes.textCursor().currentList(), nullptr);
        EXPECT_EQ(notes.toPlainText(), QStringLiteral("first point")) << "the key is consumed, not typed";
        sheet.accept();
        return sheet.result();
    });
    ASSERT_TRUE(handler->editDocumentation(ItemHandler::WithUndo::No));
    // The bullet must also reach the stored HTML as a list item, not just the editor.
    EXPECT_NE(step.getDocumentation().find(L"<li"), std::wstring::npos);
}

TEST(AssertionFailurePage, ShowsWhatFailedAndAnUnresolvedPlaceWithoutChangingTheRecord)
{
    SheetDocument document;
    auto& assertion = document.add<Assertion>();
    // The assertion owns the record; the reference stays good as long as the document keeps that
    // assertion.
    auto& failure = static_cast<AssertionFailure&>(
        *assertion.addItem(std::make_unique<AssertionFailure>(&document, L"Page contains pattern Welcome")));
    QStringList shown;
    document.sheets.setRunner([&](CResizablePropertySheet& sheet) {
        sheet.show();
        EXPECT_EQ(sheet.getPageCount(), 1) << "a record is not playable: its own page only";
        EXPECT_EQ(control<QLabel>(sheet, 1276).text(), QStringLiteral("Page contains pattern Welcome"));
        // The iterator visits nested nodes as well, so an extra node at any depth would make the
        // comparison below fail. The texts are copied out while the sheet is open.
        for (QTreeWidgetItemIterator it(&control<QTreeWidget>(sheet, 1278)); *it; ++it)
            shown.append((*it)->text(0));
        sheet.accept();
        return sheet.result();
    });
    const auto handler = document.factory->createHandler(failure);
    ASSERT_TRUE(handler->showProperties(nullptr, ItemHandler::WithUndo::No));
    // No engine played anything: the record has no position to show.
    EXPECT_EQ(shown, QStringList { QString::fromStdWString(std::wstring(failurelocation::UNRESOLVED_TEXT)) });
    EXPECT_EQ(failure.getDescription(), L"Page contains pattern Welcome");
}

// Button 2 and Escape both end as Rejected, so the result alone cannot tell them apart. The box is
// read after the dialog has closed, and its state counts for both answers.
TEST(ResponseContentQuestion, AnswersWithOrWithoutResponsesAndReadsTheBoxEitherWay)
{
    struct Case {
        const char* name;
        int button; // 1 with responses, 2 without, 0 Escape
        bool tick;
        int result;
    };
    const Case cases[] = { { "with, not remembered", 1, false, QDialog::Accepted },
        { "without, remembered", 2, true, QDialog::Rejected }, { "escape, remembered", 0, true, QDialog::Rejected } };
    // There is no SheetDocument here to make this call, and widgets need the application object
    // first.
    test::application();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CResponseContentTipDlg dialog;
        dialog.show();
        if (c.tick)
            click(dialog, 1429);
        // QDialog answers the Escape key with reject(), so this stands for the key press.
        if (c.button == 0)
            dialog.reject();
        else
            click(dialog, c.button);
        EXPECT_EQ(dialog.result(), c.result);
        EXPECT_EQ(dialog.getRemember(), c.tick);
    }
}

} // namespace
