// Variables edited in their properties dialog: the dialog's value list and flags, the Variables
// page's popup menu, keys and Copy, and the request parameter's and form value's commands that make a variable
// of their value.
#include "tests/ui/support/WindowTestSupport.h"

#include "app/shell/DocumentFile.h"
#include "app/items/http/Parameter.h"
#include "app/items/http/Request.h"
#include "app/tree/ItemByClass.h"
#include "base/Text.h"
#include "core/browser/FormValue.h"
#include "core/model/ValueListDataSource.h"
#include "core/model/Variable.h"
#include "core/model/VariableValueSet.h"
#include "ui/items/VariablePropertiesDlg.h"
#include "ui/shell/CommandTable.h"
#include "ui/shell/VariableView.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>

using namespace ostrel;
using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

// Answers every message with one button.
class Answer : public MessagePresenter {
public:
    // The button is fixed when the object is built, so a test that needs another answer builds
    // another Answer.
    explicit Answer(int button)
        : m_button(button)
    {
    }
    std::vector<std::wstring> shown;
    // The text is recorded before the answer goes back, so a test can check both that a question
    // was asked and how often. The flags that say which buttons to offer are ignored: the caller
    // gets the fixed button even if the message did not offer it.
    int show(const std::wstring& text, unsigned long) override
    {
        shown.push_back(text);
        return m_button;
    }

private:
    int m_button;
};

// A document with the variable "list" bound to a value-list source of a, b, c whose sequence
// number is 5 (the second value was handed out last).
struct ListDocument {
    // The application object and an initialised document come first, because the source and the
    // variable are both built against that document. The variable starts with the value "b", in
    // step with the source's sequence number.
    ListDocument()
    {
        static_cast<void>(application());
        document.file().onNewDocument();
        auto source = std::make_unique<ValueListDataSource>(&document);
        for (const wchar_t* value : { L"a", L"b", L"c" })
            source->addValue(value);
        // With three values, 5 means row (5 - 1) mod 3 = 1, which is "b". As 5 lies past the first
        // round, a number that was kept (5) can be told from one worked out anew from the row (1 +
        // 1 = 2).
        source->valueSet().setSequenceNum(5);
        // The address and the id are taken while `source` still owns the object, since the move
        // below leaves it empty. The value set itself does not move, only the ownership of its
        // source, so the pointer stays good as long as the document keeps that source.
        set = &source->valueSet();
        const long id = source->getId();
        document.addDataSource(std::move(source));
        list = std::make_shared<Variable>(&document, L"list", L"b");
        list->setDataSourceId(static_cast<std::int32_t>(id));
        document.addVariable(list);
    }
    // Declared first and so destroyed last: the variable was built with a pointer to this
    // document. `set` owns nothing and is valid only while the document holds the source.
    COstrelDoc document;
    std::shared_ptr<Variable> list;
    VariableValueSet* set = nullptr;
};

// The texts of the first column from top to bottom, so a comparison checks the order of the values
// as well as their presence.
std::vector<std::wstring> rows(const QTreeWidget& list)
{
    std::vector<std::wstring> texts;
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        texts.push_back(list.topLevelItem(i)->text(0).toStdWString());
    return texts;
}

// Makes the row the list's current item, as a click would, before a case presses one of the
// dialog's buttons. This is not the dialog's "current" mark, which getCurrentRow() reports and
// currentButton() sets.
void select(QTreeWidget& list, int row) { list.setCurrentItem(list.topLevelItem(row)); }

} // namespace

// Sequence numbers count from 1 and go on past the end of the list, so the row is (number - 1) mod
// count: 5 of 3 gives 1, and 3 of 3 gives 2. Zero means that no value was handed out and gives -1.
// An empty list has no divisor and gives row 0.
TEST(VariablePropertiesDlg, CurrentRowIsTheValueHandedOutLast)
{
    EXPECT_EQ(VariablePropertiesDlg::currentRowOf(5, 3), 1);
    EXPECT_EQ(VariablePropertiesDlg::currentRowOf(3, 3), 2);
    EXPECT_EQ(VariablePropertiesDlg::currentRowOf(0, 3), -1) << "nothing handed out yet";
    EXPECT_EQ(VariablePropertiesDlg::currentRowOf(4, 0), 0);
}

// Each case works the dialog over the "list" variable and presses OK, then checks the source.
TEST(VariablePropertiesDlg, ValueListEditsReachTheSourceOnOk)
{
    struct Case {
        const char* name;
        std::function<void(VariablePropertiesDlg&)> work;
        std::vector<std::wstring> values; // the source's values after OK
        int sequence; // the source's sequence number after OK
        std::wstring next; // the value the source hands out next
    };
    // The expected numbers follow one pattern. The source keeps 5 when no row is current, or when
    // (5 - 1) mod the new count still names the current row; otherwise it gets the current row +
    // 1. The value handed out next is the one at index number mod count, so 3 with three values
    // wraps round to index 0, "a".
    const Case cases[] = {
        { "current on the third row",
            [](VariablePropertiesDlg& d) {
                select(*d.valueList(), 2);
                d.currentButton()->click();
                // Making a row current also puts its value into the value field.
                EXPECT_EQ(d.valueEdit()->text(), QStringLiteral("c"));
            },
            { L"a", L"b", L"c" }, 3, L"a" },
        { "removing the current row keeps the position",
            [](VariablePropertiesDlg& d) {
                select(*d.valueList(), 1);
                d.removeButton()->click();
                // With "b" removed no row is current, so the number stays 5. Of the two values
                // left, 5 mod 2 = 1 picks "c", the one that followed "b", and the round goes on
                // where it was.
                EXPECT_EQ(d.getCurrentRow(), -1);
            },
            { L"a", L"c" }, 5, L"c" },
        { "removing a row above the current one keeps its mark",
            [](VariablePropertiesDlg& d) {
                select(*d.valueList(), 0);
                d.removeButton()->click();
                // "b" slides from row 1 to row 0. (5 - 1) mod 2 is 0 as well, so the old number
                // already fits the shorter list and is kept.
                EXPECT_EQ(d.getCurrentRow(), 0);
            },
            { L"b", L"c" }, 5, L"c" },
        { "the current row moved up is followed",
            [](VariablePropertiesDlg& d) {
                select(*d.valueList(), 1);
                d.upButton()->click();
                // The mark belongs to the value and not to the row number: "b" is now at row 0.
                // Keeping 5 would name row (5 - 1) mod 3 = 1, now "a", so the number becomes 1.
                EXPECT_EQ(d.getCurrentRow(), 0);
            },
            { L"b", L"a", L"c" }, 1, L"a" },
        { "a row moved down past the current one",
            [](VariablePropertiesDlg& d) {
                select(*d.valueList(), 0);
                d.downButton()->click();
                // Only "a" was moved, yet "b" changes its row from 1 to 0 and the mark goes with
                // it. The outcome equals that of moving "b" up.
                EXPECT_EQ(d.getCurrentRow(), 0);
            },
            { L"b", L"a", L"c" }, 1, L"a" },
        { "a value added at the end",
            [](VariablePropertiesDlg& d) {
                d.valueEdit()->setText(QStringLiteral("d"));
                // The count grows to four, where 5 would mean row (5 - 1) mod 4 = 0, "a". To keep
                // "b" current the number becomes 2, and index 2 mod 4 gives "c" next.
                d.addButton()->click();
            },
            { L"a", L"b", L"c", L"d" }, 2, L"c" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new document for each case, because pressing OK changes the source's values and its
        // number.
        ListDocument doc;
        VariablePropertiesDlg dialog(*doc.list);
        EXPECT_EQ(rows(*dialog.valueList()), (std::vector<std::wstring> { L"a", L"b", L"c" }));
        EXPECT_EQ(dialog.getCurrentRow(), 1) << "(5 - 1) mod 3";
        c.work(dialog);
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        std::vector<std::wstring> values;
        // Read from the source and not from the dialog's list, which shows that OK carried the
        // edits over.
        for (std::size_t i = 0; i < doc.set->getCount(); ++i)
            values.push_back((*doc.set)[i]);
        EXPECT_EQ(values, c.values);
        EXPECT_EQ(doc.set->getSequenceNum(), c.sequence);
        // Asked for last, after the number has been compared, because handing out a value moves a
        // source on.
        EXPECT_EQ(doc.set->nextValue(), c.next);
    }
}

TEST(VariablePropertiesDlg, ANewVariableWithValuesGetsAValueListSource)
{
    ListDocument doc;
    // This variable has no data source and is not added to the document; the dialog gets to the
    // document through the variable. On OK the new source must be registered there, which the
    // lookup by id below proves.
    Variable fresh(&doc.document, L"New Variable", L"");
    VariablePropertiesDlg dialog(fresh);
    EXPECT_TRUE(rows(*dialog.valueList()).empty());
    dialog.nameEdit()->setText(QStringLiteral("colour"));
    for (const char* value : { "red", "green", "blue" }) {
        dialog.valueEdit()->setText(QString::fromLatin1(value));
        dialog.addButton()->click();
    }
    // Row 1, "green", becomes current, so OK gives the variable that value. The source then goes
    // on with "blue" and wraps round to "red".
    select(*dialog.valueList(), 1);
    dialog.currentButton()->click();
    dialog.autoLinkBox()->setChecked(true);
    dialog.accept();
    EXPECT_EQ(fresh.getName(), L"colour");
    EXPECT_EQ(fresh.getValue(), L"green");
    EXPECT_TRUE(fresh.getAutoLink());
    // Checked with ASSERT, as the lookup and the two increments below make sense only with a real
    // source id.
    ASSERT_NE(fresh.getDataSourceId(), Variable::NO_DATASOURCE_ID);
    VariableDataSource* source = doc.document.getDataSource(fresh.getDataSourceId());
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->increment(L"colour"), L"blue") << "the next value follows the current row";
    EXPECT_EQ(source->increment(L"colour"), L"red");
}

TEST(VariablePropertiesDlg, FlagsAndTheirControls)
{
    ListDocument doc;
    // Set before the dialog is built, so that it opens with the value masked.
    doc.list->setObfuscateValues(true);
    {
        VariablePropertiesDlg dialog(*doc.list);
        EXPECT_EQ(dialog.valueEdit()->echoMode(), QLineEdit::Password);
        EXPECT_FALSE(dialog.expressionEdit()->isEnabled());
        EXPECT_FALSE(dialog.expressionButton()->isEnabled());
        // click() is used instead of setChecked() so that the box acts as it does for a user.
        dialog.obfuscateBox()->click();
        EXPECT_TRUE(dialog.valueEdit()->text().isEmpty()) << "unmasking empties the value";
        EXPECT_EQ(dialog.valueEdit()->echoMode(), QLineEdit::Normal);
        dialog.autoUpdateBox()->click();
        EXPECT_TRUE(dialog.expressionEdit()->isEnabled());
        dialog.expressionEdit()->setText(QStringLiteral("id=(\\d+)"));
        dialog.saveBox()->setChecked(false);
        dialog.accept();
    }
    // The inner scope has ended, so these checks see what OK stored in the variable and not the
    // state of a dialog still open.
    EXPECT_FALSE(doc.list->getObfuscateValues());
    EXPECT_TRUE(doc.list->getIsAutoVariable());
    EXPECT_EQ(doc.list->getAutoVariableExpression(), L"id=(\\d+)");
    EXPECT_FALSE(doc.list->getSaveValues());
    // "b" is lost here: unmasking emptied the field, nothing was typed after it, and OK stored the
    // empty text.
    EXPECT_EQ(doc.list->getValue(), L"");

    // A built-in variable takes no list.
    auto builtIn = std::make_shared<Variable>(&doc.document, L"home", L"/");
    builtIn->setFromBuiltIn(true);
    VariablePropertiesDlg dialog(*builtIn);
    // The element type is spelled out because the list and the buttons are pointers to different
    // widget classes, from which a plain braced list could not deduce one type.
    for (QWidget* control : std::initializer_list<QWidget*> { dialog.valueList(), dialog.addButton(),
             dialog.removeButton(), dialog.upButton(), dialog.downButton(), dialog.currentButton() })
        EXPECT_FALSE(control->isEnabled());
}

// Both answers are played through. OK closes the dialog and renames the variable; Cancel leaves
// the dialog unaccepted and the variable still called "list".
TEST(VariablePropertiesDlg, RenamingOntoAnotherVariableAsksFirst)
{
    for (const int button : { IDCANCEL, IDOK }) {
        SCOPED_TRACE(button);
        ListDocument doc;
        const auto answer = std::make_shared<Answer>(button);
        MiscUtils::setMessagePresenter(answer);
        // Creates the second variable whose name the rename will run into; without it there would
        // be nothing to ask about.
        doc.document.setVariableValue(L"other", L"x");
        VariablePropertiesDlg dialog(*doc.list);
        dialog.nameEdit()->setText(QStringLiteral("other"));
        dialog.accept();
        // The presenter is shared by the whole process. It is taken out before the first ASSERT,
        // which would leave the test at once on failure and let this Answer reply to the messages
        // of later tests.
        MiscUtils::setMessagePresenter(nullptr);
        ASSERT_EQ(answer->shown.size(), 1U);
        EXPECT_EQ(answer->shown.front(), VariablePropertiesDlg::REPLACE_QUESTION);
        EXPECT_EQ(dialog.result() == QDialog::Accepted, button == IDOK);
        EXPECT_EQ(doc.list->getName(), button == IDOK ? L"other" : L"list");
    }
}

namespace {

// One string per row, "name|value|sequence", so one comparison covers texts and order. A variable
// without a value list has an empty last part, as in "user|alice|".
std::vector<std::wstring> viewRows(VariableView& view)
{
    std::vector<std::wstring> texts;
    for (int i = 0; i < view.topLevelItemCount(); ++i) {
        const QTreeWidgetItem& row = *view.topLevelItem(i);
        texts.push_back((row.text(VariableView::NAME_COLUMN) + QLatin1Char('|') + row.text(VariableView::VALUE_COLUMN)
            + QLatin1Char('|') + row.text(VariableView::SEQ_COLUMN))
                            .toStdWString());
    }
    return texts;
}

// Gives the first row with exactly this name, or null. The item belongs to the view, so the tests
// look a row up anew for each command instead of keeping it while variables change.
QTreeWidgetItem* rowNamed(VariableView& view, const QString& name)
{
    for (int i = 0; i < view.topLevelItemCount(); ++i)
        if (view.topLevelItem(i)->text(VariableView::NAME_COLUMN) == name)
            return view.topLevelItem(i);
    return nullptr;
}

// Triggers the entry of the popup menu the row (none: below the rows) opens.
void chooseAnswer(VariableView& view, QTreeWidgetItem* row, unsigned command)
{
    // The menu is built but never shown, so nothing waits for a user. It has to outlive trigger(),
    // since it is destroyed when this function returns.
    const std::unique_ptr<QMenu> menu = view.createPopupMenu(row);
    for (QAction* action : menu->actions())
        if (action->data().toUInt() == command) {
            // A greyed entry counts as a failure, because triggering a disabled action does
            // nothing and the mistake would only show up later. ASSERT and FAIL leave just this
            // helper; the calling test runs on.
            ASSERT_TRUE(action->isEnabled());
            action->trigger();
            return;
        }
    FAIL() << "no entry " << command;
}

} // namespace

TEST(VariableView, PopupMenuAddsEditsIncrementsAndDeletesVariables)
{
    FrameEnvironment env;
    CMainFrame& frame = *env.frame;
    COstrelDoc& document = frame.document();
    frame.show();
    QAction* page = frame.action(commands::VARIABLES);
    ASSERT_NE(page, nullptr);
    // The Variables page is opened through its command, and the test waits until it is visible;
    // the double click further down needs rows that are laid out.
    page->trigger();
    VariableView& view = frame.variableView();
    ASSERT_TRUE(waitUntil([&] { return view.isVisible(); }, 5s));
    document.setVariableValue(L"user", L"alice");

    // Below the rows only "Add Variable..." is offered.
    const auto entries = [&](QTreeWidgetItem* row) {
        // Text and enabled state are copied out, since the menu and its actions are gone once the
        // lambda returns.
        std::vector<std::pair<std::wstring, bool>> shown;
        const std::unique_ptr<QMenu> menu = view.createPopupMenu(row);
        for (QAction* action : menu->actions())
            shown.emplace_back(action->text().toStdWString(), action->isEnabled());
        return shown;
    };
    using Entries = std::vector<std::pair<std::wstring, bool>>;
    EXPECT_EQ(entries(nullptr),
        (Entries { { L"Add Variable...", true }, { L"Relink", false }, { L"Auto Increment On", false },
            { L"Auto Increment Off", false }, { L"Increment Now", false }, { L"&Delete", false },
            { L"Properties", false } }));
    for (const auto& [text, enabled] : entries(rowNamed(view, QStringLiteral("user"))))
        EXPECT_TRUE(enabled) << toUtf8(text);

    // The dialog as the tester fills it, or cancels it.
    QString typedName;
    QString typedValue;
    bool pressOk = true;
    // Stands in for running the dialog modally, which would block the test. The three variables
    // above are captured by reference, so setting them steers the next dialog; an empty text
    // leaves that field as the dialog filled it. Any other kind of dialog makes the cast throw.
    view.setDialogRunner([&](QDialog& shown) {
        auto& dialog = dynamic_cast<VariablePropertiesDlg&>(shown);
        if (!typedName.isEmpty())
            dialog.nameEdit()->setText(typedName);
        if (!typedValue.isEmpty())
            dialog.valueEdit()->setText(typedValue);
        if (pressOk)
            dialog.accept();
        else
            dialog.reject();
        return dialog.result();
    });

    // The name is typed and then cancelled, so a dialog that stored its fields without OK would be
    // caught. `typedName` stays "city" for the second try, which is accepted.
    pressOk = false;
    typedName = QStringLiteral("city");
    chooseAnswer(view, nullptr, VariableView::COMMAND_ADD);
    EXPECT_EQ(document.getVariable(L"city"), nullptr) << "Cancel adds nothing";
    pressOk = true;
    typedValue = QStringLiteral("Oslo");
    chooseAnswer(view, nullptr, VariableView::COMMAND_ADD);
    ASSERT_NE(document.getVariable(L"city"), nullptr);
    EXPECT_TRUE(document.getVariable(L"city")->getAutoLink()) << "a new variable links new items";
    // "city" stands above "user" although it was added later. The checks by row index further down
    // rely on this order by name.
    EXPECT_EQ(viewRows(view), (std::vector<std::wstring> { L"city|Oslo|", L"user|alice|" }));

    // Properties: renamed, it is filed under its new name; a double click edits as well.
    typedName = QStringLiteral("login");
    // Cleared so that the dialog leaves the value alone: only the name changes, and "alice" has to
    // survive the renaming.
    typedValue.clear();
    chooseAnswer(view, rowNamed(view, QStringLiteral("user")), VariableView::COMMAND_PROPERTIES);
    EXPECT_EQ(document.getVariable(L"user"), nullptr);
    EXPECT_EQ(viewRows(view), (std::vector<std::wstring> { L"city|Oslo|", L"login|alice|" }));
    typedName.clear();
    typedValue = QStringLiteral("bob");
    QTreeWidgetItem* login = rowNamed(view, QStringLiteral("login"));
    ASSERT_NE(login, nullptr);
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, view.visualItemRect(login).center());
    EXPECT_EQ(document.getVariable(L"login")->getValue(), L"bob");

    // Relink: a parameter holding the variable's value refers to it.
    ScriptItem& request = *document.getRoot().addItem(createItemOfClass(document, "Request"));
    auto& parameter = static_cast<Parameter&>(*request.addItem(createItemOfClass(document, "Parameter")));
    parameter.setValue(L"Oslo");
    chooseAnswer(view, rowNamed(view, QStringLiteral("city")), VariableView::COMMAND_RELINK);
    EXPECT_EQ(parameter.getValue(), L"${city}");

    // Increment Now moves a listed variable on; auto increment asks to be used no more.
    for (const wchar_t* value : { L"a", L"b", L"c" })
        ASSERT_TRUE(document.variables().addValueToVariable(L"list", value));
    // The values went straight into the document's variables, so the views are told to refresh
    // before the rows are read.
    document.updateViews(0, nullptr);
    EXPECT_EQ(viewRows(view)[1], L"list|a|  -");
    chooseAnswer(view, rowNamed(view, QStringLiteral("list")), VariableView::COMMAND_INCREMENT_NOW);
    // The first increment hands out the first value, so the text stays "a" and only the position
    // changes, from "-" to 1/3. Index 1 is "list", between "city" and "login".
    EXPECT_EQ(viewRows(view)[1], L"list|a|1/3");
    // Earlier messages are dropped so that the comparison below sees only what the next command
    // shows.
    env.messages->shown.clear();
    chooseAnswer(view, rowNamed(view, QStringLiteral("list")), VariableView::COMMAND_AUTO_INCREMENT_ON);
    EXPECT_EQ(env.messages->shown, std::vector<std::wstring> { std::wstring(VariableView::AUTO_INCREMENT_DEPRECATED) });
    // The notice does not stop the command: the handler is there afterwards, until the Off entry
    // removes it.
    EXPECT_NE(document.variables().findAutoIncrementHandler(L"list"), nullptr);
    chooseAnswer(view, rowNamed(view, QStringLiteral("list")), VariableView::COMMAND_AUTO_INCREMENT_OFF);
    EXPECT_EQ(document.variables().findAutoIncrementHandler(L"list"), nullptr);

    chooseAnswer(view, rowNamed(view, QStringLiteral("city")), VariableView::COMMAND_DELETE);
    EXPECT_EQ(document.getVariable(L"city"), nullptr);
    EXPECT_EQ(rowNamed(view, QStringLiteral("city")), nullptr);
}

TEST(VariableView, KeysAndCopyActOnTheSelectedRow)
{
    FrameEnvironment env;
    CMainFrame& frame = *env.frame;
    COstrelDoc& document = frame.document();
    frame.show();
    frame.action(commands::VARIABLES)->trigger();
    VariableView& view = frame.variableView();
    ASSERT_TRUE(waitUntil([&] { return view.isVisible(); }, 5s));
    for (const wchar_t* value : { L"a", L"b", L"c" })
        ASSERT_TRUE(document.variables().addValueToVariable(L"list", value));
    document.setVariableValue(L"secret", L"s3cr3t\nline two");
    // The mask is set on the variable itself, after its value; the refresh two lines down brings
    // it into the row. There the 15 characters, line break included, appear as eight asterisks, so
    // the row does not give away the length.
    document.getVariable(L"secret")->setObfuscateValues(true);
    document.setVariableValue(L"zeta", L"last");
    document.updateViews(0, nullptr);
    ASSERT_EQ(viewRows(view), (std::vector<std::wstring> { L"list|a|  -", L"secret|********|", L"zeta|last|" }));
    // Edit > Copy depends on which widget has the focus, so the window is activated and the focus
    // awaited before the first copy.
    QApplication::setActiveWindow(&frame);
    view.setFocus();
    ASSERT_TRUE(waitUntil([&] { return view.hasFocus(); }, 5s));
    QClipboard& clipboard = *QApplication::clipboard();

    // Copy puts the selected variable's real value on the clipboard, masked or not, by the
    // window's Edit > Copy and by its keys while the page has the focus.
    struct CopyCase {
        const char* name;
        const char* row;
        std::function<void()> copy;
        QString copied;
    };
    const CopyCase copies[] = {
        { "Edit > Copy", "zeta", [&] { frame.action(commands::EDIT_COPY)->trigger(); }, QStringLiteral("last") },
        { "Ctrl+C of a masked value", "secret", [&] { QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier); },
            QStringLiteral("s3cr3t\nline two") },
        { "Ctrl+Ins", "list", [&] { QTest::keyClick(&view, Qt::Key_Insert, Qt::ControlModifier); },
            QStringLiteral("a") },
    };
    for (const CopyCase& c : copies) {
        SCOPED_TRACE(c.name);
        // A known text is put in first, so a copy that does nothing cannot pass on what an earlier
        // case left behind.
        clipboard.setText(QStringLiteral("before"));
        view.setCurrentItem(rowNamed(view, QString::fromLatin1(c.row)));
        c.copy();
        EXPECT_EQ(clipboard.text(), c.copied);
    }
    clipboard.setText(QStringLiteral("before"));
    // This clears the selection but leaves the current item in place, so Copy is shown to go by
    // the selection and not by the current row.
    view.clearSelection();
    frame.action(commands::EDIT_COPY)->trigger();
    EXPECT_EQ(clipboard.text(), QStringLiteral("before")) << "nothing selected: nothing copied";

    // The keypad's "+" increments the selected variable; the "+" of the main keys does not.
    view.setCurrentItem(rowNamed(view, QStringLiteral("list")));
    // Both keys have the same key code and differ only in the keypad modifier, so the handler has
    // to look at the modifier too.
    QTest::keyClick(&view, Qt::Key_Plus);
    EXPECT_EQ(viewRows(view)[0], L"list|a|  -");
    QTest::keyClick(&view, Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_EQ(viewRows(view)[0], L"list|a|1/3");
    QTest::keyClick(&view, Qt::Key_Plus, Qt::KeypadModifier);
    // The second press moves from 1/3 to 2/3 and now changes the value as well, in the row and in
    // the document.
    EXPECT_EQ(viewRows(view)[0], L"list|b|2/3");
    EXPECT_EQ(document.getVariable(L"list")->getValue(), L"b");

    // Delete on the last row removes its variable and selects the row now last.
    view.setCurrentItem(rowNamed(view, QStringLiteral("zeta")));
    // "zeta" is the last of three rows, so no row moves up into its place and the selection has to
    // go to "secret" above it.
    QTest::keyClick(&view, Qt::Key_Delete);
    EXPECT_EQ(document.getVariable(L"zeta"), nullptr);
    ASSERT_NE(view.currentItem(), nullptr);
    EXPECT_EQ(view.currentItem()->text(VariableView::NAME_COLUMN), QStringLiteral("secret"));
}
