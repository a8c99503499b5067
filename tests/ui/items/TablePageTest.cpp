// Pages laid out from their items' property tables (offscreen): the texts a tester reads in the
// order the page shows them, what each choice greys, what a greyed field leaves in the item and
// the field focused on opening.
#include "app/items/checks/ContentCheckItem.h"
#include "core/browser/KeysItem.h"
#include "core/browser/MessageBoxItem.h"
#include "core/browser/Response.h"
#include "core/browser/ResponseCheckItem.h"
#include "core/browser/WindowControlItem.h"
#include "core/engine/Increment.h"
#include "core/engine/Step.h"
#include "tests/ui/items/ItemSheetFixture.h"
#include "ui/toolkit/CBasePropertyPage.h"
#include "ui/toolkit/CToolTipCtrlEx.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <functional>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// Opens the property sheets of several kinds of items and compares what their pages show and store
// with the expected texts, control states and item values. The two collectTexts overloads call
// each other, from a widget to its layout and from a layout to its widgets, which is why one is
// declared ahead; pageTexts starts them on a sheet's first page. The tests pass runSheet a
// callback that works on the open sheet and then let it end with OK or Cancel. Controls are
// addressed by their numeric ids throughout.
void collectTexts(QLayout& layout, QStringList& texts);

// The texts of a widget and what it holds: labels, titles of groups, buttons and check boxes.
void collectTexts(QWidget& widget, QStringList& texts)
{
    // Asks whether the widget would show if its window did, so the result does not depend on the
    // window being on screen. A hidden widget is left out together with everything inside it.
    if (!widget.isVisibleTo(widget.window()))
        return;
    // Edits and choice lists add no text of their own. QAbstractButton takes in push buttons,
    // radio buttons and check boxes alike.
    if (auto* label = qobject_cast<QLabel*>(&widget))
        texts << label->text();
    else if (auto* group = qobject_cast<QGroupBox*>(&widget))
        texts << group->title();
    else if (auto* button = qobject_cast<QAbstractButton*>(&widget))
        texts << button->text();
    // Comes after the widget's own text, so a group's title stands before its contents. Children
    // are found through the layout alone, not through the parent's list of children.
    if (widget.layout())
        collectTexts(*widget.layout(), texts);
}

// In the order the layout shows its items: a form row by row, its label first.
void collectTexts(QLayout& layout, QStringList& texts)
{
    // An empty cell of a form arrives as null, and a spacer holds neither a widget nor a layout;
    // both add nothing.
    const auto item = [&texts](QLayoutItem* entry) {
        if (!entry)
            return;
        if (entry->widget())
            collectTexts(*entry->widget(), texts);
        else if (entry->layout())
            collectTexts(*entry->layout(), texts);
    };
    // Forms are read by row and role so that a label comes before its field, regardless of the
    // order in which the two were added.
    if (auto* form = qobject_cast<QFormLayout*>(&layout)) {
        for (int row = 0; row < form->rowCount(); ++row) {
            // A spanning item fills both columns, so it is read once and the label and field cells
            // of that row are skipped.
            if (QLayoutItem* spanning = form->itemAt(row, QFormLayout::SpanningRole)) {
                item(spanning);
                continue;
            }
            item(form->itemAt(row, QFormLayout::LabelRole));
            item(form->itemAt(row, QFormLayout::FieldRole));
        }
        return;
    }
    // Any other layout is read by index, which for a box layout is the order from its start to its
    // end.
    for (int i = 0; i < layout.count(); ++i)
        item(layout.itemAt(i));
}

QStringList pageTexts(CResizablePropertySheet& sheet)
{
    QStringList texts;
    collectTexts(*sheet.getPage(0), texts);
    return texts;
}

// One kind of item with the texts its page must show on opening and the clicks to try on it. An id
// listed in neither enabled nor greyed is not checked after that click, so a row names only the
// controls that matter to it.
struct PageCase {
    const char* name;
    // Adds the item to the given document and returns a reference to it. The lambdas spell out
    // ScriptItem& because a deduced return type would drop the reference and hand back a copy
    // instead of the document's own item.
    std::function<ScriptItem&(SheetDocument&)> build;
    QStringList texts;
    // Control ids clicked in turn, and after each the ids expected enabled and greyed.
    struct Step {
        int click;
        std::vector<int> enabled;
        std::vector<int> greyed;
    };
    // The steps run on one open sheet, each from the state the previous one left. A check box
    // clicked twice is therefore switched and then switched back, and reordering the steps changes
    // what they expect.
    std::vector<Step> steps;
};

// In the increment row, 1058 greys 1060 and 1454. Then 1059 enables 1060 alone, 1094 enables 1454
// as well, 1095 greys 1454 again and 1058 greys 1060: field 1454 depends on two choices, 1060 on
// one. In the response check row, two clicks on 1347 enable and then grey 1344 and 1119, while
// 1342 and 1343 stay enabled.
std::vector<PageCase> pageCases()
{
    return {
        { "content check", [](SheetDocument& d) -> ScriptItem& { return d.add<ContentCheckItem>(); },
            { "Content Checks look at the content of the browser window.", "The following expression:",
                "The response must", "Contain", "Not contain", "Search", "All frames", "Only the top frame",
                "Use Regex Match", "Check against Normalized Body Content", "Check against Message Boxes" },
            {} },
        { "increment", [](SheetDocument& d) -> ScriptItem& { return d.add<Increment>(); },
            { "Variables to Increment", "All variables", "Increment a specific variable", "Strategy", "Default",
                "Random Integer", "Next List Value", "Sequential Integer", "Precision" },
            { { 1058, {}, { 1060, 1454 } }, { 1059, { 1060 }, { 1454 } }, { 1094, { 1060, 1454 }, {} },
                { 1095, { 1060 }, { 1454 } }, { 1058, {}, { 1060 } } } },
        { "response check", [](SheetDocument& d) -> ScriptItem& { return d.add<ResponseCheckItem>(); },
            { "Response Checks examine the size and time of the most recent response.", "Response Time",
                "Minimum (seconds)", "Maximum (seconds)", "Size", "Check Size", "Minimum (KB)", "Maximum (KB)" },
            { { 1347, { 1342, 1343, 1344, 1119 }, {} }, { 1347, { 1342, 1343 }, { 1344, 1119 } } } },
        { "window control", [](SheetDocument& d) -> ScriptItem& { return d.add<WindowControlItem>(); },
            { "The Window Control tool allows you to close or focus any open browser window as part of your script.",
                "By default the active browser window is closed. To close another window, set the target window "
                "under the playing properties. A name that no browser window has names a window of the desktop by "
                "its title or class.",
                "Close Window", "Active / Target Window", "All Popup Windows", "Don't Close Any Windows",
                "Focus Window", "Main Browser Window", "Popup Window", "Leave Focus Unchanged" },
            { { 1098, {}, { 1483 } }, { 1097, { 1483 }, {} }, { 1096, {}, { 1483 } } } },
        // The text to send above its edit, the delay's unit after its edit and arrows.
        { "keys", [](SheetDocument& d) -> ScriptItem& { return d.add<KeysItem>(); },
            { "Enter the text you want to send:", "Run in Background", "Wait for", "Seconds",
                "Wait for Window with Focus", "Auto Focus / Auto Activate Window" },
            { { 1444, { 1445, 1447, 1446 }, { 1481 } }, { 1444, { 1446 }, { 1445, 1447, 1481 } } } },
        // "Increment all" needs both the repetition over values and the automatic increment.
        { "step", [](SheetDocument& d) -> ScriptItem& { return d.add<Step>(L"Login"); },
            { "Name:", "Repeat", "Fixed number of times", "For each value of variable",
                "Increment variable automatically", "Increment all variables from same data source" },
            { { 1094, { 1096, 1271, 1373 }, { 1038 } }, { 1271, { 1096, 1271 }, { 1373 } }, { 1271, { 1373 }, {} },
                { 1093, { 1038 }, { 1096, 1271, 1373 } } } },
        { "message box",
            [](SheetDocument& d) -> ScriptItem& {
                // Unlike the other items here, a message box is built with a message, a type and a
                // response, which add takes as extra arguments.
                return d.add<MessageBoxItem>(L"", MessageBoxItem::DEFAULT_TYPE, MessageBoxItem::RESPONSE_OK);
            },
            { "MessageBox items program Ostrel to provide the response that you specify to Message and "
              "Confirmation boxes that match the message you specify.",
                "Message", "Response", "Ok", "Cancel", "Use Regex Match", "Wait", "seconds before providing response",
                "Cascade to Following Items" },
            {} },
    };
}

// Each row gets a fresh document and sheet, so the clicks of one item cannot affect the next. The
// sheet ends with Cancel because only the state of the open page is of interest.
TEST(TablePage, ShowsTheFieldsInTheirOrderAndGreysWhatTheChoicesLeaveOut)
{
    for (const PageCase& c : pageCases()) {
        SCOPED_TRACE(c.name);
        SheetDocument document;
        ScriptItem& item = c.build(document);
        runSheet(
            document, item,
            [&c](CResizablePropertySheet& sheet) {
                // Compared as a whole list and before any click: a missing, additional or moved
                // text fails, and so does one that is hidden on opening.
                EXPECT_EQ(pageTexts(sheet), c.texts);
                for (const PageCase::Step& step : c.steps) {
                    // Adds the clicked id to a failure's message, since the same control can be
                    // clicked more than once in a row.
                    SCOPED_TRACE(step.click);
                    click(sheet, step.click);
                    for (const int id : step.enabled)
                        EXPECT_TRUE(control<QWidget>(sheet, id).isEnabled()) << id;
                    for (const int id : step.greyed)
                        EXPECT_FALSE(control<QWidget>(sheet, id).isEnabled()) << id;
                }
            },
            Ending::Cancel);
    }
}

// The choice list of an increment shows the first variable while "All variables" is chosen; OK
// must not make that the increment's variable.
TEST(TablePage, AGreyedFieldKeepsWhatTheItemHeld)
{
    struct Case {
        const char* name;
        Edit edit;
        std::wstring variable;
    };
    // Choosing 1059 and nothing else stores "password", the entry the list already shows. In the
    // last row "user" is picked while the field is enabled, but going back to 1058 greys it, and
    // OK then leaves the variable empty.
    const Case cases[] = {
        { "all variables", [](CResizablePropertySheet&) {}, L"" },
        { "a specific variable, the first shown", [](CResizablePropertySheet& sheet) { click(sheet, 1059); },
            L"password" },
        { "a specific variable chosen, then all again",
            [](CResizablePropertySheet& sheet) {
                click(sheet, 1059);
                choose(sheet, 1060, QStringLiteral("user"));
                click(sheet, 1058);
            },
            L"" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SheetDocument document;
        auto& increment = document.add<Increment>();
        // Stops the test if the sheet was not accepted, because the variable read afterwards would
        // say nothing about what OK stores.
        ASSERT_TRUE(runSheet(document, increment, c.edit, Ending::Ok));
        EXPECT_EQ(increment.getVariableName(), c.variable);
    }
}

// A text enables a field while it holds something; the field's tips are the table's texts; the
// sheet of a page that asks for it can be resized.
TEST(TablePage, ATextEnablesWhileNotEmptyAndTheTablesTipsShow)
{
    SheetDocument document;
    auto& keys = document.add<KeysItem>();
    // Set on the item before the sheet opens, so that the text in 1446 is the only thing changed
    // on the page when 1481 is checked.
    keys.setRunInBackground(true);
    runSheet(
        document, keys,
        [](CResizablePropertySheet& sheet) {
            EXPECT_TRUE(sheet.getPage(0)->isResizableSheet());
            EXPECT_FALSE(control<QWidget>(sheet, 1481).isEnabled());
            // The state follows the text without leaving the field or pressing OK, and clearing
            // the text greys 1481 again.
            type(sheet, 1446, QStringLiteral("Sign in"));
            EXPECT_TRUE(control<QWidget>(sheet, 1481).isEnabled());
            type(sheet, 1446, QString());
            EXPECT_FALSE(control<QWidget>(sheet, 1481).isEnabled());
            // The expected text goes through tipText as well, so the comparison covers the wording
            // and its line breaks without fixing how tipText formats them.
            EXPECT_EQ(control<QWidget>(sheet, 1446).toolTip(),
                CToolTipCtrlEx::tipText(L"Enter the title or caption of the window that you want key strokes to go "
                                        L"to here.   Ostrel\r\nwill wait for the window to appear and gain focus "
                                        L"before sending the keystrokes to it.\r\nLeave blank if you don't want "
                                        L"to wait for a window."));
        },
        Ending::Cancel);
    SheetDocument boxes;
    auto& box = boxes.add<MessageBoxItem>(L"", MessageBoxItem::DEFAULT_TYPE, MessageBoxItem::RESPONSE_OK);
    runSheet(
        boxes, box,
        [](CResizablePropertySheet& sheet) {
            // The two response buttons carry the same tip; the id is printed to tell which of them
            // failed.
            for (const int id : { 1093, 1094 })
                EXPECT_EQ(control<QWidget>(sheet, id).toolTip(),
                    CToolTipCtrlEx::tipText(L"The response provided to the Message Box"))
                    << id;
        },
        Ending::Cancel);
}

// A message box recorded under a response shows what was answered, greyed; one in the script is
// set on the same page.
TEST(TablePage, AnItemThatDoesNotPlayWhereItStandsShowsItsFieldsGreyed)
{
    SheetDocument document;
    auto& response = document.add<Response>(std::string("<html></html>"), 5);
    // The item goes under the response and not directly into the script, which is the only
    // difference in place between the two boxes. addItem returns a pointer to a more general type;
    // the cast holds because the object was created as a MessageBoxItem on this very line.
    auto& recorded = static_cast<MessageBoxItem&>(*response.addItem(std::make_unique<MessageBoxItem>(
        &document, L"Proceed?", MessageBoxItem::DEFAULT_TYPE, MessageBoxItem::RESPONSE_CANCEL)));
    auto& set = document.add<MessageBoxItem>(L"", MessageBoxItem::DEFAULT_TYPE, MessageBoxItem::RESPONSE_OK);
    // The same ids are checked for both boxes, so a difference in their state comes from where the
    // item stands and not from the choice of controls.
    const std::vector<int> ids { 1115, 1093, 1094, 1388, 1414, 1438 };
    runSheet(
        document, recorded,
        [&ids](CResizablePropertySheet& sheet) {
            // Greying must not keep the page from loading: the recorded Cancel answer still shows
            // as the checked button.
            EXPECT_TRUE(control<QRadioButton>(sheet, 1094).isChecked());
            for (const int id : ids)
                EXPECT_FALSE(control<QWidget>(sheet, id).isEnabled()) << id;
        },
        Ending::Cancel);
    // The box placed in the script directly has all the same fields enabled.
    runSheet(
        document, set,
        [&ids](CResizablePropertySheet& sheet) {
            for (const int id : ids)
                EXPECT_TRUE(control<QWidget>(sheet, id).isEnabled()) << id;
        },
        Ending::Cancel);
}

TEST(TablePage, OpensWithTheTablesFieldFocusedAndItsTextSelected)
{
    SheetDocument document;
    auto& check = document.add<ContentCheckItem>();
    // The pattern is set before the sheet opens, because an empty field would have no text to
    // select.
    check.setPattern(L"Welcome");
    runSheet(
        document, check,
        [](CResizablePropertySheet& sheet) {
            // The selection must cover the whole pattern, so that typing right after opening
            // replaces it.
            EXPECT_EQ(control<QLineEdit>(sheet, 1055).selectedText(), QStringLiteral("Welcome"));
        },
        Ending::Cancel);
}

} // namespace
