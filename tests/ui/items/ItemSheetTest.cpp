// The property sheet of each item type on real pages (offscreen): a row builds the item, opens its
// sheet through its handler, changes fields as a user would and ends with OK or Cancel, or types
// a value the page must refuse with its message.
#include "app/tree/ItemHandler.h"
#include "app/browserhost/JumpActionChoices.h"
#include "app/items/checks/Assertion.h"
#include "app/items/checks/ContentCheckItem.h"
#include "app/items/checks/Timer.h"
#include "app/tree/PageItemHandlers.h"
#include "core/browser/SpiderItem.h"
#include "app/items/checks/VariableCheck.h"
#include "app/items/http/FormPartItem.h"
#include "app/items/http/Parameter.h"
#include "app/items/http/Request.h"
#include "app/items/scripthost/WSHItem.h"
#include "core/browser/Execute.h"
#include "core/browser/KeysItem.h"
#include "core/browser/MessageBoxItem.h"
#include "core/browser/WindowTextCheck.h"
#include "core/browser/ResponseCheckItem.h"
#include "core/engine/Increment.h"
#include "core/engine/Step.h"
#include "core/engine/TestItem.h"
#include "core/model/ReferenceItem.h"
#include "tests/ui/items/ItemSheetFixture.h"
#include "tests/support/FakeBrowser.h"
#include "ui/items/AssertionPropertiesDlg.h"
#include "ui/items/CSpiderPlanDlg.h"
#include "ui/items/DocumentationDlg.h"
#include "ui/items/EditScriptDialog.h"
#include "ui/items/FormPartPropertiesDlg.h"
#include "ui/items/SpiderItemPropertiesDlg.h"
#include "ui/items/TimerPropertiesDlg.h"
#include "ui/toolkit/CBasePropertyPage.h"
#include "ui/toolkit/CScintillaWnd.h"
#include "ui/toolkit/TreeIcons.h"

#include <QCheckBox>
#include <QImage>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// A bad entry made on top of the case's valid edits. Pressing OK must then show exactly this
// message and leave the item as it was.
struct Refusal {
    Edit edit;
    std::wstring message;
    // The answer to the message (a question keeps the page open on Cancel).
    int answer = IDOK;
};

// One row of the table, played several times on fresh documents: after OK the item must read as
// changed, after Cancel or a refusal as it did before the sheet. The build function therefore has
// to give an equal item on each call.
struct SheetCase {
    const char* name;
    std::function<ScriptItem&(SheetDocument&)> build;
    Edit edit;
    // The values the item shows, as one text: compared before and after the sheet.
    std::function<std::wstring(ScriptItem&)> values;
    std::wstring changed;
    std::vector<Refusal> refusals;
};

// Joins the step's fields with bars so that one string comparison covers them; flags print as 0 or
// 1. The cast is unchecked, as in the other values functions, so a case must pair its build with
// the function for the same type. Checkout|3|1|password|1|1 reads as name, repetitions, repeat
// type, variable, increment automatically, increment all.
std::wstring stepValues(ScriptItem& item)
{
    const auto& step = static_cast<Step&>(item);
    return step.getName() + L"|" + std::to_wstring(step.getRepetitions()) + L"|" + std::to_wstring(step.getRepeatType())
        + L"|" + step.getRepeatVariable() + L"|" + std::to_wstring(step.getIncrementAutomatically()) + L"|"
        + std::to_wstring(step.getIncrementAll());
}

std::wstring incrementValues(ScriptItem& item)
{
    const auto& increment = static_cast<Increment&>(item);
    return std::to_wstring(increment.getIsSpecific()) + L"|" + increment.getVariableName() + L"|"
        + std::to_wstring(increment.getStrategy()) + L"|" + std::to_wstring(increment.getPrecision());
}

// The script and the source file are both printed whatever the source type is, so a case can show
// that choosing one source leaves the other's value in place.
std::wstring scriptValues(ScriptItem& item)
{
    const auto& execute = static_cast<Execute&>(item);
    return execute.getName() + L"|" + execute.getScript() + L"|" + std::to_wstring(execute.getAllowPluginAccess())
        + L"|" + execute.getFrameName() + L"|" + execute.getSourceFile() + L"|"
        + std::to_wstring(execute.getSourceType());
}

// Starting point shared by the script cases and the test of the Test button. Go and go(); turn up
// again in expected texts further down, so a change here has to be made there too.
Execute& addScript(SheetDocument& d)
{
    auto& item = d.add<Execute>(Execute::NO_IMAGE);
    item.setName(L"Go");
    item.setScript(L"go();");
    return item;
}

std::wstring timerValues(ScriptItem& item)
{
    const auto& timer = static_cast<Timer&>(item);
    return std::to_wstring(timer.getWaitType()) + L"|" + timer.getWaitMs() + L"|" + timer.getLowerMs() + L"|"
        + timer.getUpperMs() + L"|" + std::to_wstring(timer.getCascade());
}

std::wstring variableCheckValues(ScriptItem& item)
{
    const auto& check = static_cast<VariableCheck&>(item);
    return check.getVariableName() + L"|" + check.getRegex();
}

std::wstring contentCheckValues(ScriptItem& item)
{
    const auto& check = static_cast<ContentCheckItem&>(item);
    return check.getPattern() + L"|" + std::to_wstring(check.getType()) + L"|" + std::to_wstring(check.getSearchMode())
        + L"|" + std::to_wstring(check.getUseRegex()) + L"|" + std::to_wstring(check.getCheckRuntimeBodyContent())
        + L"|" + std::to_wstring(check.getCheckMessageBoxes());
}

std::wstring assertionValues(ScriptItem& item)
{
    const auto& a = static_cast<Assertion&>(item);
    // An assertion may have no failure action, and that is printed as a dash. Otherwise its
    // description stands last, in the same words firstJumpAction() gives for the expected side.
    const std::wstring action = a.getFailureAction() ? JumpActionChoices::describe(*a.getFailureAction()) : L"-";
    return std::to_wstring(a.getViolationAction()) + L"|" + std::to_wstring(a.getCascadeBehaviour()) + L"|"
        + std::to_wstring(a.getCaptureScreenShot()) + L"|" + std::to_wstring(a.getScalingPercent()) + L"|"
        + std::to_wstring(a.getCaptureDuplicates()) + L"|" + std::to_wstring(a.getScroll()) + L"|"
        + std::to_wstring(a.getWaitToPass()) + L"|" + std::to_wstring(a.getWaitSeconds()) + L"|" + action;
}

// The description of the continuation the test chooses (the list's second entry).
std::wstring firstJumpAction()
{
    // Taken from the choices themselves, so the expected text follows their wording and order.
    // Prototype 0 belongs to row 1 of the page's list: the assertion case picks index 1 and
    // expects this description.
    const JumpActionChoices choices;
    return JumpActionChoices::describe(*choices.getPrototypes().at(0));
}

std::wstring responseCheckValues(ScriptItem& item)
{
    const auto& check = static_cast<ResponseCheckItem&>(item);
    return std::to_wstring(check.getMinSeconds()) + L"|" + std::to_wstring(check.getMaxSeconds()) + L"|"
        + std::to_wstring(check.getCheckSize()) + L"|" + std::to_wstring(check.getMinSizeKB()) + L"|"
        + std::to_wstring(check.getMaxSizeKB());
}

std::wstring parameterValues(ScriptItem& item)
{
    const auto& parameter = static_cast<Parameter&>(item);
    return parameter.getName() + L"=" + parameter.getValue() + L"|" + std::to_wstring(parameter.getMethod()) + L"|"
        + std::to_wstring(parameter.isSendEquals());
}

std::wstring requestValues(ScriptItem& item)
{
    auto& request = static_cast<Request&>(item);
    return request.getProtocol(Request::Substitute::No) + L"://" + request.getHost(Request::Substitute::No)
        + request.getPath(Request::Substitute::No) + L"|" + request.getLabel(Request::Substitute::No) + L"|"
        + request.getTargetFrame() + L"|" + std::to_wstring(request.isActive()) + L"|"
        + std::to_wstring(request.getDefaultMethod()) + L"|" + std::to_wstring(request.getWaitForSubRequests());
}

std::wstring testValues(ScriptItem& item)
{
    auto& test = static_cast<TestItem&>(item);
    return test.getTitle() + L"|" + test.getTemplate() + L"|" + std::to_wstring(test.getReferences().size());
}

std::wstring formPartValues(ScriptItem& item)
{
    const auto& part = static_cast<FormPartItem&>(item);
    std::wstring content;
    for (const char byte : part.getContent()) {
        // Going through unsigned char keeps a byte such as 0xFF at 255 where char is signed.
        // Printable ASCII is copied; other bytes become a backslash, an x and their decimal value,
        // so a line feed reads \x10 and 0xFF reads \x255.
        const auto code = static_cast<unsigned char>(byte);
        content += code >= 0x20 && code < 0x7F ? std::wstring(1, static_cast<wchar_t>(code))
                                               : L"\\x" + std::to_wstring(code);
    }
    std::wstring headers;
    // A carriage return or line feed left in the headers becomes visible text, so a stray break at
    // their end shows up in the comparison.
    for (const wchar_t c : part.getHeaders())
        headers += c == L'\r' ? std::wstring(L"\\r") : c == L'\n' ? std::wstring(L"\\n") : std::wstring(1, c);
    return headers + L"|" + content + L"|" + std::to_wstring(part.getSubstituteVariables()) + L"|"
        + part.getSourceType() + L"|" + part.getSourceFile();
}

// Flags are packed without bars: browse links, click buttons and random walk in the first group;
// capture, loop, duplicate filter and close popups in the fourth. Brackets show where an exclusion
// ends, and the order of the exclusions counts. So 010|1:main|1|0111 means buttons without links,
// in target type 1 with frame main.
std::wstring spiderValues(ScriptItem& item)
{
    auto& spider = static_cast<SpiderItem&>(item);
    std::wstring exclusions;
    for (const std::wstring& pattern : spider.getExclusions())
        exclusions += L"[" + pattern + L"]";
    return std::to_wstring(spider.getBrowseLinks()) + std::to_wstring(spider.getClickButtons())
        + std::to_wstring(spider.getRandomWalk()) + L"|" + std::to_wstring(spider.getTargetType()) + L":"
        + spider.getTargetFrame() + L"|" + std::to_wstring(spider.getNavigationMode()) + L"|"
        + std::to_wstring(spider.getCaptureResponses()) + std::to_wstring(spider.getLoopAutomatically())
        + std::to_wstring(spider.getFilterDuplicateLinks()) + std::to_wstring(spider.getClosePopups()) + L"|"
        + exclusions;
}

std::wstring keysValues(ScriptItem& item)
{
    const auto& keys = static_cast<KeysItem&>(item);
    return keys.getKeys() + L"|" + std::to_wstring(keys.getRunInBackground()) + L"|"
        + std::to_wstring(keys.getDelaySeconds()) + L"|" + keys.getWindowCaption() + L"|"
        + std::to_wstring(keys.getAutoFocus());
}

std::wstring messageBoxValues(ScriptItem& item)
{
    const auto& box = static_cast<MessageBoxItem&>(item);
    return box.getMessage() + L"|" + std::to_wstring(box.getResponse()) + L"|" + std::to_wstring(box.getUseRegex())
        + L"|" + box.getWaitTimeSeconds() + L"|" + std::to_wstring(box.getCascade());
}

std::wstring windowTextValues(ScriptItem& item)
{
    const auto& check = static_cast<WindowTextCheck&>(item);
    return check.getText() + L"|" + std::to_wstring(check.getSearchWindowType()) + L"|"
        + std::to_wstring(check.getUseRegex()) + L"|" + check.getSearchWindowName() + L"|" + check.getWindowClass();
}

std::wstring scriptHostValues(ScriptItem& item)
{
    const auto& host = static_cast<WSHItem&>(item);
    return host.getScriptEngineName() + L"|" + host.getScriptText();
}

// Reads the item name, which is separate from the step name that stepValues prints: the
// documentation case leaves the step called Login and changes the item name from first to Sign in.
std::wstring documentationValues(ScriptItem& item)
{
    const auto& step = static_cast<Step&>(item);
    return step.getItemName() + L"|" + step.getDocumentation();
}

// Messages are compared as whole texts, so these strings must match the page's wording to the
// letter.
const std::wstring REPETITION_RANGE = L"Please enter an integer between 0 and 32767.";
const std::wstring NO_VARIABLE = L"If you select to repeat over variable values then you must choose a valid variable";

// The lambdas run when the test plays a row, not when the table is built. Control IDs have a
// meaning only within the sheet of their own row, as numbers repeat between sheets: 1115 takes a
// percentage for the assertion, the keys for the keys item and the content for the form part.
std::vector<SheetCase> sheetCases()
{
    return {
        { "step repeated a fixed number of times",
            [](SheetDocument& d) -> ScriptItem& { return d.add<Step>(L"Login"); },
            [](CResizablePropertySheet& sheet) {
                // This edit does not type the password that the expected text shows as repeat
                // variable. It comes from the document's variables: the case that clears them has
                // an empty part in that place.
                type(sheet, 1000, QStringLiteral("Checkout"));
                type(sheet, 1038, QStringLiteral("3"));
            },
            stepValues, L"Checkout|3|1|password|1|1",
            {
                { [](CResizablePropertySheet& sheet) { type(sheet, 1038, QStringLiteral("32768")); },
                    REPETITION_RANGE },
                { [](CResizablePropertySheet& sheet) { type(sheet, 1038, QStringLiteral("three")); },
                    REPETITION_RANGE },
            } },
        { "step repeated over a variable", [](SheetDocument& d) -> ScriptItem& { return d.add<Step>(L"Login"); },
            [](CResizablePropertySheet& sheet) {
                // This click selects repeating over a variable, so the repeat type reads 2 where
                // the neighbouring cases have 1. The repetitions stay at 1, and the increment
                // automatically flag ends as 0.
                click(sheet, 1094);
                choose(sheet, 1096, QStringLiteral("user"));
                click(sheet, 1271);
            },
            stepValues, L"Login|1|2|user|0|1", {} },
        { "step over a variable in a document without variables",
            [](SheetDocument& d) -> ScriptItem& {
                // Has to be done before the sheet opens, so that the page has no variable to
                // offer. Renaming alone is then accepted, while the refusal also chooses to repeat
                // over a variable and has nothing valid to name.
                d.variables.clear();
                return d.add<Step>(L"Login");
            },
            [](CResizablePropertySheet& sheet) { type(sheet, 1000, QStringLiteral("Renamed")); }, stepValues,
            L"Renamed|1|1||1|1", { { [](CResizablePropertySheet& sheet) { click(sheet, 1094); }, NO_VARIABLE } } },
        { "increment of one variable at random", [](SheetDocument& d) -> ScriptItem& { return d.add<Increment>(); },
            [](CResizablePropertySheet& sheet) {
                click(sheet, 1059);
                choose(sheet, 1060, QStringLiteral("user"));
                click(sheet, 1094);
                control<QSpinBox>(sheet, 1454).setValue(5);
            },
            incrementValues, L"1|user|1|5", {} },
        { "timer waiting a random time", [](SheetDocument& d) -> ScriptItem& { return d.add<Timer>(); },
            [](CResizablePropertySheet& sheet) {
                // The valid edits choose the random wait, and the refusals then type soon or 0
                // into field 1115. As those edits run first, the expected message shows that this
                // field is checked even while the random wait is selected. The upper limit accepts
                // a variable reference.
                click(sheet, 1411);
                type(sheet, 1116, QStringLiteral("200"));
                type(sheet, 1117, QStringLiteral("${upper}"));
                click(sheet, 1151);
            },
            timerValues, L"1|1000|200|${upper}|1",
            { { [](CResizablePropertySheet& sheet) { type(sheet, 1115, QStringLiteral("soon")); },
                  std::wstring(TimerPropertiesDlg::NOT_POSITIVE_TEXT), IDCANCEL },
                { [](CResizablePropertySheet& sheet) { type(sheet, 1115, QStringLiteral("0")); },
                    std::wstring(TimerPropertiesDlg::NOT_POSITIVE_TEXT), IDCANCEL } } },
        { "inline script in a frame with plug-in access", [](SheetDocument& d) -> ScriptItem& { return addScript(d); },
            [](CResizablePropertySheet& sheet) {
                type(sheet, EditScriptDialog::NAME_ID, QStringLiteral("Submit"));
                control<QComboBox>(sheet, EditScriptDialog::FRAME_ID).setEditText(QStringLiteral("main"));
                click(sheet, EditScriptDialog::PLUGIN_ID);
                auto& editor = control<CScintillaWnd>(sheet, CScintillaWnd::CONTROL_ID);
                EXPECT_TRUE(editor.isEnabled());
                EXPECT_FALSE(control<QLineEdit>(sheet, EditScriptDialog::SOURCE_FILE_ID).isEnabled());
                // The carriage return and line feed have to come back unchanged, so the line ends
                // must not be normalised on the way from the editor to the item.
                editor.setText(std::wstring(L"document.forms[0].submit();\r\nstop();"));
            },
            scriptValues, L"Submit|document.forms[0].submit();\r\nstop();|1|main||0", {} },
        // The file name is checked only for the file source; the editor's text is kept as it was.
        { "script from a file", [](SheetDocument& d) -> ScriptItem& { return addScript(d); },
            [](CResizablePropertySheet& sheet) {
                // Must come first: the click switches the source to the file, which greys the
                // editor and opens Browse. The refusal then empties the file name, an error for
                // this source. The script go(); stays in the item beside the file name.
                click(sheet, EditScriptDialog::FILE_ID);
                EXPECT_FALSE(control<CScintillaWnd>(sheet, CScintillaWnd::CONTROL_ID).isEnabled());
                EXPECT_TRUE(control<QPushButton>(sheet, EditScriptDialog::BROWSE_ID).isEnabled());
                type(sheet, EditScriptDialog::SOURCE_FILE_ID, QStringLiteral("${dir}/login.js"));
            },
            scriptValues, L"Go|go();|0||${dir}/login.js|1",
            { { [](CResizablePropertySheet& sheet) { type(sheet, EditScriptDialog::SOURCE_FILE_ID, QString()); },
                std::wstring(EditScriptDialog::NO_SOURCE_FILE) } } },
        // Unticking "Links" greys the modes and the duplicate filter but keeps what they hold.
        { "spider keeping to one frame",
            [](SheetDocument& d) -> ScriptItem& {
                auto& spider = d.add<SpiderItem>();
                // Two patterns to start with, so that removing one and adding another shows which
                // row was hit and where the new one goes.
                spider.getExclusions() = { L"logout", L"^mailto" };
                return spider;
            },
            [](CResizablePropertySheet& sheet) {
                click(sheet, 1285);
                click(sheet, 1094);
                type(sheet, 1115, QStringLiteral("main"));
                // Row 0 is logout. The click on 1271 removes the selected row and leaves ^mailto;
                // the click on 1270 then appends the pattern just typed, so the list ends as
                // [^mailto][\.pdf$].
                control<QListWidget>(sheet, 1286).setCurrentRow(0);
                click(sheet, 1271);
                type(sheet, 1098, QStringLiteral("\\.pdf$"));
                click(sheet, 1270);
                click(sheet, 1450);
            },
            spiderValues, L"010|1:main|1|0111|[^mailto][\\.pdf$]", {} },
        { "variable check",
            [](SheetDocument& d) -> ScriptItem& {
                auto& check = d.add<VariableCheck>();
                check.setVariableName(L"user");
                check.setRegex(L"^a");
                return check;
            },
            [](CResizablePropertySheet& sheet) {
                // setEditText() enters a name that need not be among the rows of the list, and
                // ${which} must be stored as typed.
                control<QComboBox>(sheet, 1382).setEditText(QStringLiteral("${which}"));
                type(sheet, 1383, QStringLiteral("\\d+"));
            },
            variableCheckValues, L"${which}|\\d+", {} },
        { "content check",
            [](SheetDocument& d) -> ScriptItem& {
                auto& check = d.add<ContentCheckItem>();
                check.setPattern(L"Welcome");
                return check;
            },
            [](CResizablePropertySheet& sheet) {
                type(sheet, 1055, QStringLiteral("Proceed?"));
                click(sheet, 1053);
                click(sheet, 1072);
                click(sheet, 1109);
                click(sheet, 1147);
            },
            contentCheckValues, L"Proceed?|0|1|1|0|1", {} },
        { "content check with a search mode the page cannot show",
            [](SheetDocument& d) -> ScriptItem& {
                auto& check = d.add<ContentCheckItem>();
                // OK must leave this value alone instead of writing back what the page's controls
                // happen to show, hence the 2 as third part of the expected text.
                check.setSearchMode(2);
                return check;
            },
            [](CResizablePropertySheet& sheet) { click(sheet, 1134); }, contentCheckValues, L"|1|2|0|1|0", {} },
        { "assertion", [](SheetDocument& d) -> ScriptItem& { return d.add<Assertion>(); },
            [](CResizablePropertySheet& sheet) {
                choose(sheet, 1057, QStringLiteral("Mark as Failed"));
                click(sheet, 1125);
                // Picked by index because the wording comes from JumpActionChoices: row 1 is its
                // first prototype, the one firstJumpAction() describes.
                control<QComboBox>(sheet, 1058).setCurrentIndex(1);
                click(sheet, 1126);
                // 50 is within the range. The refusals replace it with 250 and 0 after these edits
                // have switched capture on; the next case types 250 with capture off, and there it
                // is accepted and stored.
                type(sheet, 1115, QStringLiteral("50"));
                click(sheet, 1299);
                control<QSpinBox>(sheet, 1459).setValue(12);
            },
            assertionValues, L"1|1|1|50|0|0|1|12|" + firstJumpAction(),
            { { [](CResizablePropertySheet& sheet) { type(sheet, 1115, QStringLiteral("250")); },
                  std::wstring(AssertionPropertiesDlg::SCALING_RANGE_TEXT) },
                { [](CResizablePropertySheet& sheet) { type(sheet, 1115, QStringLiteral("0")); },
                    std::wstring(AssertionPropertiesDlg::SCALING_RANGE_TEXT) } } },
        { "assertion without capture keeps any scaling",
            [](SheetDocument& d) -> ScriptItem& { return d.add<Assertion>(); },
            [](CResizablePropertySheet& sheet) { type(sheet, 1115, QStringLiteral("250")); }, assertionValues,
            L"0|0|0|250|0|0|0|0|-", {} },
        { "response check whose size check is switched off keeps the sizes",
            [](SheetDocument& d) -> ScriptItem& {
                auto& check = d.add<ResponseCheckItem>();
                // The size check starts switched on with a maximum of 100, so that the edit can
                // switch it off and show that OK keeps the 100.
                check.setCheckSize(true);
                check.setMaxSizeKB(100);
                return check;
            },
            [](CResizablePropertySheet& sheet) {
                control<QSpinBox>(sheet, 1342).setValue(2);
                control<QSpinBox>(sheet, 1343).setValue(5);
                click(sheet, 1347);
                // setValue() works on a disabled spin box as well, so the 10 is stored as the
                // minimum although the field is greyed, as the next line checks.
                control<QSpinBox>(sheet, 1344).setValue(10);
                EXPECT_FALSE(control<QSpinBox>(sheet, 1344).isEnabled());
            },
            responseCheckValues, L"2|5|0|10|100", {} },
        { "parameter", [](SheetDocument& d) -> ScriptItem& { return d.add<Parameter>(L"user", L"alice", false, 0); },
            [](CResizablePropertySheet& sheet) {
                type(sheet, 1001, QStringLiteral("login"));
                type(sheet, 1002, QStringLiteral("${user}"));
                click(sheet, 1273);
                click(sheet, 1109);
            },
            parameterValues, L"login=${user}|2|1", {} },
        { "request made a sub-request sent by POST",
            [](SheetDocument& d) -> ScriptItem& {
                auto& request = d.add<Request>();
                // Stored in upper case, while the page's list shows https and OK writes that back,
                // so the expected URL begins in lower case.
                request.setProtocol(L"HTTPS");
                request.setHost(L"shop.test:8443");
                request.setPath(L"/login");
                request.setDefaultMethod(Request::METHOD_GET);
                return request;
            },
            [](CResizablePropertySheet& sheet) {
                EXPECT_EQ(control<QComboBox>(sheet, 1096).currentText(), QStringLiteral("https"));
                type(sheet, 1009, QStringLiteral("/account"));
                type(sheet, 1115, QStringLiteral("Account"));
                // Makes the request a sub-request: its active flag ends as 0 and the host field is
                // greyed. The host set by build, port included, is still part of the expected URL.
                click(sheet, 1094);
                EXPECT_FALSE(control<QLineEdit>(sheet, 1008).isEnabled());
                click(sheet, 1085);
            },
            requestValues, L"https://shop.test:8443/account|Account||0|2|0", {} },
        { "test retitled with a reference added",
            [](SheetDocument& d) -> ScriptItem& {
                // The reference has to be in the document before the sheet opens, since the page
                // offers it by ID and title, joined as REQ-7 - Login works. The test item is added
                // last and returned, so its sheet is the one that opens.
                auto& reference = d.add<ReferenceItem>();
                reference.setReferenceId(L"REQ-7");
                reference.setTitle(L"Login works");
                return d.add<TestItem>(L"Login");
            },
            [](CResizablePropertySheet& sheet) {
                type(sheet, 1391, QStringLiteral("Checkout"));
                choose(sheet, 1396, QStringLiteral("REQ-7 - Login works"));
                click(sheet, 1270);
            },
            testValues, L"Checkout||1", {} },
        { "form part typed in the script keeps its header line breaks",
            [](SheetDocument& d) -> ScriptItem& {
                return d.add<FormPartItem>("Content-Disposition: form-data; name=\"note\"\r\n\r\nhello");
            },
            [](CResizablePropertySheet& sheet) {
                // The line break is stored as a single line feed, with no carriage return put
                // before it: bye\x10now, where 10 is the decimal code. The headers come back
                // without the blank line that separated them from hello.
                replaceText(control<QPlainTextEdit>(sheet, 1115), QStringLiteral("bye\nnow"));
                click(sheet, 1272);
            },
            formPartValues, L"Content-Disposition: form-data; name=\"note\"|bye\\x10now|1|script|",
            { { [](CResizablePropertySheet& sheet) { click(sheet, 1095); },
                std::wstring(FormPartPropertiesDlg::NO_SOURCE_FILE_TEXT) } } },
        { "binary upload read from a file keeps its bytes",
            [](SheetDocument& d) -> ScriptItem& {
                // The length is given because the content holds a zero byte, at which a plain
                // string literal would end. The header's 58 characters, 4 for the two line breaks
                // and 3 content bytes make 65; a change to the text has to change this number too.
                return d.add<FormPartItem>(std::string_view(
                    "Content-Disposition: form-data; name=\"f\"; filename=\"a.bin\"\r\n\r\n\x01\x00\xff", 65));
            },
            [](CResizablePropertySheet& sheet) {
                // The placeholder counts the content bytes 01, 00 and FF. It is display text, so
                // the field is greyed and OK must not write it back: the expected \x1\x0\x255
                // shows that the bytes survive.
                EXPECT_EQ(control<QPlainTextEdit>(sheet, 1115).toPlainText(),
                    QStringLiteral("<3 bytes of binary data: cannot be edited>"));
                EXPECT_FALSE(control<QPlainTextEdit>(sheet, 1115).isEnabled());
                click(sheet, 1095);
                // The blanks around the name are trimmed on the way to the item: the expected file
                // is /data/a.bin.
                type(sheet, 1424, QStringLiteral("  /data/a.bin "));
            },
            formPartValues,
            L"Content-Disposition: form-data; name=\"f\"; filename=\"a.bin\"|\\x1\\x0\\x255|0|file|/data/a.bin", {} },
        // The arrows step the delay's edit; the edit takes one more than they reach.
        { "keys sent in the background to a window", [](SheetDocument& d) -> ScriptItem& { return d.add<KeysItem>(); },
            [](CResizablePropertySheet& sheet) {
                replaceText(control<QPlainTextEdit>(sheet, 1115), QStringLiteral("alice\ttop"));
                click(sheet, 1444);
                // The arrows are spin box 1447 and the number itself stands in edit 1445. Setting
                // the first to 7 has to carry over to the second, where the refusals type 32769,
                // one above the limit.
                control<QSpinBox>(sheet, 1447).setValue(7);
                type(sheet, 1446, QStringLiteral("Sign in"));
                click(sheet, 1481);
            },
            keysValues, L"alice\ttop|1|7|Sign in|1",
            { { [](CResizablePropertySheet& sheet) { type(sheet, 1445, QStringLiteral("32769")); },
                  L"Please enter an integer between 0 and 32768." },
                { [](CResizablePropertySheet& sheet) { type(sheet, 1445, QStringLiteral("soon")); },
                    L"Please enter an integer between 0 and 32768." } } },
        { "message box answered with Cancel, cascading",
            [](SheetDocument& d) -> ScriptItem& {
                return d.add<MessageBoxItem>(L"Proceed?", MessageBoxItem::DEFAULT_TYPE, MessageBoxItem::RESPONSE_OK);
            },
            [](CResizablePropertySheet& sheet) {
                // Checks that the page loaded the response given in build, before the next click
                // changes it to the 2 of the expected text.
                EXPECT_TRUE(control<QRadioButton>(sheet, 1093).isChecked());
                click(sheet, 1094);
                click(sheet, 1388);
                type(sheet, 1414, QStringLiteral("${wait}"));
                click(sheet, 1438);
            },
            messageBoxValues, L"Proceed?|2|1|${wait}|1", {} },
        // The caption is taken as typed, spaces and all; only an empty one is refused.
        { "window caption looked for in another window",
            [](SheetDocument& d) -> ScriptItem& {
                auto& check = d.add<WindowTextCheck>();
                check.setText(L"Login");
                return check;
            },
            [](CResizablePropertySheet& sheet) {
                type(sheet, 1461, QStringLiteral(" Sign in "));
                click(sheet, 1464);
                type(sheet, 1463, QStringLiteral("Desktop"));
                click(sheet, 1462);
                control<QComboBox>(sheet, 1460).setEditText(QStringLiteral("Static"));
            },
            windowTextValues, L" Sign in |1|1|Desktop|Static",
            { { [](CResizablePropertySheet& sheet) { type(sheet, 1461, QString()); },
                L"Please enter a non-blank value for the window text to search for!" } } },
        { "script host item with its source",
            [](SheetDocument& d) -> ScriptItem& { return d.add<WSHItem>(L"Checker"); },
            [](CResizablePropertySheet& sheet) {
                type(sheet, 1115, QStringLiteral("Auditor"));
                // The text here has plain line feeds, against the CR LF pairs of the inline script
                // case; both kinds must come back as set.
                control<CScintillaWnd>(sheet, 1431).setText(std::wstring(L"function execute() {\n    return true;\n}"));
            },
            scriptHostValues, L"Auditor|function execute() {\n    return true;\n}", {} },
        { "documentation of a step",
            [](SheetDocument& d) -> ScriptItem& {
                auto& step = d.add<Step>(L"Login");
                step.setItemName(L"first");
                step.setDocumentation(L"<b>kept</b>");
                return step;
            },
            [](CResizablePropertySheet& sheet) {
                // The page at index 2 has to be current before its name field is typed into. If it
                // cannot be opened, the ASSERT leaves the edit at once, and the comparison after
                // OK fails too.
                ASSERT_TRUE(sheet.setActivePage(2));
                type(sheet, DocumentationDlg::NAME_ID, QStringLiteral("Sign in"));
            },
            // Only the name changed: the documentation stays byte for byte.
            documentationValues, L"Sign in|<b>kept</b>", {} },
    };
}

// Plays each row with OK, with Cancel, and with OK after each of its refusal edits. Every run gets
// its own document and item, so undo entries and modification counts start afresh, and the traces
// name the row and the ending in a failure message.
TEST(ItemSheet, EachItemTypeLoadsValidatesAppliesAndCancels)
{
    for (const SheetCase& c : sheetCases()) {
        SCOPED_TRACE(c.name);
        {
            SCOPED_TRACE("OK");
            SheetDocument document;
            ScriptItem& item = c.build(document);
            // The result tells whether the sheet applied anything: true here, false after a plain
            // Cancel or a refusal.
            EXPECT_TRUE(runSheet(document, item, c.edit, Ending::Ok));
            EXPECT_EQ(c.values(item), c.changed);
            // However many fields the edit changed, OK must be undoable as one entry and report
            // the document modified once.
            EXPECT_EQ(document.getUndoStack().size(), 1u);
            EXPECT_EQ(document.modifiedCount, 1);
        }
        {
            SCOPED_TRACE("Cancel");
            SheetDocument document;
            ScriptItem& item = c.build(document);
            const std::wstring before = c.values(item);
            // The edits live in the page's controls until OK or Apply, so a cancelled sheet must
            // leave neither a changed value nor an undo entry.
            EXPECT_FALSE(runSheet(document, item, c.edit, Ending::Cancel));
            EXPECT_EQ(c.values(item), before);
            EXPECT_TRUE(document.getUndoStack().empty());
            EXPECT_EQ(document.modifiedCount, 0);
        }
        for (const Refusal& refusal : c.refusals) {
            SCOPED_TRACE("refused: " + QString::fromStdWString(refusal.message).toStdString());
            SheetDocument document;
            ScriptItem& item = c.build(document);
            const std::wstring before = c.values(item);
            // Must exist before the sheet runs, because the message comes up during OK. It gives
            // the row's answer and records the text.
            test::MessageScript messages(refusal.answer);
            // The valid edits first: a refusal must keep every field from the item.
            const Edit edits = [&](CResizablePropertySheet& sheet) {
                c.edit(sheet);
                refusal.edit(sheet);
            };
            // OK is pressed, yet the run reports false, because the refusing page kept the sheet
            // from applying.
            EXPECT_FALSE(runSheet(document, item, edits, Ending::Ok));
            // One text exactly: a second message for the same entry, or one caused by the valid
            // edits, would make the lists differ.
            EXPECT_EQ(messages.texts(), std::vector { refusal.message });
            EXPECT_EQ(c.values(item), before);
            EXPECT_TRUE(document.getUndoStack().empty());
        }
    }
}

// Covers a path the table leaves out: Apply writes the change at once, and a Cancel afterwards
// closes the sheet without taking it back.
TEST(ItemSheet, ApplyThenCancelKeepsTheChangeUndoableAndTheDocumentModified)
{
    SheetDocument document;
    auto& step = document.add<Step>(L"Login");
    const Edit applyThenCancel = [](CResizablePropertySheet& sheet) {
        type(sheet, 1000, QStringLiteral("Checkout"));
        sheet.getApplyButton()->click();
    };
    // True despite Cancel, since Apply has already changed the step. One undo entry and one
    // modification report show that closing added nothing to them.
    EXPECT_TRUE(runSheet(document, step, applyThenCancel, Ending::Cancel));
    EXPECT_EQ(step.getName(), L"Checkout");
    EXPECT_EQ(document.modifiedCount, 1);
    ASSERT_EQ(document.getUndoStack().size(), 1u);
}

// "Add" refuses a blank pattern with its message; "Links" and "Specific Frame" decide what applies.
TEST(ItemSheet, SpiderPageRefusesBlankExclusionsAndGreysWhatDoesNotApply)
{
    SheetDocument document;
    auto& spider = document.add<SpiderItem>();
    test::MessageScript messages(IDOK);
    const Edit edit = [](CResizablePropertySheet& sheet) {
        // State before anything is clicked: links are browsed, so the mode button is open, while
        // the frame name stays greyed until a specific frame is chosen.
        EXPECT_TRUE(control<QRadioButton>(sheet, 1273).isEnabled());
        EXPECT_FALSE(control<QLineEdit>(sheet, 1115).isEnabled());
        // An empty text and one of spaces and a tab both count as blank. Each is refused with its
        // own message, which gives the two texts expected at the end, and neither reaches the
        // list.
        for (const QString& blank : { QString(), QStringLiteral("  \t") }) {
            type(sheet, 1098, blank);
            click(sheet, 1270);
        }
        EXPECT_EQ(control<QListWidget>(sheet, 1286).count(), 0);
        click(sheet, 1285);
        // The click before this one switches links off and this one selects the specific frame, so
        // the states checked next are the reverse of those at the start.
        click(sheet, 1094);
        EXPECT_FALSE(control<QRadioButton>(sheet, 1273).isEnabled());
        EXPECT_FALSE(control<QRadioButton>(sheet, 1284).isEnabled());
        EXPECT_FALSE(control<QCheckBox>(sheet, 1449).isEnabled());
        EXPECT_TRUE(control<QLineEdit>(sheet, 1115).isEnabled());
    };
    EXPECT_TRUE(runSheet(document, spider, edit, Ending::Ok));
    EXPECT_EQ(messages.texts(), std::vector<std::wstring>(2, std::wstring(spiderpage::BLANK_EXCLUSION)));
    EXPECT_TRUE(spider.getExclusions().empty());
    EXPECT_FALSE(spider.getBrowseLinks());
}

// A page of one link and one button, as the spider's plan script reports it.
class PlanPageBrowser : public FakeBrowser {
public:
    PlanPageBrowser() { frames.push_back({ FrameId { "top" }, {}, L"", L"http://shop.test/" }); }
    std::string evaluate(const FrameId&, const std::wstring&) override
    {
        // The script passed in is ignored and the answer is fixed JSON, its raw literals joined
        // into one text. The button's name go and its address document.all[5] are what the sample
        // plan test looks for.
        return R"({"found":true,"actions":[)"
               R"({"kind":"link","href":"http://shop.test/a","target":"","html":"Shop","text":"Shop","index":0},)"
               R"({"kind":"button","address":"document.all[5]","name":"go"}]})";
    }
};

// Presses Generate once with an exclusion typed on the page and once without. The sample must
// follow the page's values, although they are not applied, while the spider in the document keeps
// an empty plan.
TEST(ItemSheet, SpiderSamplePlanShowsWhatThePageGivesWithThePagesValuesAndLeavesTheSpidersPlanAlone)
{
    for (const bool excludeButton : { false, true }) {
        SCOPED_TRACE(excludeButton ? "button excluded on the page" : "nothing excluded");
        SheetDocument document;
        PlanPageBrowser browser;
        document.setPrimaryBrowser(&browser);
        auto& spider = document.add<SpiderItem>();
        std::vector<std::pair<QString, QString>> listed;
        bool shown = false;
        const Edit edit = [&](CResizablePropertySheet& sheet) {
            auto* page = sheet.findChild<SpiderItemPropertiesDlg*>();
            ASSERT_NE(page, nullptr);
            // Has to be set before Generate is clicked. The rows are copied out inside the runner,
            // since the dialog is handed over for this call alone.
            page->setPlanRunner([&](CSpiderPlanDlg& dialog) {
                shown = true;
                const QTreeWidget& list = dialog.list();
                for (int row = 0; row < list.topLevelItemCount(); ++row)
                    listed.emplace_back(list.topLevelItem(row)->text(0), list.topLevelItem(row)->text(1));
            });
            if (excludeButton) {
                // The pattern matches the whole of the button's name, go, so the link alone is
                // left and the row count falls from 2 to 1.
                type(sheet, 1098, QStringLiteral("^go$"));
                click(sheet, 1270);
            }
            click(sheet, SpiderItemPropertiesDlg::GENERATE_ID);
        };
        static_cast<void>(runSheet(document, spider, edit, Ending::Cancel));
        // A failed ASSERT inside the edit returns from that lambda alone; without this check the
        // test would go on to judge an empty list.
        ASSERT_TRUE(shown);
        ASSERT_EQ(listed.size(), excludeButton ? 1u : 2u);
        for (const auto& [text, status] : listed)
            EXPECT_EQ(status, QStringLiteral("Pending"));
        if (!excludeButton) {
            // The button is clicked first: the last row is the next action.
            EXPECT_TRUE(listed[1].first.contains(QStringLiteral("Click Button document.all[5]")))
                << listed[1].first.toStdString();
        }
        // Generate works beside the live spider: the sample may fill neither its plan nor its list
        // of executed actions.
        EXPECT_TRUE(spider.getPlan().empty());
        EXPECT_TRUE(spider.getExecutedActions().empty());
    }
}

// The command goes through the item's handler. The dialog runner stands in for the user, lets the
// spider build its plan while the dialog is open and counts the rows before and after.
TEST(ItemSheet, SpiderShowPlanListsTheLiveSpidersActionsAndFollowsTheCrawl)
{
    SheetDocument document;
    PlanPageBrowser browser;
    document.setPrimaryBrowser(&browser);
    auto& spider = document.add<SpiderItem>();
    std::vector<int> rowsSeen;
    document.sheets.setDialogRunner([&](QDialog& dialog) {
        // The cast to a reference throws if some other dialog turns up, so a wrong one cannot
        // pass.
        auto& plan = dynamic_cast<CSpiderPlanDlg&>(dialog);
        rowsSeen.push_back(plan.list().topLevelItemCount());
        // The crawl goes on while the dialog is open: its next page completes.
        spider.buildPlan();
        // Sent after the plan is built, so that the dialog finds the two actions when it follows
        // the completed navigation.
        document.navigationCompleteSignal(nullptr);
        rowsSeen.push_back(plan.list().topLevelItemCount());
        return static_cast<int>(QDialog::Accepted);
    });
    const std::unique_ptr<ItemHandler> handler = document.factory->createHandler(spider);
    EXPECT_TRUE(handler->onCommand(SpiderItemHandler::COMMAND_SHOW_PLAN));
    // No rows at first, as no plan was built yet, then the link and the button. The vector would
    // be empty if the dialog had not run.
    EXPECT_EQ(rowsSeen, (std::vector<int> { 0, 2 }));
}

} // namespace

// Test plays a copy with the page's values and leaves the item alone; values Apply would refuse
// are shown the message and the copy plays what the item holds.
TEST(ItemSheet, ScriptTestPlaysACopyWithThePagesValues)
{
    SheetDocument document;
    FakeBrowser browser;
    document.setPrimaryBrowser(&browser);
    Execute& item = addScript(document);
    test::MessageScript messages(IDOK);
    const Edit edit = [&](CResizablePropertySheet& sheet) {
        EXPECT_TRUE(sheet.isResizable()) << "the editor grows with the sheet";
        control<CScintillaWnd>(sheet, CScintillaWnd::CONTROL_ID).setText(std::wstring(L"changed();"));
        // First play: the source is still inline, so the copy runs the edited text changed();
        // which has not been applied to the item.
        click(sheet, EditScriptDialog::TEST_ID);
        // The source becomes a file without a name, which Apply would refuse. The second Test
        // therefore shows NO_SOURCE_FILE and plays the item's own go(); instead of the edited
        // text.
        click(sheet, EditScriptDialog::FILE_ID);
        click(sheet, EditScriptDialog::TEST_ID);
    };
    // False, as no Apply came before Cancel: playing a copy does not count as a change.
    EXPECT_FALSE(runSheet(document, item, edit, Ending::Cancel));
    EXPECT_EQ(browser.scripts, (std::vector<std::wstring> { L"changed();", L"go();" }));
    EXPECT_EQ(messages.texts(), std::vector { std::wstring(EditScriptDialog::NO_SOURCE_FILE) });
    EXPECT_EQ(scriptValues(item), L"Go|go();|0|||0");
    EXPECT_EQ(item.getSubItems().size(), 0u) << "what the copy's play recorded went with the copy";
}

namespace {

// Show Plan draws each row with its action's image, as the tree draws that action, in both columns.
TEST(ItemSheet, SpiderShowPlanShowsEachActionsImage)
{
    SheetDocument document;
    PlanPageBrowser browser;
    document.setPrimaryBrowser(&browser);
    auto& spider = document.add<SpiderItem>();
    // Built before the dialog opens, so the rows are there from the start and the expected images
    // can be taken from the same actions in the same order.
    spider.buildPlan();
    ASSERT_EQ(spider.getPlan().size(), 2u);
    std::vector<QImage> expected;
    for (const auto& action : spider.getPlan()) {
        const std::unique_ptr<ItemHandler> handler = document.factory->createHandler(*action);
        ASSERT_NE(handler, nullptr);
        // Icons are rendered to images at the tree's size because QImage compares by content,
        // while QIcon offers no comparison.
        expected.push_back(
            TreeIcons().icon(handler->getImageIndex(), 0).pixmap(TreeIcons::WIDTH, TreeIcons::HEIGHT).toImage());
    }
    // With equal images, a dialog that gave both rows the same icon or swapped the two would still
    // pass.
    ASSERT_NE(expected[0], expected[1]) << "a link and a button look different";
    bool shown = false;
    document.sheets.setDialogRunner([&](QDialog& dialog) {
        shown = true;
        const QTreeWidget& list = dynamic_cast<CSpiderPlanDlg&>(dialog).list();
        EXPECT_EQ(list.topLevelItemCount(), 2);
        // The bound of 2 keeps the index inside expected even when the row count check above has
        // failed, as EXPECT does not stop the runner.
        for (int row = 0; row < list.topLevelItemCount() && row < 2; ++row)
            for (const int column : { 0, 1 }) {
                // A tree item holds a separate icon for each column, so the text and the status
                // column are checked one by one.
                const QIcon icon = list.topLevelItem(row)->icon(column);
                EXPECT_FALSE(icon.isNull()) << row << ' ' << column;
                EXPECT_EQ(
                    icon.pixmap(TreeIcons::WIDTH, TreeIcons::HEIGHT).toImage(), expected[static_cast<std::size_t>(row)])
                    << row;
            }
        return static_cast<int>(QDialog::Accepted);
    });
    const std::unique_ptr<ItemHandler> handler = document.factory->createHandler(spider);
    EXPECT_TRUE(handler->onCommand(SpiderItemHandler::COMMAND_SHOW_PLAN));
    // The row checks live in the runner, so without this line a command that opened no dialog
    // would pass unnoticed.
    EXPECT_TRUE(shown);
}

} // namespace
