// The pages that take their values from what the program shows: the form populator's page and
// its "Recapture Values" against a live page on loopback, and the click item's page capturing a
// point of the program's windows.
#include "tests/ui/support/WindowTestSupport.h"

#include "app/tree/HandlerFactory.h"
#include "app/tree/PageItemHandlers.h"
#include "base/Text.h"
#include "core/browser/ClickItem.h"
#include "core/browser/FormPopulator.h"
#include "core/browser/FormValue.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/TestLabels.h"
#include "ui/items/ClickItemPropertiesDlg.h"
#include "ui/items/FormPopulatorPropertiesDlg.h"
#include "ui/tree/ScriptTreeModel.h"
#include "ui/tree/ScriptTreeView.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>

#include <fstream>

using namespace ostrel;
using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

// Two forms: "login" with a text field, two check boxes of one name and a password, and
// "search" with one field.
class FormSite {
public:
    // The page is written before the server is made, so the folder already holds forms.html when
    // the server starts on it.
    FormSite()
    {
        // The stream is a temporary, destroyed at the end of this statement. That closes the file,
        // so the whole text is on disk before the server can be asked for it.
        std::ofstream(m_folder.file("forms.html"))
            << "<html><body><p>forms here</p>"
               "<form name='login'><input name='user' value='ann'>"
               "<input type='checkbox' name='opt' value='1' checked><input type='checkbox' name='opt' value='2'>"
               "<input type='password' name='pw' value=''></form>"
               "<form name='search'><input name='q' value='x'></form></body></html>";
        m_server = std::make_unique<HttpFixtureServer>(HttpFixtureServer::Kind::StaticFiles, m_folder.path());
    }
    [[nodiscard]] std::string url() const { return m_server->url("/forms.html"); }

private:
    // Declared before the server because members are destroyed in reverse order: the server goes
    // first, while the folder it serves still exists.
    TempDir m_folder;
    std::unique_ptr<HttpFixtureServer> m_server;
};

// Flattens the populator's values, in their own order, to "name[index]=value " each, so one string
// comparison covers names, indexes, values, order and count. Every entry ends in a blank, which
// the callers' expected texts must include: a single field q with value x gives "q[0]=x ".
std::wstring names(const FormPopulator& populator)
{
    std::wstring text;
    for (const FormValue* value : populator.getFormValues())
        text += value->getName() + L"[" + std::to_wstring(value->getIndex()) + L"]=" + value->getValue() + L" ";
    return text;
}

// A failed evaluation gives "?" and not an empty text, so a check for L"" (a style that is not
// set) cannot pass just because the script did not run.
std::wstring fieldValue(CBrowserView& view, const std::wstring& expression)
{
    return view.evaluateText({}, expression).value_or(L"?");
}

} // namespace

OSTREL_TEST_LABEL(FormPopulatorPage, browser);

TEST(FormPopulatorPage, IndexAndNameAreStoredAsThePageShowsThem)
{
    FrameEnvironment env;
    COstrelDoc& document = env.frame->document();
    // This populator stands alone, outside the document's tree, and serves all cases in turn. It
    // is declared after the environment, so it is destroyed before the document it points to.
    FormPopulator populator(&document);
    struct Case {
        const char* name;
        bool byName;
        QString typedIndex;
        QString typedName;
        bool applied;
        // The item counts forms from 0 and the page from 1, both as text: typed "3" is stored as
        // "2" and shown as "3" again. Typed "0" is stored as "0" and then shown as "1". Text such
        // as ${form} passes both ways unchanged. A refused case leaves its two index fields
        // unchecked.
        std::wstring storedIndex;
        QString shownIndex;
    };
    const Case cases[] = {
        { "index 1 is the first form", false, QStringLiteral("1"), {}, true, L"0", QStringLiteral("1") },
        { "index 3", false, QStringLiteral("3"), {}, true, L"2", QStringLiteral("3") },
        { "index 0 is taken as 1", false, QStringLiteral("0"), {}, true, L"0", QStringLiteral("1") },
        { "a variable reference stays", false, QStringLiteral("${form}"), {}, true, L"${form}",
            QStringLiteral("${form}") },
        { "by name without a name is refused", true, QStringLiteral("1"), {}, false, L"", {} },
        { "by name", true, QStringLiteral("1"), QStringLiteral("login"), true, L"0", QStringLiteral("1") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts back the empty index that the check after initialise() relies on. Without it, the
        // case after the variable reference would start from the stored "${form}" and not show 1.
        populator.setFormIndex(std::wstring(L""));
        populator.setFormName({});
        FormPopulatorPropertiesDlg page(populator);
        ASSERT_TRUE(page.initialise());
        EXPECT_EQ(page.indexEdit()->text(), QStringLiteral("1")) << "an empty index shows 1";
        (c.byName ? page.byNameButton() : page.byIndexButton())->click();
        EXPECT_EQ(page.nameEdit()->isEnabled(), c.byName);
        EXPECT_EQ(page.indexEdit()->isEnabled(), !c.byName);
        // setText works on a disabled edit too, so both fields are filled whichever button was
        // chosen. The "by name" case therefore also expects its typed index 1 to be stored as 0.
        page.indexEdit()->setText(c.typedIndex);
        page.nameEdit()->setText(c.typedName);
        env.messages->shown.clear();
        EXPECT_EQ(page.apply(), c.applied) << (env.messages->shown.empty() ? "" : toUtf8(env.messages->shown.back()));
        if (!c.applied) {
            EXPECT_EQ(env.messages->shown,
                std::vector<std::wstring> { std::wstring(FormPopulatorPropertiesDlg::NO_FORM_NAME) });
            // A refused apply has stored nothing to compare, so the case ends with its message.
            continue;
        }
        EXPECT_EQ(populator.getFormIndex(), c.storedIndex);
        EXPECT_EQ(page.indexEdit()->text(), c.shownIndex);
        EXPECT_EQ(populator.getFormName(), c.typedName.toStdWString());
    }
}

TEST(FormPopulatorPage, CaptureRecaptureAndTestAgainstALivePage)
{
    // Declared before the environment so that the server outlives the window showing its page. The
    // steps below share one populator and one live page, and each starts from what the previous
    // one left, so their order matters.
    FormSite site;
    FrameEnvironment env;
    CMainFrame& frame = *env.frame;
    frame.show();
    COstrelDoc& document = frame.document();
    CBrowserView& view = frame.browserView();
    browseTo(frame, site.url());
    ASSERT_TRUE(waitUntil([&] { return pageShows(view, L"forms here"); }, PAGE_DEADLINE));
    document.getEngine().getCurrentState().stop();

    // The item has to be in the document's tree, as the menu steps below find its node by its id.
    // The document owns it; this is only a reference.
    auto& populator
        = static_cast<FormPopulator&>(*document.getRoot().addItem(std::make_unique<FormPopulator>(&document)));
    CScriptTreeView& tree = frame.scriptTree();
    tree.onViewHint(15, nullptr);

    // "Capture" on the page: the second form by its position, then the first by its name.
    std::wstring captured;
    {
        FormPopulatorPropertiesDlg page(populator);
        ASSERT_TRUE(page.initialise());
        page.indexEdit()->setText(QStringLiteral("2"));
        page.captureButton()->click();
        EXPECT_EQ(names(populator), L"q[0]=x ");
        page.byNameButton()->click();
        page.nameEdit()->setText(QStringLiteral("login"));
        page.captureButton()->click();
        captured = names(populator);
        // rfind with position 0 can match only at the very start, so this also shows that the
        // second capture replaced q[0]=x and did not append to it. What the check boxes yield as
        // values is left open.
        EXPECT_EQ(captured.rfind(L"user[0]=ann opt[0]=", 0), 0U) << toUtf8(captured);
        // The index counts fields of the same name: the two boxes called opt get 0 and 1, while pw
        // starts at 0 again.
        EXPECT_NE(captured.find(L" opt[1]="), std::wstring::npos) << toUtf8(captured);
        EXPECT_NE(captured.find(L" pw[0]="), std::wstring::npos) << toUtf8(captured);
        page.nameEdit()->setText(QStringLiteral("nosuchform"));
        env.messages->shown.clear();
        page.captureButton()->click();
        EXPECT_EQ(env.messages->shown.size(), 1U) << "a form that is not there is reported";
        ASSERT_TRUE(page.apply());
        // The page was applied with the name of a form that does not exist; the steps below need
        // the real one.
        populator.setFormName(L"login");
    }

    // "Recapture Values" from the node's menu: the values follow the page, no field is added.
    static_cast<void>(view.evaluateText({}, L"document.forms[0].user.value = 'bob'"));
    // Adds a field the populator does not know. If recapturing took in new fields, an "extra"
    // entry would show up in the comparison below. The closing return gives the evaluation a text
    // as its result.
    static_cast<void>(view.evaluateText({},
        L"(() => { const f = document.createElement('input'); f.name = 'extra'; document.forms[0].appendChild(f); "
        L"return 'ok'; })()"));
    // Counted only now, so that the captures made on the page above do not enter the difference.
    const std::size_t undos = document.getUndoStack().size();
    const TreeNode node = document.getHandlerFactory()->revealTreeItem(populator.getId());
    ASSERT_TRUE(node);
    tree.treeModel().select(node);
    const std::unique_ptr<QMenu> menu = tree.createPopupMenu(node);
    QAction* recapture = nullptr;
    // Actions are recognised by the command number in their data, not by their caption.
    for (QAction* action : menu->actions())
        if (!action->isSeparator() && action->data().toUInt() == 32856)
            recapture = action;
    ASSERT_NE(recapture, nullptr);
    // Triggering a disabled action does nothing, so this is checked first; otherwise the failure
    // would appear only as unchanged values.
    ASSERT_TRUE(recapture->isEnabled());
    recapture->trigger();
    // The expected text is the first capture with one value exchanged: "user[0]=ann opt[0]=..."
    // becomes "user[0]=bob opt[0]=...". Everything after it must stay the same, with nothing
    // appended.
    std::wstring recaptured = captured;
    recaptured.replace(recaptured.find(L"ann"), 3, L"bob");
    EXPECT_EQ(names(populator), recaptured);
    EXPECT_EQ(document.getUndoStack().size(), undos + 1) << "a capture is one undo record";

    // "Highlight Element" of a value: the page marks the field later; the GUI goes on meanwhile.
    const auto highlight = [&](const FormValue& value) {
        tree.onViewHint(15, nullptr);
        // The values are child nodes of the populator, so its node is expanded before a value's
        // node is looked up and selected.
        tree.expand(tree.treeModel().indexOf(document.getHandlerFactory()->revealTreeItem(populator.getId())));
        tree.refreshNow();
        const TreeNode valueNode = document.getHandlerFactory()->revealTreeItem(value.getId());
        // A failed assertion here leaves only the lambda, and the test goes on; the checks after
        // each call then report that nothing happened.
        ASSERT_TRUE(valueNode);
        tree.treeModel().select(valueNode);
        const std::unique_ptr<QMenu> valueMenu = tree.createPopupMenu(valueNode);
        for (QAction* action : valueMenu->actions())
            if (!action->isSeparator() && action->data().toUInt() == FormValueHandler::COMMAND_HIGHLIGHT)
                action->trigger();
    };
    env.messages->shown.clear();
    highlight(*populator.findFormValue(L"pw"));
    EXPECT_TRUE(
        waitUntil([&] { return fieldValue(view, L"document.forms[0].pw.style.borderStyle") == L"dashed"; }, 10s));
    // Only the field asked for is marked. The wait above has already seen the mark on pw, so this
    // is not read too early.
    EXPECT_EQ(fieldValue(view, L"document.forms[0].user.style.borderStyle"), L"");
    EXPECT_TRUE(env.messages->shown.empty());
    // No field on the page has this name, so the lookup there must fail. The name is put back
    // afterwards, since the last step fills the form from these values.
    populator.findFormValue(L"pw")->setName(L"gone");
    highlight(*populator.findFormValue(L"gone"));
    EXPECT_TRUE(waitUntil([&] { return !env.messages->shown.empty(); }, 10s));
    EXPECT_EQ(env.messages->shown, std::vector<std::wstring> { std::wstring(FormValueHandler::NOT_RESOLVED) });
    populator.findFormValue(L"gone")->setName(L"pw");
    env.messages->shown.clear();
    populator.setFormName(FormPopulator::ANONYMOUS);
    highlight(*populator.findFormValue(L"user"));
    // Checked without waiting, unlike the two cases above: the message has to be there when the
    // trigger returns.
    EXPECT_EQ(env.messages->shown, std::vector<std::wstring> { std::wstring(FormValueHandler::ANONYMOUS_FORM) })
        << "an anonymous populator is told at once";
    populator.setFormName(L"login");

    // "Test": the page's form is filled from a copy; the script stays as it was.
    populator.findFormValue(L"user")->setValue(L"carol");
    // Taken after the new value is set, so a difference later can come only from the test run
    // itself.
    const std::wstring before = names(populator);
    const std::size_t undosBeforeTest = document.getUndoStack().size();
    {
        FormPopulatorPropertiesDlg page(populator);
        ASSERT_TRUE(page.initialise());
        // The dialog is destroyed at the end of this block, before the wait below, so the fill
        // must be able to finish without it. The live field still holds "bob", so "carol" can only
        // come from this step.
        page.testButton()->click();
    }
    EXPECT_TRUE(waitUntil([&] { return fieldValue(view, L"document.forms[0].user.value") == L"carol"; }, 10s));
    EXPECT_EQ(names(populator), before);
    EXPECT_EQ(document.getUndoStack().size(), undosBeforeTest);
}

OSTREL_TEST_LABEL(ClickItemPage, browser);

TEST(ClickItemPage, CaptureNamesTheProgramsWindowsAndTellsDragsFromClicks)
{
    FrameEnvironment env;
    CMainFrame& frame = *env.frame;
    frame.resize(1000, 700);
    frame.show();
    ASSERT_TRUE(waitUntil([&] { return frame.isVisible(); }, 5s));
    QWidget& view = frame.browserView();
    QWidget& tree = frame.scriptTree();
    ASSERT_TRUE(waitUntil([&] { return view.isVisible() && tree.isVisible(); }, 5s));
    // Captured points are global screen coordinates, so the centres are mapped only once both
    // windows are visible.
    const QPoint inView = view.mapToGlobal(view.rect().center());
    const QPoint inTree = tree.mapToGlobal(tree.rect().center());

    // One item takes the result of every case, and the checks after the loop read what the last
    // case left in it.
    ClickItem click(&frame.document());
    struct Case {
        const char* name;
        QPoint down;
        QPoint up;
        std::wstring window;
        // True when the release point is kept apart from the press point. If the release falls in
        // another window, the up point is expected to equal the down point, although the mouse was
        // let go elsewhere.
        bool drag;
    };
    const Case cases[] = {
        { "a drag inside the browser", inView, inView + QPoint(50, 0), L"Ostrel Browser", true },
        { "released in another window: a click", inView, inTree, L"Ostrel Browser", false },
        { "a click in the script tree", inTree, inTree, L"Script Tree", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClickItemPropertiesDlg page(click);
        ASSERT_TRUE(page.initialise());
        // Starts a capture of two points: the first captureAt takes the press and moves the mode
        // to UpPoint, the second takes the release and ends it with None.
        page.setCaptureMode(ClickItemPropertiesDlg::CaptureMode::DownPoint);
        page.captureAt(c.down, true);
        EXPECT_EQ(page.getCaptureMode(), ClickItemPropertiesDlg::CaptureMode::UpPoint);
        page.captureAt(c.up, true);
        EXPECT_EQ(page.getCaptureMode(), ClickItemPropertiesDlg::CaptureMode::None);
        EXPECT_EQ(page.windowNameEdit()->text().toStdWString(), c.window);
        EXPECT_EQ(page.upPoint() != page.downPoint(), c.drag);
        ASSERT_TRUE(page.apply());
        EXPECT_EQ(click.getWindowName(), c.window);
        EXPECT_EQ(click.getXPosition(), page.downPoint().x());
        EXPECT_EQ(click.getUpXPosition(), page.upPoint().x());
    }
    // The last case was a plain click, so the item must no longer hold the distance of the drag
    // from the first case.
    EXPECT_EQ(click.getUpXPosition() - click.getXPosition(), 0);

    // A point on no window of the program leaves the name empty and says so.
    ClickItemPropertiesDlg page(click);
    ASSERT_TRUE(page.initialise());
    env.messages->shown.clear();
    // This mode takes one point only, so a single captureAt ends the capture, even when no window
    // is found.
    page.setCaptureMode(ClickItemPropertiesDlg::CaptureMode::SingleDownPoint);
    page.captureAt(QPoint(-20000, -20000), true);
    // The item still carries "Script Tree" from the last case, so an empty field means the failed
    // capture cleared the name.
    EXPECT_TRUE(page.windowNameEdit()->text().isEmpty());
    EXPECT_EQ(env.messages->shown, std::vector<std::wstring> { std::wstring(ClickItemPropertiesDlg::CAPTURE_ERROR) });
    EXPECT_EQ(page.getCaptureMode(), ClickItemPropertiesDlg::CaptureMode::None);

    // "Capture ..." follows the mouse until the press.
    page.captureButton()->click();
    EXPECT_EQ(page.getCaptureMode(), ClickItemPropertiesDlg::CaptureMode::DownPoint);
}
