// The regular-expression helper, the Playing page against real items, and the auto-sizing list.
#include "ui/toolkit/CListCtrlEx.h"
#include "ui/toolkit/CRegexHelperDlg.h"
#include "ui/toolkit/CResizablePropertySheet.h"
#include "ui/toolkit/PlayablePropertiesDlg.h"
#include "app/browserhost/RetryJumpAction.h"
#include "app/items/http/Request.h"
#include "app/items/variables/VariableSetter.h"
#include "base/GenericException.h"
#include "core/engine/Step.h"
#include "core/browser/BrowserElements.h"
#include "tests/support/FakeBrowser.h"
#include "tests/support/TestDocument.h"
#include "tests/ui/toolkit/ToolkitTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace ostrel;

namespace {

std::vector<std::wstring> numbered(int n, const std::wstring& prefix = L"m")
{
    std::vector<std::wstring> out;
    for (int i = 1; i <= n; ++i)
        out.push_back(prefix + std::to_wstring(i));
    return out;
}

// Looks a control up by the object name that idcName() makes of its id, so both the id and the
// widget type must match. A miss is recorded as a failure and null is returned; EXPECT is used
// because gtest's ASSERT macros need a function returning void. Callers use the result at once, so
// the id has to exist on the page under test.
template <typename T> T* control(QWidget& parent, int id)
{
    T* found = parent.findChild<T*>(idcName(id));
    EXPECT_NE(found, nullptr) << "control " << id;
    return found;
}

} // namespace

TEST(RegexHelper, FormatsMatchesForTheList)
{
    struct Case {
        const char* name;
        std::vector<std::wstring> matches;
        QString text;
    };
    // Each of the twelve lines keeps its line break, so the "more" line can follow directly: 13
    // matches leave 1 over and 20 leave 8.
    QString twelve;
    for (int i = 1; i <= 12; ++i)
        twelve += QStringLiteral("m%1\n").arg(i);
    const std::wstring long47(47, L'a');
    // 45 b's and xyz make 48 characters, one more than is shown whole. The cut keeps the first 45
    // and puts three dots in place of the rest.
    const std::wstring long48 = std::wstring(45, L'b') + L"xyz";
    const Case cases[] = {
        { "none", {}, "" },
        { "twelve", numbered(12), twelve },
        { "thirteen", numbered(13), twelve + "... 1 more ..." },
        { "twenty", numbered(20), twelve + "... 8 more ..." },
        { "47 whole", { long47 }, QString::fromStdWString(long47) + "\n" },
        { "48 cut", { long48 }, QString(45, 'b') + "...\n" },
        { "line break", { L"first line\r\nsecond", L"a\nb" }, "first line\na\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CRegexHelperDlg::formatMatches(c.matches), c.text);
    }
}

TEST(RegexHelper, ShowsMatchesLiveAndReportsInvalidExpressions)
{
    test::application();
    // The first search runs in the constructor: the results are read before the dialog is shown or
    // anything is typed.
    CRegexHelperDlg dialog(L"a1b2c3d", L"[0-9]");
    QLabel* results = dialog.getResults();
    EXPECT_EQ(results->text(), QStringLiteral("1\n2\n3\n"));
    EXPECT_EQ(results->palette().color(QPalette::Window), QColor(255, 255, 225));
    struct Step {
        const char* typed;
        QString shown;
    };
    // The steps share one dialog, so each result has to replace the one before it, an error text
    // included. In a1b2c3d the two-group expression matches a1, b2 and c3, and the list takes a, b
    // and c. The expression .* takes the whole text, and the empty match possible at its end adds
    // no line.
    const Step steps[] = {
        { "[a-c]", "a\nb\nc\n" },
        { "([a-c])(", "Error: " }, // while half typed
        { "([a-c])([0-9])", "a\nb\nc\n" }, // the first group of each match
        { "x", "" },
        { ".*", "a1b2c3d\n" },
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.typed);
        dialog.getEdit()->setText(QString::fromLatin1(s.typed));
        if (s.shown.startsWith("Error: ")) {
            EXPECT_TRUE(results->text().startsWith(s.shown)) << results->text().toStdString();
            EXPECT_GT(results->text().size(), s.shown.size());
        } else {
            EXPECT_EQ(results->text(), s.shown);
        }
    }
    dialog.getEdit()->setText(QStringLiteral("([a-c])("));
    dialog.accept(); // OK still hands back the expression as typed
    EXPECT_EQ(dialog.getExpression(), L"([a-c])(");
}

TEST(RegexHelper, ListFollowsTheFocusOfTheEdit)
{
    test::application();
    CRegexHelperDlg dialog(L"x1", L"[0-9]");
    dialog.show();
    // A widget has the focus only in the active window, so the dialog is activated first. Focus
    // and visibility change through events, hence the waits instead of direct checks.
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(test::waitFor([&] { return dialog.getEdit()->hasFocus(); }));
    EXPECT_TRUE(test::waitFor([&] { return dialog.getResults()->isVisible(); }));
    dialog.findChild<QWidget*>(idcName(2))->setFocus();
    EXPECT_TRUE(test::waitFor([&] { return !dialog.getResults()->isVisible(); }));
    dialog.getEdit()->setFocus();
    EXPECT_TRUE(test::waitFor([&] { return dialog.getResults()->isVisible(); }));
}

TEST(RegexHelper, SetterVariantSearchesACopyAndShowsSearchFailures)
{
    test::application();
    test::TestDocument doc;
    auto& setter = static_cast<VariableSetter&>(*doc.root().addItem(std::make_unique<VariableSetter>(&doc)));
    // This value is a marker: the searches below use other expressions, so a finder that worked on
    // the setter itself would overwrite it.
    setter.setRegex(L"original");
    // Without a browser in the document the search finds nothing; the setter keeps its expression.
    CRegexHelperDlg dialog(CRegexHelperDlg::setterFinder(setter), L"[0-9]+");
    dialog.getEdit()->setText(QStringLiteral("x+"));
    EXPECT_EQ(dialog.getResults()->text(), QString());
    EXPECT_EQ(setter.getRegex(), L"original");

    // With a page in the active browser the copy searches it.
    test::FakeBrowser browser;
    browser.elements = std::make_shared<BrowserElements>(L"http://shop.test/");
    browser.elements->setContent("<p>order 17 of 204</p>");
    doc.setPrimaryBrowser(&browser);
    // The edit held x+ until now, so this is a real change; QLineEdit sends no textChanged for a
    // text equal to the current one. The runs of digits in the page give 17 and 204.
    dialog.getEdit()->setText(QStringLiteral("[0-9]+"));
    EXPECT_EQ(dialog.getResults()->text(), QStringLiteral("17\n204\n"));
    EXPECT_EQ(setter.getRegex(), L"original");

    // The finder throws during the first search, inside the constructor. The exception has to
    // become the result text there, or the dialog could not be constructed.
    CRegexHelperDlg failing(
        [](const std::wstring&, std::vector<std::wstring>&) { throw GenericException(L"no HTML document"); }, L"a");
    EXPECT_EQ(failing.getResults()->text(), QStringLiteral("Error: no HTML document"));
}

namespace {

// Builds a request inside a step inside the document, so that settings of the parents act on the
// request. The items are handed to the document's tree as unique_ptr; step and request are plain
// pointers into it, for use while doc lives.
struct PlayingFixture {
    PlayingFixture()
    {
        test::application();
        doc.setRecordResponses(true);
        step = static_cast<Step*>(doc.root().addItem(std::make_unique<Step>(&doc, L"step")));
        request = static_cast<Request*>(step->addItem(std::make_unique<Request>(&doc)));
    }
    test::TestDocument doc;
    Step* step;
    Request* request;
};

// A sheet holding only the Playing page of `item`, shown so that the page is built.
struct PlayingSheet {
    // The member sheet is declared before page and so exists before the page is created. The page
    // stays readable after the sheet has closed, which LoadsAndAppliesEveryValue relies on after
    // accept().
    explicit PlayingSheet(Playable& item)
        : page(new PlayablePropertiesDlg(item))
    {
        sheet.addPage(page);
        sheet.show();
    }
    CResizablePropertySheet sheet { QStringLiteral("Item Properties") };
    PlayablePropertiesDlg* page;
};

} // namespace

TEST(PlayingPage, LoadsAndAppliesEveryValue)
{
    PlayingFixture f;
    f.step->setTimeoutSeconds(30);
    f.step->setTimeoutEnabled(true);
    f.step->setTargetWindow(L"popup");
    f.step->setQuiescenceTimeMs(700);
    f.step->setErrorFilter(L"favicon");
    PlayingSheet s(*f.step);
    EXPECT_EQ(control<QLineEdit>(*s.page, 1115)->text(), QStringLiteral("30"));
    EXPECT_TRUE(control<QCheckBox>(*s.page, 1154)->isChecked());
    EXPECT_EQ(control<QComboBox>(*s.page, 1096)->currentIndex(), 0);
    EXPECT_EQ(control<QComboBox>(*s.page, 1096)->itemText(0), QStringLiteral("Continue from same position"));
    EXPECT_EQ(control<QLineEdit>(*s.page, 1098)->text(), QStringLiteral("popup"));
    EXPECT_EQ(control<QLineEdit>(*s.page, 1099)->text(), QStringLiteral("700"));
    EXPECT_EQ(control<QLineEdit>(*s.page, 1416)->text(), QStringLiteral("favicon"));
    EXPECT_TRUE(control<QLabel>(*s.page, 1301)->isHidden());
    EXPECT_TRUE(control<QWidget>(*s.page, 1274)->toolTip().contains('\n'));
    EXPECT_TRUE(control<QWidget>(*s.page, 1099)->toolTip().startsWith("This amount of time will be waited"));

    // Filling the controls with the item's values must not count as a change by the user.
    EXPECT_FALSE(s.sheet.getApplyButton()->isEnabled());
    control<QLineEdit>(*s.page, 1115)->setText("10000"); // past the arrows, inside the range
    control<QCheckBox>(*s.page, 1154)->setChecked(false);
    EXPECT_TRUE(s.sheet.getApplyButton()->isEnabled());
    control<QCheckBox>(*s.page, 1154)->setChecked(false);
    control<QLineEdit>(*s.page, 1098)->setText("main");
    control<QCheckBox>(*s.page, 1274)->setChecked(true);
    control<QCheckBox>(*s.page, 1299)->setChecked(false);
    control<QLineEdit>(*s.page, 1099)->setText("30000");
    control<QCheckBox>(*s.page, 1415)->setChecked(true);
    control<QLineEdit>(*s.page, 1416)->setText("timeout");
    control<QComboBox>(*s.page, 1475)->setCurrentIndex(4);
    s.sheet.accept();
    EXPECT_EQ(s.sheet.result(), QDialog::Accepted);
    EXPECT_EQ(f.step->getTimeoutSeconds(), 10000);
    EXPECT_FALSE(f.step->getTimeoutEnabled());
    // Combo 1096 was left at index 0, which stands for no action and is written back as null.
    EXPECT_EQ(f.step->getTimeoutAction(), nullptr);
    EXPECT_EQ(f.step->getTargetWindow(), L"main");
    EXPECT_TRUE(f.step->getWaitForPageToLoad());
    EXPECT_FALSE(f.step->getRecordResponses());
    EXPECT_EQ(f.step->getQuiescenceTimeMs(), 30000);
    EXPECT_TRUE(f.step->getIgnoreErrors());
    EXPECT_EQ(f.step->getErrorFilter(), L"timeout");
    ASSERT_NE(f.step->getErrorAction(), nullptr);
    // The action is compared with the text of the chosen entry instead of a fixed name, so the
    // check asks whether combo and item agree, whichever action stands at index 4.
    EXPECT_EQ(JumpActionChoices::describe(*f.step->getErrorAction()),
        control<QComboBox>(*s.page, 1475)->itemText(4).toStdWString());
}

TEST(PlayingPage, RefusesValuesOutOfRangeAndWritesNothing)
{
    struct Case {
        int control;
        const char* value;
        std::wstring message;
    };
    // 10001 and 30001 are one past their limits, -1 is one below zero and "ten" is no number at
    // all; a wrong format gives the same message as a wrong range.
    const Case cases[] = {
        { 1115, "10001", L"Please enter an integer between 0 and 10000." },
        { 1115, "-1", L"Please enter an integer between 0 and 10000." },
        { 1115, "ten", L"Please enter an integer between 0 and 10000." },
        { 1099, "30001", L"Please enter an integer between 0 and 30000." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        PlayingFixture f;
        f.step->setTargetWindow(L"kept");
        test::MessageScript messages(IDOK);
        PlayingSheet s(*f.step);
        // This value is valid by itself. It must still be held back, because one refused value
        // keeps the whole page from being written; the check for "kept" below depends on it.
        control<QLineEdit>(*s.page, 1098)->setText("changed");
        control<QLineEdit>(*s.page, c.control)->setText(c.value);
        s.sheet.accept();
        EXPECT_TRUE(s.sheet.isVisible());
        ASSERT_FALSE(messages.texts().empty());
        EXPECT_EQ(messages.texts()[0], c.message);
        EXPECT_EQ(f.step->getTargetWindow(), L"kept");
        s.sheet.reject();
    }
}

TEST(PlayingPage, EnablesControlsByTheirOptionsAndItemKind)
{
    PlayingFixture f;
    for (Playable* item : { static_cast<Playable*>(f.step), static_cast<Playable*>(f.request) }) {
        const bool isRequest = item == f.request;
        SCOPED_TRACE(isRequest ? "request" : "step");
        PlayingSheet s(*item);
        auto* wait = control<QCheckBox>(*s.page, 1274);
        wait->setChecked(false);
        // A request waits for its page anyway, so its quiescence is always editable.
        EXPECT_EQ(control<QWidget>(*s.page, 1099)->isEnabled(), isRequest);
        wait->setChecked(true);
        EXPECT_TRUE(control<QWidget>(*s.page, 1099)->isEnabled());
        control<QCheckBox>(*s.page, 1154)->setChecked(false);
        EXPECT_FALSE(control<QWidget>(*s.page, 1115)->isEnabled());
        EXPECT_FALSE(control<QWidget>(*s.page, 1096)->isEnabled());
        control<QCheckBox>(*s.page, 1154)->setChecked(true);
        EXPECT_TRUE(control<QWidget>(*s.page, 1096)->isEnabled());
        control<QCheckBox>(*s.page, 1415)->setChecked(false);
        EXPECT_FALSE(control<QWidget>(*s.page, 1416)->isEnabled());
        s.sheet.reject();
    }
}

TEST(PlayingPage, RecordingSwitchedOffByAParentKeepsTheItemsOwnSetting)
{
    PlayingFixture f;
    f.doc.setRecordResponses(true);
    // Recording takes effect only with the parents on as well: document on, step off and request
    // on gives off for the request.
    f.step->setRecordResponses(false);
    f.request->setRecordResponses(true);
    {
        PlayingSheet s(*f.request);
        auto* record = control<QCheckBox>(*s.page, 1299);
        // The box shows the effective value, off, while the request's own flag is on. Label 1301
        // appears in place of the box's own text.
        EXPECT_FALSE(record->isEnabled());
        EXPECT_FALSE(record->isChecked());
        EXPECT_TRUE(record->text().isEmpty());
        EXPECT_FALSE(control<QLabel>(*s.page, 1301)->isHidden());
        // OK must not write the unchecked box back: that would clear the request's own flag, and
        // its recording would stay off after the step is switched on again.
        s.sheet.accept();
    }
    EXPECT_TRUE(f.request->getRecordResponses());
    f.step->setRecordResponses(true);
    EXPECT_TRUE(f.request->isHierarchyRecordEnabled());
}

TEST(PlayingPage, KeepsTheStateOfAnUnchangedActionAndReplacesAChangedOne)
{
    PlayingFixture f;
    f.step->setErrorAction(std::make_unique<RetryJumpAction>());
    // The address is compared later: an action of the same kind made anew would look equal in the
    // combo but would have lost its state.
    JumpAction* before = f.step->getErrorAction();
    {
        PlayingSheet s(*f.step);
        s.sheet.accept();
    }
    EXPECT_EQ(f.step->getErrorAction(), before);
    {
        PlayingSheet s(*f.step);
        control<QComboBox>(*s.page, 1475)->setCurrentIndex(0);
        s.sheet.accept();
    }
    EXPECT_EQ(f.step->getErrorAction(), nullptr);
}

TEST(ListCtrlEx, SharesTheFreeWidthAmongAutoColumns)
{
    auto& log = logCategory("CListCtrlEx");
    // 400 less two fixed columns of 100 leaves 200. Two auto columns get 95 each, 190 together, so
    // a little is held back; the single auto column further down gets 191, which holds back 9.
    EXPECT_EQ(CListCtrlEx::autoColumnWidth(400, 4, { 100, 100 }, 2, log), 95);
    {
        test::LogCapture capture("CListCtrlEx");
        // 240 less 200 leaves 40, which is 20 per column before anything is held back. The share
        // falls below that, so the minimum of 20 is returned and the message is logged. The
        // capture must exist before the call.
        EXPECT_EQ(CListCtrlEx::autoColumnWidth(240, 4, { 100, 100 }, 2, log), 20);
        EXPECT_NE(capture.text().find("INFO Insufficient width for auto columns: setting to minimum size"),
            std::string::npos);
    }
    EXPECT_EQ(CListCtrlEx::autoColumnWidth(400, 3, { 100, 100 }, 1, log), 191);

    test::application();
    CListCtrlEx list({ L"label", L"id", L"name", L"type" });
    list.setColumnFlag(0, true);
    list.setColumnFlag(2, true);
    // These are the figures of the first direct call, so columns 0 and 2 must come to 95 in the
    // real list too.
    list.setColumnWidth(1, 100);
    list.setColumnWidth(3, 100);
    list.resize(400, 200);
    list.show();
    ASSERT_TRUE(test::waitFor([&] { return list.columnWidth(0) == 95; }));
    EXPECT_EQ(list.columnWidth(2), 95);
    EXPECT_EQ(list.columnWidth(1), 100);
}

TEST(ListCtrlEx, ShowsItemPropertiesAndReportsDeletedRowsInOrder)
{
    test::application();
    test::TestDocument doc;
    std::vector<Step*> steps;
    for (const wchar_t* name : { L"one", L"two", L"three", L"four" })
        steps.push_back(static_cast<Step*>(doc.root().addItem(std::make_unique<Step>(&doc, name))));
    CListCtrlEx list({ L"name", L"timeoutSeconds" });
    list.setFormatter(1, [](const std::wstring& text) { return text + L" s"; });
    steps[1]->setTimeoutSeconds(12);
    for (Step* step : steps)
        list.addItem(*step);
    EXPECT_EQ(list.topLevelItem(1)->text(0), QStringLiteral("two"));
    EXPECT_EQ(list.topLevelItem(1)->text(1), QStringLiteral("12 s"));
    EXPECT_EQ(list.getRowId(3), steps[3]->getId());
    steps[1]->setName(L"renamed");
    list.updateItem(1, *steps[1]);
    EXPECT_EQ(list.topLevelItem(1)->text(0), QStringLiteral("renamed"));

    std::vector<long> deleted;
    QObject::connect(&list, &CListCtrlEx::rowDeleted, [&](long id) { deleted.push_back(id); });
    // Selected bottom-up: the ids still come in row order.
    for (int row : { 3, 0, 2 })
        list.topLevelItem(row)->setSelected(true);
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QCoreApplication::sendEvent(&list, &del);
    // Only the rows go: the steps still belong to the document, so their ids can be read after the
    // deletion. Row 1, the renamed step, is the one left.
    EXPECT_EQ(deleted, (std::vector<long> { steps[0]->getId(), steps[2]->getId(), steps[3]->getId() }));
    EXPECT_EQ(list.topLevelItemCount(), 1);
    EXPECT_TRUE(list.selectedItems().isEmpty());
}
