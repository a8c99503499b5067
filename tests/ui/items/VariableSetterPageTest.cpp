// The variable setter's own page on the real sheet (offscreen): each row builds a setter, checks
// what the page shows and greys, changes fields as a user would and ends with OK or Cancel.
#include "app/items/variables/VariableSetter.h"
#include "app/items/variables/VariableSetterHandler.h"
#include "tests/ui/items/ItemSheetFixture.h"
#include "ui/items/VariableSetterPropertiesDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <functional>

using namespace ostrel;
using namespace ostrel::test;

namespace {

using Page = VariableSetterPropertiesDlg;

// Runs the variable setter's page through a table of rows and compares flattened states instead of
// single fields. setterValues joins the stored fields with bars in the order variable, type,
// values, regex, frame, parse references, source, file, CSV, no overwrite, cascading, so
// user|1|ann,bob|||0|0||0|0|0 is a fixed list for user. enabledControls does the same for the
// page, with one digit per control. The test plays each row twice, ending with OK and with Cancel,
// and expects the changed values after the first and the old ones after the second.
std::wstring setterValues(const VariableSetter& setter)
{
    return setter.getVariableName() + L"|" + std::to_wstring(setter.getType()) + L"|" + setter.getValueList() + L"|"
        + setter.getRegex() + L"|" + setter.getTargetFrame() + L"|"
        + std::to_wstring(setter.getParseVariableReferences()) + L"|" + std::to_wstring(setter.getSourceType()) + L"|"
        + setter.getFileName() + L"|" + std::to_wstring(setter.getParseCSV()) + L"|"
        + std::to_wstring(setter.getNoOverWrite()) + L"|" + std::to_wstring(setter.getIsCascading());
}

// Which of the controls that belong to one way of setting the value are enabled, in the order
// values, expression, "...", frame, parse references, the two sources, file, "...", CSV.
std::string enabledControls(QWidget& sheet)
{
    // A fixed list gives 1000000000, with only the values enabled. An expression gives 0111111000,
    // and a file gives 0000000111.
    std::string shown;
    for (const int id :
        { Page::VALUES_ID, Page::REGEX_ID, Page::REGEX_HELPER_ID, Page::FRAME_ID, Page::PARSE_REFERENCES_ID,
            Page::SOURCE_IDS[0], Page::SOURCE_IDS[1], Page::FILE_ID, Page::FILE_CHOOSER_ID, Page::PARSE_CSV_ID })
        shown += control<QWidget>(sheet, id).isEnabled() ? '1' : '0';
    return shown;
}

// Toggles the box and does not force it on: a box that is already checked ends up cleared, which
// the last row of the table relies on.
void tick(QWidget& sheet, int id) { control<QCheckBox>(sheet, id).click(); }

// One run of the page: how the setter is prepared, what the page must show on opening, what the
// user does, and what the item and its handler report after OK.
struct SetterCase {
    const char* name;
    std::function<void(VariableSetter&)> build;
    // What the page shows when it opens: the variable's text, the checked way and the enabled
    // controls.
    QString shownVariable;
    // A position in Page::TYPE_IDS counted from 0, not the number the setter stores. Position 0
    // goes with stored type 1, position 1 with 2 and position 2 with 3.
    int shownType;
    std::string shownEnabled;
    Edit edit;
    // The result of setterValues after OK. After Cancel the test compares with the values taken
    // before the sheet opened instead.
    std::wstring changed;
    std::wstring label;
    // The handler's image after OK: the cascading one if the setter ends up cascading, otherwise
    // the one from its description.
    int image;
};

std::vector<SetterCase> setterCases()
{
    return {
        { "a new setter stores fixed values on OK though nothing changed", [](VariableSetter&) {}, QString(), 0,
            "1000000000", [](CResizablePropertySheet&) {}, L"|1||||0|0||0|0|0", L"Set $ to ",
            VariableSetterHandler::DESCRIPTION.image },
        { "fixed values for a variable of the list", [](VariableSetter& setter) { setter.setVariableName(L"nobody"); },
            QStringLiteral("nobody"), 0, "1000000000",
            [](CResizablePropertySheet& sheet) {
                // Picks an entry of the list, whereas the next row writes its name into the box as
                // free text; both ways end up in the stored variable.
                choose(sheet, Page::VARIABLE_ID, QStringLiteral("user"));
                type(sheet, Page::VALUES_ID, QStringLiteral("ann,bob"));
            },
            L"user|1|ann,bob|||0|0||0|0|0", L"Set $user to ann,bob", VariableSetterHandler::DESCRIPTION.image },
        { "a regex setter in a frame of the live page, cascading",
            [](VariableSetter& setter) {
                setter.setType(VariableSetter::TYPE_FIXED);
                // Nothing in this row touches the values again, and "kept" still appears in the
                // expected result: changing to an expression does not erase the fixed values.
                setter.setValueList(L"kept");
            },
            QString(), 0, "1000000000",
            [](CResizablePropertySheet& sheet) {
                control<QComboBox>(sheet, Page::VARIABLE_ID).setEditText(QStringLiteral("token"));
                // Has to come before the fields below, since the expression's controls are greyed
                // until then and click() on a disabled Qt button does nothing.
                click(sheet, Page::TYPE_IDS[1]);
                EXPECT_EQ(enabledControls(sheet), "0111111000") << "the expression's controls, not the values";
                type(sheet, Page::REGEX_ID, QStringLiteral("key=([0-9a-f]+)"));
                type(sheet, Page::FRAME_ID, QStringLiteral("main"));
                tick(sheet, Page::PARSE_REFERENCES_ID);
                click(sheet, Page::SOURCE_IDS[1]);
                tick(sheet, Page::NO_OVERWRITE_ID);
                // Besides the last stored field, this changes the handler's image to the cascading
                // one.
                tick(sheet, Page::CASCADE_ID);
            },
            L"token|2|kept|key=([0-9a-f]+)|main|1|1||0|1|1", L"Set $token to regex(key=([0-9a-f]+))",
            VariableSetterHandler::IMAGE_CASCADING },
        { "a regex setter opens with its fields and becomes a CSV file setter",
            [](VariableSetter& setter) {
                setter.setVariableName(L"password");
                setter.setType(VariableSetter::TYPE_REGEX);
                setter.setRegex(L"id=(\\d+)");
                setter.setTargetFrame(L"top");
                setter.setParseVariableReferences(true);
                // The page shows this source as the second button, SOURCE_IDS[1], and it is stored
                // as 1.
                setter.setSourceType(VariableSetter::SOURCE_RUNTIME_BODY);
                setter.setIsCascading(true);
            },
            QStringLiteral("password"), 1, "0111111000",
            [](CResizablePropertySheet& sheet) {
                EXPECT_EQ(control<QLineEdit>(sheet, Page::REGEX_ID).text(), QStringLiteral("id=(\\d+)"));
                EXPECT_EQ(control<QLineEdit>(sheet, Page::FRAME_ID).text(), QStringLiteral("top"));
                EXPECT_TRUE(control<QCheckBox>(sheet, Page::PARSE_REFERENCES_ID).isChecked());
                EXPECT_TRUE(control<QRadioButton>(sheet, Page::SOURCE_IDS[1]).isChecked());
                EXPECT_TRUE(control<QCheckBox>(sheet, Page::CASCADE_ID).isChecked());
                EXPECT_EQ(control<QComboBox>(sheet, Page::VARIABLE_ID).currentIndex(),
                    control<QComboBox>(sheet, Page::VARIABLE_ID).findText(QStringLiteral("password")))
                    << "a variable of the document is chosen from the list";
                // Only the type changes here. The expression, frame, references and source set
                // above are greyed but still stored, as id=(\d+)|top|1|1 in the expected values
                // shows.
                click(sheet, Page::TYPE_IDS[2]);
                EXPECT_EQ(enabledControls(sheet), "0000000111");
                type(sheet, Page::FILE_ID, QStringLiteral("data/users.csv"));
                tick(sheet, Page::PARSE_CSV_ID);
                // The box was checked on opening, so this click clears it: the last stored field
                // becomes 0 and the image returns to the ordinary one.
                tick(sheet, Page::CASCADE_ID);
            },
            L"password|3||id=(\\d+)|top|1|1|data/users.csv|1|0|0", L"Load $password from file data/users.csv",
            VariableSetterHandler::DESCRIPTION.image },
    };
}

} // namespace

// Both endings start from a new document and a newly built setter, so what OK stores cannot leak
// into the Cancel run.
TEST(VariableSetterPage, LoadsEveryFieldGreysTheOtherWaysAndStoresOnOkOnly)
{
    for (const SetterCase& c : setterCases()) {
        SCOPED_TRACE(c.name);
        for (const Ending ending : { Ending::Ok, Ending::Cancel }) {
            SCOPED_TRACE(ending == Ending::Ok ? "OK" : "Cancel");
            SheetDocument document;
            auto& setter = document.add<VariableSetter>();
            c.build(setter);
            // Taken after build has prepared the setter, so Cancel has to bring back these values
            // and not those of an untouched setter.
            const std::wstring before = setterValues(setter);
            // Puts the checks of the opening state in front of the row's own changes. runSheet
            // calls it while the sheet is open, so they see the page as it was loaded.
            const Edit edit = [&](CResizablePropertySheet& sheet) {
                EXPECT_EQ(sheet.getActivePage()->getCaption(), QStringLiteral("Variable Setter"));
                EXPECT_EQ(control<QComboBox>(sheet, Page::VARIABLE_ID).currentText(), c.shownVariable);
                EXPECT_TRUE(
                    control<QRadioButton>(sheet, Page::TYPE_IDS[static_cast<std::size_t>(c.shownType)]).isChecked());
                EXPECT_EQ(enabledControls(sheet), c.shownEnabled);
                // Only the variables the user defined are offered.
                EXPECT_EQ(control<QComboBox>(sheet, Page::VARIABLE_ID).findText(QStringLiteral("timestamp")), -1);
                c.edit(sheet);
            };
            const bool accepted = runSheet(document, setter, edit, ending);
            // Created after the sheet has closed, so that the label and image are read from the
            // setter as it now stands.
            const auto handler = document.factory->createHandler(setter);
            if (ending == Ending::Ok) {
                EXPECT_TRUE(accepted);
                EXPECT_EQ(setterValues(setter), c.changed);
                EXPECT_EQ(handler->getLabel(), c.label);
                EXPECT_EQ(handler->getImageIndex(), c.image);
                // All the fields changed on the page make one undo entry together, and so does OK
                // on a page where nothing was edited.
                ASSERT_EQ(document.getUndoStack().size(), 1u);
                EXPECT_EQ(document.modifiedCount, 1);
            } else {
                EXPECT_FALSE(accepted);
                EXPECT_EQ(setterValues(setter), before);
                // Equal values are not enough for Cancel: it must neither leave an undo entry nor
                // mark the document as modified.
                EXPECT_TRUE(document.getUndoStack().empty());
                EXPECT_EQ(document.modifiedCount, 0);
            }
        }
    }
}
