// Tree commands of the items that act on a page, driven through the real main window against
// pages on loopback: a navigation's "Highlight Element" (the page answers later, the GUI goes on),
// a form populator taking the shown page's form when the toolbox puts it into the script, and
// the crosshair a selected click item draws over the browser view.
#include "tests/ui/support/OnPrivateX.h"
#include "tests/ui/support/WindowTestSupport.h"
#include "tests/ui/shell/TreePopupSupport.h"

#include "app/tree/HandlerFactory.h"
#include "app/tree/PageItemHandlers.h"
#include "base/Text.h"
#include "core/browser/ClickItem.h"
#include "core/browser/ElementReference.h"
#include "core/browser/FormPopulator.h"
#include "core/browser/FormValue.h"
#include "core/browser/Navigation.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/ScopedDataHome.h"
#include "tests/support/TestLabels.h"
#include "ui/items/QtPropertySheetHost.h"
#include "ui/shell/CommandTable.h"
#include "ui/shell/FrameViews.h"
#include "ui/shell/ViewOverlay.h"
#include "ui/toolbox/ToolListView.h"
#include "ui/tree/DocumentTreeHost.h"
#include "ui/tree/ScriptTreeModel.h"
#include "ui/tree/ScriptTreeView.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QProcess>
#include <QScreen>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

using namespace ostrel;
using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

// Two links of one text, a named button, a span, a frame holding a link, and two forms.
class MarkSite {
public:
    MarkSite()
    {
        std::ofstream(m_folder.file("page.html"))
            << "<html><body><p>marks here</p><a href='#a'>Next</a> <a href='#b'>Next</a>"
               "<button id='go' name='goBtn'>Go</button><span id='js'>js</span>"
               "<iframe src='frame.html'></iframe>"
               "<form name='login'><input name='user' value='ann'><input type='password' name='pw' value='pw1'>"
               "</form><form name='search'><input name='q' value='x'></form></body></html>";
        std::ofstream(m_folder.file("frame.html")) << "<html><body><a href='#c'>Inner link</a></body></html>";
        m_server = std::make_unique<HttpFixtureServer>(HttpFixtureServer::Kind::StaticFiles, m_folder.path());
    }
    [[nodiscard]] std::string url() const { return m_server->url("/page.html"); }

private:
    TempDir m_folder;
    std::unique_ptr<HttpFixtureServer> m_server;
};

std::wstring evaluate(CBrowserView& view, const std::wstring& expression)
{
    return view.evaluateText({}, expression).value_or(L"?");
}

// The page's marked elements, frames included: "TAG#text" of each dashed border.
std::wstring marked(CBrowserView& view)
{
    return evaluate(view,
        L"(() => { const docs = [document, document.querySelector('iframe').contentDocument]; const out = []; "
        L"for (const d of docs) for (const e of d.querySelectorAll('*')) "
        L"if (e.style.borderStyle === 'dashed') out.push(e.tagName + '#' + (e.innerText || e.id)); "
        L"return out.join(' '); })()");
}

void clearMarks(CBrowserView& view)
{
    static_cast<void>(evaluate(view,
        L"(() => { for (const d of [document, document.querySelector('iframe').contentDocument]) "
        L"for (const e of d.querySelectorAll('*')) e.removeAttribute('style'); return 'ok'; })()"));
}

// Selects the item's node by a click, as a tester does before Edit > Copy or Paste: the tree takes
// the focus, so that the window's clipboard commands act on the tree and not on the page or the
// address bar, where the focus was left.
bool clickNode(CMainFrame& frame, const ScriptItem& item)
{
    CScriptTreeView& tree = frame.scriptTree();
    const TreeNode node = frame.document().getHandlerFactory()->revealTreeItem(item.getId());
    if (!node)
        return false;
    const QModelIndex index = tree.treeModel().indexOf(node);
    tree.scrollTo(index);
    QCoreApplication::processEvents();
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualRect(index).center());
    return tree.hasFocus() && tree.editor().getSelectedHandler()
        && tree.editor().getSelectedHandler()->getItemId() == item.getId();
}

void showPage(FrameEnvironment& env, const MarkSite& site)
{
    CMainFrame& frame = *env.frame;
    frame.show();
    browseTo(frame, site.url());
    ASSERT_TRUE(
        waitUntil([&] { return pageShows(frame.browserView(), L"marks here") && marked(frame.browserView()) == L""; },
            PAGE_DEADLINE));
    frame.document().getEngine().getCurrentState().stop();
}

} // namespace

OSTREL_TEST_LABEL(NavigationHighlight, browser);

TEST(NavigationHighlight, EachKindOfReferenceMarksItsElementOrTellsTheTester)
{
    MarkSite site;
    FrameEnvironment env;
    ASSERT_NO_FATAL_FAILURE(showPage(env, site));
    CMainFrame& frame = *env.frame;
    COstrelDoc& document = frame.document();
    CBrowserView& view = frame.browserView();
    auto& navigation = static_cast<Navigation&>(
        *document.getRoot().addItem(std::make_unique<Navigation>(&document, std::shared_ptr<BrowseContext>())));

    // Without a reference the tester is told at once; the page is not asked.
    env.messages->shown.clear();
    ASSERT_TRUE(choosePopupEntry(frame, navigation, NavigationHandler::COMMAND_HIGHLIGHT));
    EXPECT_EQ(env.messages->shown, std::vector<std::wstring> { std::wstring(NavigationHandler::NO_REFERENCE) });

    document.setVariableValue(L"label", L"Next");
    struct Case {
        const char* name;
        int type;
        std::wstring value;
        std::int32_t index;
        bool regex;
        std::wstring marks; // empty: not found
    };
    const Case cases[] = {
        { "visible text, the second match, a variable expanded", ElementReference::REFERENCE_TYPE_TEXT, L"${label}", 1,
            false, L"A#Next" },
        { "name or id", ElementReference::REFERENCE_TYPE_NAME_OR_ID, L" goBtn ", 0, false, L"BUTTON#Go" },
        { "a regular expression reaches into the frame", ElementReference::REFERENCE_TYPE_TEXT, L"In+er\\s+l.*", 0,
            true, L"A#Inner link" },
        { "a JavaScript reference", ElementReference::REFERENCE_TYPE_SCRIPT, L"document.getElementById('js');", 0,
            false, L"SPAN#js" },
        { "a text the page lacks", ElementReference::REFERENCE_TYPE_TEXT, L"Previous", 0, false, L"" },
        { "an index past the matches", ElementReference::REFERENCE_TYPE_TEXT, L"Next", 2, false, L"" },
        { "an expression that throws", ElementReference::REFERENCE_TYPE_SCRIPT, L"nosuch.thing", 0, false, L"" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearMarks(view);
        navigation.selectReferenceType(c.type);
        navigation.setReferenceValue(c.value);
        navigation.setIndex(c.index);
        navigation.setUseRegex(c.regex);
        env.messages->shown.clear();
        ASSERT_TRUE(choosePopupEntry(frame, navigation, NavigationHandler::COMMAND_HIGHLIGHT));
        if (c.marks.empty()) {
            // The tester hears of it at once, not after some page time-out.
            EXPECT_TRUE(waitUntil([&] { return !env.messages->shown.empty(); }, 3s));
            EXPECT_EQ(env.messages->shown, std::vector<std::wstring> { std::wstring(NavigationHandler::NOT_FOUND) });
            EXPECT_EQ(marked(view), L"");
            continue;
        }
        EXPECT_TRUE(waitUntil([&] { return marked(view) == c.marks; }, 10s)) << toUtf8(marked(view));
        // Only the chosen one of the two links of that text.
        if (c.index == 1) {
            EXPECT_EQ(evaluate(view, L"document.links[0].style.borderStyle"), L"");
        }
        EXPECT_TRUE(env.messages->shown.empty());
    }
}

OSTREL_TEST_LABEL(FormPopulatorInsert, browser);

TEST(FormPopulatorInsert, TheToolboxItemTakesTheShownFormAndValuesPasteOntoIt)
{
    ScopedDataHome home;
    MarkSite site;
    FrameEnvironment env;
    ASSERT_NO_FATAL_FAILURE(showPage(env, site));
    CMainFrame& frame = *env.frame;
    COstrelDoc& document = frame.document();
    CScriptTreeView& tree = frame.scriptTree();
    auto* sheets = dynamic_cast<QtPropertySheetHost*>(tree.host().getSheetHost());
    ASSERT_NE(sheets, nullptr);
    sheets->setRunner([](CResizablePropertySheet&) { return int(QDialog::Accepted); });
    ScriptItem& step = *document.getRoot().addItem(std::make_unique<Step>(&document, L"Fill"));
    tree.onViewHint(15, nullptr);
    ASSERT_TRUE(tree.editor().selectItem(step.getId()));

    // A double click on "Form Populator" in the Tools list: the page's first form, at once.
    auto& tools = *frame.findChild<ToolListView*>(QStringLiteral("ToolList"));
    const int row = tools.rowOf(L"Form Populator");
    ASSERT_GE(row, 0);
    const auto insert = [&] {
        QTest::mouseDClick(tools.viewport(), Qt::LeftButton, {}, tools.visualItemRect(tools.item(row)).center());
    };
    insert();
    ASSERT_EQ(step.getChildCount(), 1U);
    ASSERT_EQ(step.getSubItems().front()->getChildCount(), 2U);
    // One Undo takes the insertion away, captured values and all.
    frame.runCommand(commands::EDIT_UNDO);
    EXPECT_EQ(step.getChildCount(), 0U);
    ASSERT_TRUE(tree.editor().selectItem(step.getId()));
    insert();
    ASSERT_EQ(step.getChildCount(), 1U);
    auto* populator = dynamic_cast<FormPopulator*>(step.getSubItems().front().get());
    ASSERT_NE(populator, nullptr);
    std::wstring values;
    for (const FormValue* value : populator->getFormValues())
        values += value->getName() + L"=" + value->getValue() + L" ";
    EXPECT_EQ(values, L"user=ann pw=pw1 ");
    HandlerFactory& factory = *document.getHandlerFactory();
    const TreeNode node = factory.revealTreeItem(populator->getId());
    ASSERT_TRUE(node);
    EXPECT_TRUE(tree.isExpanded(tree.treeModel().indexOf(node))) << "the node opens on its values";
    ItemHandler& handler = *factory.getHandler(populator->getId());
    EXPECT_EQ(handler.getImageIndex(), 36);

    // The node's text follows how the form is found.
    struct LabelCase {
        std::wstring name;
        std::wstring index;
        std::wstring label;
    };
    const LabelCase labels[] = {
        { L"", L"0", L"Populate Form 1" },
        { L"", L"", L"Populate Form 1" },
        { L"", L"2", L"Populate Form 3" },
        { L"", L"${form}", L"Populate Form ${form}" },
        { L"login", L"0", L"Populate Form 'login'" },
    };
    for (const LabelCase& c : labels) {
        populator->setFormName(c.name);
        populator->setFormIndex(c.index);
        populator->setModified(populator->getId());
        EXPECT_EQ(handler.getDisplayText(), c.label);
    }
    tree.refreshNow();
    EXPECT_EQ(tree.treeModel().data(tree.treeModel().indexOf(node), Qt::DisplayRole).toString(),
        QStringLiteral("Populate Form 'login'"));

    // A form value copied and pasted onto the populator joins its end (one undo takes it away).
    // The page showed last and kept the focus: the nodes are clicked, as a tester would.
    frame.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &frame; }, 5s));
    const FormValue& user = *populator->findFormValue(L"user");
    ASSERT_TRUE(clickNode(frame, user)) << (QApplication::focusWidget()
            ? QApplication::focusWidget()->metaObject()->className()
            : "no focus");
    frame.runCommand(commands::EDIT_COPY);
    ASSERT_TRUE(clickNode(frame, *populator));
    frame.runCommand(commands::EDIT_PASTE);
    ASSERT_EQ(populator->getFormValues().size(), 3U);
    EXPECT_EQ(populator->getFormValues().back()->getName(), L"user");
    frame.runCommand(commands::EDIT_UNDO);
    // Undo puts back the step's children as they were: the populator is a new object.
    ASSERT_EQ(step.getChildCount(), 1U);
    populator = dynamic_cast<FormPopulator*>(step.getSubItems().front().get());
    ASSERT_NE(populator, nullptr);
    EXPECT_EQ(populator->getFormValues().size(), 2U);

    // Moved or pasted again, a populator keeps the values the tester set: nothing is captured.
    populator->findFormValue(L"user")->setValue(L"mine");
    tree.onViewHint(15, nullptr);
    tree.setFocus();
    ASSERT_TRUE(tree.editor().selectItem(populator->getId()));
    frame.runCommand(commands::EDIT_COPY);
    ASSERT_TRUE(tree.editor().selectItem(step.getId()));
    frame.runCommand(commands::EDIT_PASTE);
    ASSERT_EQ(step.getChildCount(), 2U);
    for (const auto& item : step.getSubItems())
        if (auto* copy = dynamic_cast<FormPopulator*>(item.get())) {
            EXPECT_EQ(copy->findFormValue(L"user")->getValue(), L"mine");
        }
}

OSTREL_TEST_LABEL(ClickCrosshair, browser);

TEST(ClickCrosshair, ASelectedClickIntoTheBrowserMarksItsPointOverTheView)
{
    FrameEnvironment env;
    CMainFrame& frame = *env.frame;
    frame.resize(1000, 700);
    frame.show();
    ASSERT_TRUE(waitUntil([&] { return frame.browserView().isVisible(); }, 5s));
    COstrelDoc& document = frame.document();
    const auto addClick = [&](int x, int y, const std::wstring& window) -> ClickItem& {
        auto& click = static_cast<ClickItem&>(*document.getRoot().addItem(std::make_unique<ClickItem>(&document)));
        click.setPosition(x, y);
        click.setUpPosition(x, y);
        click.setWindowName(window);
        return click;
    };
    ClickItem& inBrowser = addClick(40, 30, L"Ostrel Browser");
    ClickItem& unnamed = addClick(70, 90, L"");
    ClickItem& inTree = addClick(50, 60, L"Script Tree");
    CScriptTreeView& tree = frame.scriptTree();
    tree.onViewHint(15, nullptr);
    const auto select = [&](const ClickItem& click) {
        tree.treeModel().select(document.getHandlerFactory()->revealTreeItem(click.getId()));
        QCoreApplication::processEvents();
    };
    const QRgb grey = qRgb(100, 100, 100);
    const auto crosshairAt = [&](QPoint point) {
        ViewOverlay* overlay = frame.views().overlay();
        const QImage image = overlay ? overlay->render() : QImage();
        if (image.isNull())
            return false;
        EXPECT_EQ(image.size(), frame.browserView().size());
        // Both lines through the point, over the whole view; nothing beside them.
        return image.pixel(point.x(), 2) == grey && image.pixel(point.x(), image.height() - 2) == grey
            && image.pixel(2, point.y()) == grey && image.pixel(image.width() - 2, point.y()) == grey
            && qAlpha(image.pixel(point.x() + 3, 2)) == 0 && qAlpha(image.pixel(2, point.y() + 3)) == 0;
    };

    select(inBrowser);
    EXPECT_TRUE(crosshairAt({ 40, 30 }));
    // The point edited on its page: the crosshair follows.
    inBrowser.setPosition(45, 35);
    inBrowser.setModified(inBrowser.getId());
    EXPECT_TRUE(crosshairAt({ 45, 35 }));
    EXPECT_FALSE(crosshairAt({ 40, 30 }));
    select(unnamed);
    EXPECT_TRUE(crosshairAt({ 70, 90 })) << "a click without a window goes to the browser";
    EXPECT_FALSE(crosshairAt({ 45, 35 })) << "the deselected click's crosshair is gone";
    select(inTree);
    EXPECT_FALSE(crosshairAt({ 50, 60 })) << "a click into another window draws nothing";
    EXPECT_FALSE(crosshairAt({ 70, 90 }));
}

// A display without a compositing manager (plain Xvfb) does not blend translucent windows: there
// the crosshair must cover nothing of the page but its two lines, and go with the selection. The
// test runs itself again on a private X server, where the window really is an X window.
TEST(ClickCrosshair, OnADisplayWithoutCompositingOnlyTheLinesCoverThePage)
{
    constexpr const char* ON_X = "OSTREL_CROSSHAIR_ON_PLAIN_X";
    if (!ostrel::test::isRunOnPrivateX(ON_X)) {
        ostrel::test::runThisTestOnPrivateX(ON_X);
        return;
    }

    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    TempDir folder;
    std::ofstream(folder.file("page.html"))
        << "<html><body style='margin:0;background:rgb(0,160,80)'><p>green page</p></body></html>";
    const HttpFixtureServer site(HttpFixtureServer::Kind::StaticFiles, folder.path());
    FrameEnvironment env;
    CMainFrame& frame = *env.frame;
    frame.setGeometry(0, 0, 780, 560);
    frame.show();
    browseTo(frame, site.url("/page.html"));
    ASSERT_TRUE(waitUntil([&] { return pageShows(frame.browserView(), L"green page"); }, PAGE_DEADLINE));
    frame.document().getEngine().getCurrentState().stop();
    COstrelDoc& document = frame.document();
    auto& click = static_cast<ClickItem&>(*document.getRoot().addItem(std::make_unique<ClickItem>(&document)));
    click.setPosition(40, 30);
    click.setUpPosition(40, 30);
    click.setWindowName(L"Ostrel Browser");
    auto& other = static_cast<ClickItem&>(*document.getRoot().addItem(std::make_unique<ClickItem>(&document)));
    other.setWindowName(L"Script Tree");
    CScriptTreeView& tree = frame.scriptTree();
    tree.onViewHint(15, nullptr);

    CBrowserView& view = frame.browserView();
    // The view's pixels as the X server shows them (what a tester sees), not as Qt would paint them.
    const auto screen = [&] {
        const QPoint origin = view.mapToGlobal(QPoint(0, 0));
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, origin.x(), origin.y(), view.width(), view.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    const auto isPage
        = [](QRgb pixel) { return qRed(pixel) < 40 && qGreen(pixel) > 120 && qBlue(pixel) > 40 && qBlue(pixel) < 120; };
    const auto isLine = [](QRgb pixel) { return qRed(pixel) == 100 && qGreen(pixel) == 100 && qBlue(pixel) == 100; };
    // Points off the crosshair all over the view (the text's corner left out), and points on it.
    const auto pageEverywhereBut = [&](const QImage& image, std::optional<QPoint> cross) {
        for (int y = 60; y < image.height() - 5; y += 37)
            for (int x = 5; x < image.width() - 5; x += 41)
                if ((!cross || (x != cross->x() && y != cross->y())) && !isPage(image.pixel(x, y)))
                    return false;
        return true;
    };
    ASSERT_TRUE(waitUntil([&] { return pageEverywhereBut(screen(), std::nullopt); }, 10s)) << "the page never showed";

    tree.treeModel().select(document.getHandlerFactory()->revealTreeItem(click.getId()));
    const auto crossed = [&] {
        const QImage image = screen();
        return isLine(image.pixel(40, 200)) && isLine(image.pixel(300, 30)) && isLine(image.pixel(40, 5));
    };
    EXPECT_TRUE(waitUntil(crossed, 10s)) << "no crosshair at the click's point";
    QTest::qWait(300); // what the X server shows settles
    EXPECT_TRUE(pageEverywhereBut(screen(), QPoint(40, 30))) << "the overlay hides the page";

    tree.treeModel().select(document.getHandlerFactory()->revealTreeItem(other.getId()));
    EXPECT_TRUE(waitUntil(
        [&] {
            const QImage image = screen();
            return isPage(image.pixel(40, 200)) && isPage(image.pixel(300, 30));
        },
        10s))
        << "the crosshair stays after the click was deselected";
    EXPECT_TRUE(pageEverywhereBut(screen(), std::nullopt));
}
