// Pages laid out from their items' property tables (offscreen): the texts a tester reads in the
// order the page shows them, what each choice greys, what a greyed field leaves in the item and
// the field focused on opening.
#include "app/items/checks/ContentCheckItem.h"
#include "core/browser/ResponseCheckItem.h"
#include "core/browser/WindowControlItem.h"
#include "core/engine/Increment.h"
#include "tests/ui/items/ItemSheetFixture.h"
#include "ui/toolkit/CBasePropertyPage.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <functional>

using namespace ostrel;
using namespace ostrel::test;

namespace {

void collectTexts(QLayout& layout, QStringList& texts);

// The texts of a widget and what it holds: labels, titles of groups, buttons and check boxes.
void collectTexts(QWidget& widget, QStringList& texts)
{
    if (!widget.isVisibleTo(widget.window()))
        return;
    if (auto* label = qobject_cast<QLabel*>(&widget))
        texts << label->text();
    else if (auto* group = qobject_cast<QGroupBox*>(&widget))
        texts << group->title();
    else if (auto* button = qobject_cast<QAbstractButton*>(&widget))
        texts << button->text();
    if (widget.layout())
        collectTexts(*widget.layout(), texts);
}

// In the order the layout shows its items: a form row by row, its label first.
void collectTexts(QLayout& layout, QStringList& texts)
{
    const auto item = [&texts](QLayoutItem* entry) {
        if (!entry)
            return;
        if (entry->widget())
            collectTexts(*entry->widget(), texts);
        else if (entry->layout())
            collectTexts(*entry->layout(), texts);
    };
    if (auto* form = qobject_cast<QFormLayout*>(&layout)) {
        for (int row = 0; row < form->rowCount(); ++row) {
            if (QLayoutItem* spanning = form->itemAt(row, QFormLayout::SpanningRole)) {
                item(spanning);
                continue;
            }
            item(form->itemAt(row, QFormLayout::LabelRole));
            item(form->itemAt(row, QFormLayout::FieldRole));
        }
        return;
    }
    for (int i = 0; i < layout.count(); ++i)
        item(layout.itemAt(i));
}

QStringList pageTexts(CResizablePropertySheet& sheet)
{
    QStringList texts;
    collectTexts(*sheet.getPage(0), texts);
    return texts;
}

struct PageCase {
    const char* name;
    std::function<ScriptItem&(SheetDocument&)> build;
    QStringList texts;
    // Control ids clicked in turn, and after each the ids expected enabled and greyed.
    struct Step {
        int click;
        std::vector<int> enabled;
        std::vector<int> greyed;
    };
    std::vector<Step> steps;
};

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
    };
}

TEST(TablePage, ShowsTheFieldsInTheirOrderAndGreysWhatTheChoicesLeaveOut)
{
    for (const PageCase& c : pageCases()) {
        SCOPED_TRACE(c.name);
        SheetDocument document;
        ScriptItem& item = c.build(document);
        runSheet(
            document, item,
            [&c](CResizablePropertySheet& sheet) {
                EXPECT_EQ(pageTexts(sheet), c.texts);
                for (const PageCase::Step& step : c.steps) {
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
        ASSERT_TRUE(runSheet(document, increment, c.edit, Ending::Ok));
        EXPECT_EQ(increment.getVariableName(), c.variable);
    }
}

TEST(TablePage, OpensWithTheTablesFieldFocusedAndItsTextSelected)
{
    SheetDocument document;
    auto& check = document.add<ContentCheckItem>();
    check.setPattern(L"Welcome");
    runSheet(
        document, check,
        [](CResizablePropertySheet& sheet) {
            EXPECT_EQ(control<QLineEdit>(sheet, 1055).selectedText(), QStringLiteral("Welcome"));
        },
        Ending::Cancel);
}

} // namespace
