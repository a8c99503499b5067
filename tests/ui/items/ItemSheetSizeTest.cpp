// Item property sheets open at the size their pages need, with every field shown, and the tester
// can make them larger: the page and its fields grow with the sheet.
#include "app/items/http/Request.h"
#include "app/items/variables/VariableSetter.h"
#include "core/engine/Step.h"
#include "core/engine/TestItem.h"
#include "tests/ui/items/ItemSheetFixture.h"
#include "ui/items/TestItemPropertiesDlg.h"
#include "ui/items/VariableSetterPropertiesDlg.h"

#include <QLineEdit>

#include <gtest/gtest.h>

#include <functional>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// The control lies wholly inside the sheet and is at least that wide.
::testing::AssertionResult shownWhole(CResizablePropertySheet& sheet, QWidget& field, int minimumWidth)
{
    // Fields sit on pages nested inside the sheet, so the rectangle is translated into sheet
    // coordinates before it is compared with sheet.rect().
    const QRect inSheet(field.mapTo(&sheet, QPoint(0, 0)), field.size());
    // isVisible() is also false when a parent is hidden, so a field on a page that is not showing
    // fails here.
    if (!field.isVisible())
        return ::testing::AssertionFailure() << "hidden";
    if (!sheet.rect().contains(inSheet))
        return ::testing::AssertionFailure()
            << "cut off: (" << inSheet.x() << "," << inSheet.y() << " " << inSheet.width() << "x" << inSheet.height()
            << ") in " << sheet.width() << "x" << sheet.height();
    // A layout short of room can shrink a field without pushing it off the sheet. The width limit
    // comes from the caller, the height limit from the field's own minimum size hint.
    if (inSheet.width() < minimumWidth || inSheet.height() < field.minimumSizeHint().height())
        return ::testing::AssertionFailure() << "squeezed to " << inSheet.width() << "x" << inSheet.height();
    return ::testing::AssertionSuccess();
}

// One item type to open: build fills a fresh document and returns the item whose sheet is shown,
// and fields must be whole before and after the resize.
struct SizeCase {
    const char* name;
    std::function<ScriptItem&(SheetDocument&)> build;
    std::vector<int> fields; // line edits of the own page
};

} // namespace

TEST(ItemSheetSize, SheetsOpenShowingTheirFieldsAndGrowWithTheTester)
{
    const SizeCase cases[] = {
        { "request",
            [](SheetDocument& d) -> ScriptItem& {
                auto& request = d.add<Request>();
                request.setHost(L"shop.test");
                request.setPath(L"/orders/edit");
                return request;
            },
            { 1008, 1009, 1115, 1091 } },
        { "variable setter", [](SheetDocument& d) -> ScriptItem& { return d.add<VariableSetter>(); },
            { VariableSetterPropertiesDlg::VALUES_ID, VariableSetterPropertiesDlg::REGEX_ID,
                VariableSetterPropertiesDlg::FRAME_ID, VariableSetterPropertiesDlg::FILE_ID } },
        { "step", [](SheetDocument& d) -> ScriptItem& { return d.add<Step>(L"Login"); }, { 1000 } },
        { "test", [](SheetDocument& d) -> ScriptItem& { return d.add<TestItem>(L"Checkout"); },
            { TestItemPropertiesDlg::TITLE_ID } },
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        SheetDocument document;
        ScriptItem& item = c.build(document);
        // Runs while the sheet is open. A failed ASSERT in here returns from the lambda alone, so
        // the loop still goes on to the next case.
        const Edit edit = [&](CResizablePropertySheet& sheet) {
            EXPECT_TRUE(sheet.isResizable());
            const QSize opened = sheet.size();
            EXPECT_GE(opened.width(), sheet.sizeHint().width());
            EXPECT_GE(opened.height(), sheet.sizeHint().height());
            EXPECT_EQ(sheet.minimumSize(), opened) << "it cannot be made smaller than it opened";
            for (const int id : c.fields)
                EXPECT_TRUE(shownWhole(sheet, control<QLineEdit>(sheet, id), 60)) << "field " << id;

            auto& first = control<QLineEdit>(sheet, c.fields.front());
            const int fieldWidth = first.width();
            // Taken before the resize, because the checks compare differences: 200 more pixels of
            // sheet width must arrive as exactly 200 more of page width, and 120 more of height as
            // 120.
            const QRect pageBefore = sheet.getPageRect();
            sheet.resize(opened + QSize(200, 120));
            // The layout may follow the resize a little later, so the new width is waited for
            // instead of being read straight away.
            ASSERT_TRUE(test::waitFor([&] { return sheet.getPageRect().width() == pageBefore.width() + 200; }, 2000))
                << "the page grows with the sheet";
            EXPECT_EQ(sheet.getPageRect().height(), pageBefore.height() + 120);
            // Of the 200 pixels gained, 50 may go elsewhere in the page's layout; a field of fixed
            // width would gain 0 and fail.
            EXPECT_GE(first.width(), fieldWidth + 150) << "the fields stretch with the page";
            for (const int id : c.fields)
                EXPECT_TRUE(shownWhole(sheet, control<QLineEdit>(sheet, id), 60)) << "field " << id;
        };
        static_cast<void>(runSheet(document, item, edit, Ending::Cancel));
    }
}

// A page the tester turns to after the sheet opened shows its fields as well: the playing page
// of a request, built when its tab is first chosen.
TEST(ItemSheetSize, APageChosenLaterShowsItsFields)
{
    SheetDocument document;
    auto& request = document.add<Request>();
    request.setHost(L"shop.test");
    const Edit edit = [&](CResizablePropertySheet& sheet) {
        ASSERT_GE(sheet.getPageCount(), 2);
        ASSERT_TRUE(sheet.setActivePage(1));
        // The page was made current just above, so a field left hidden or squeezed by a late first
        // layout is caught here. The floor is 30 pixels, against 60 for the pages shown at
        // opening.
        for (const int id : { 1416, 1098, 1099 })
            EXPECT_TRUE(shownWhole(sheet, control<QLineEdit>(sheet, id), 30)) << "field " << id;
    };
    static_cast<void>(runSheet(document, request, edit, Ending::Cancel));
}
