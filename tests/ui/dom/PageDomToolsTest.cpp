// The page tools of the main window's "DOM/Script" pane (View > DOM Window) on a page with a frame
// served on loopback: the script console (Execute with plug-in access, View of an expression, the
// console's text added as a JScript item or check, in the chosen frame), F4 over the page picking
// the element under the mouse (its hidden tag shown, the readout of the mouse and the element's
// popup), and the node menu's View Source, Generate JScript Reference and Form Populator.
#include "app/items/checks/Assertion.h"
#include "app/items/checks/JScriptCheck.h"
#include "app/shell/ConsoleScriptCommand.h"
#include "app/shell/DomPageReader.h"
#include "app/shell/PreferenceTable.h"
#include "base/GenericException.h"
#include "core/browser/Execute.h"
#include "core/browser/FormPopulator.h"
#include "core/browser/FormValue.h"
#include "core/engine/Step.h"
#include "ui/shell/CommandTable.h"
#include "ui/dom/DomConsole.h"
#include "ui/dom/DomFormView.h"
#include "ui/dom/ElementInfoPopup.h"
#include "ui/dom/PagePointerWatch.h"
#include "ui/toolkit/CScintillaWnd.h"

#include "tests/support/HttpFixtureServer.h"
#include "tests/support/TestLabels.h"
#include "tests/ui/support/WindowTestSupport.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QTreeWidget>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace ostrel;
using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

class ToolSite {
public:
    ToolSite()
    {
        writeFileBytes(m_root.file("shop.html"),
            "<html><head><title>Shop</title></head><body style=\"margin: 0\">\n"
            "<div id=\"outer\" style=\"border: 1px solid red\"><span style=\"display: inline-block; width: 120px;"
            " height: 40px\">Goods</span>\n"
            "<form name=\"order\"><input name=\"qty\" value=\"3\"><a href=\"#top\">Go home</a></form></div>\n"
            "<iframe name=\"left\" src=\"left.html\"></iframe>\n"
            "</body></html>\n");
        writeFileBytes(m_root.file("left.html"),
            "<html><body><div id=\"inner\">Left frame</div>"
            "<form><input name=\"code\" value=\"x7\"></form></body></html>\n");
        m_server = std::make_unique<HttpFixtureServer>(HttpFixtureServer::Kind::StaticFiles, m_root.path());
    }
    [[nodiscard]] std::string url(std::string_view path) const { return m_server->url(path); }

private:
    TempDir m_root;
    std::unique_ptr<HttpFixtureServer> m_server;
};

QTreeWidgetItem* findDomNode(QTreeWidget& tree, const QString& label)
{
    const QList<QTreeWidgetItem*> found = tree.findItems(label, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.front();
}

// The main window on the site's page with the DOM pane open and its tree read.
struct OpenPane {
    explicit OpenPane(FrameEnvironment& env, const ToolSite& site)
    {
        env.frame->show();
        view = &env.frame->browserView();
        browseTo(*env.frame, site.url("/shop.html"));
        EXPECT_TRUE(waitUntil(
            [&] {
                try {
                    frames = view->getFrames();
                    return frames.size() == 2 && pageShows(*view, L"Goods")
                        && view->evaluate(frames[1].id, L"document.body ? document.body.innerText : ''")
                               .find("Left frame")
                        != std::string::npos;
                } catch (const GenericException&) {
                    return false;
                }
            },
            PAGE_DEADLINE));
        env.frame->runCommand(commands::DOM_WINDOW);
        dom = env.frame->findChild<CDomFormView*>(QStringLiteral("DomView"));
        EXPECT_NE(dom, nullptr);
        if (dom) {
            EXPECT_TRUE(waitUntil(
                [&] { return findDomNode(dom->tree(), QStringLiteral("DIV - inner")) != nullptr; }, PAGE_DEADLINE));
        }
    }
    CBrowserView* view = nullptr;
    FrameTree frames;
    CDomFormView* dom = nullptr;
};

std::string evaluate(CBrowserView& view, const FrameId& frame, const std::wstring& expression)
{
    return view.evaluate(frame, expression);
}

// Chooses the entry of the popup menu that opens next by the mouse: the labels of its submenus
// down to the entry. `seen` gets the labels of the first menu's entries.
void chooseFromMenu(const QStringList& path, QStringList* seen = nullptr)
{
    auto step = std::make_shared<std::function<void(QMenu*, int)>>();
    *step = [path, seen, step](QMenu* menu, int depth) {
        if (!menu || !menu->isVisible()) {
            QTimer::singleShot(10, [step, depth] {
                QMenu* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                (*step)(open, depth);
            });
            return;
        }
        if (seen && depth == 0)
            for (QAction* action : menu->actions())
                seen->push_back(action->text());
        QAction* target = nullptr;
        for (QAction* action : menu->actions())
            if (action->text() == path.at(depth))
                target = action;
        if (!target) {
            ADD_FAILURE() << "no entry " << path.at(depth).toStdString();
            menu->close();
            return;
        }
        if (depth + 1 == path.size()) {
            menu->setActiveAction(target);
            QTest::keyClick(menu, Qt::Key_Return);
            return;
        }
        menu->setActiveAction(target);
        QTest::keyClick(menu, Qt::Key_Right);
        QMenu* sub = target->menu();
        QTimer::singleShot(10, [step, sub, depth] { (*step)(sub, depth + 1); });
    };
    QTimer::singleShot(0, [step] { (*step)(nullptr, 0); });
}

// The tester right-clicks the node.
void rightClick(QTreeWidget& tree, QTreeWidgetItem& item)
{
    tree.scrollToItem(&item);
    const QPoint at = tree.visualItemRect(&item).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, tree.viewport()->mapToGlobal(at));
    QApplication::sendEvent(tree.viewport(), &event);
}

// Closes the property sheet that opens next.
void closeNextSheet(bool* seen)
{
    whenModalShown([seen](QWidget& modal) {
        *seen = true;
        if (auto* dialog = qobject_cast<QDialog*>(&modal))
            dialog->reject();
    });
}

} // namespace

OSTREL_TEST_LABEL(PageDomTools, browser);

TEST(PageDomTools, ConsoleRunsInThePageAndItsTextBecomesJScriptItemsAndChecks)
{
    ToolSite site;
    FrameEnvironment env;
    OpenPane pane(env, site);
    ASSERT_NE(pane.dom, nullptr);
    DomConsole& console = pane.dom->console();
    CBrowserView& view = *pane.view;

    // Execute runs the whole text in the top window, with plug-in access only meanwhile.
    console.setConsoleScript(L"document.title = 'Changed';\nwindow.ranHere = 42;");
    QTest::mouseClick(&console.executeButton(), Qt::LeftButton);
    EXPECT_EQ(evaluate(view, pane.frames[0].id, L"window.ranHere"), "42");
    EXPECT_EQ(evaluate(view, pane.frames[0].id, L"document.title"), "\"Changed\"");
    EXPECT_FALSE(view.isPlugin());

    // View shows what the selected expression yields (one trailing semicolon dropped).
    console.setConsoleScript(L"document.title;");
    console.editor().selectAll();
    env.messages->shown.clear();
    QTest::mouseClick(&console.viewButton(), Qt::LeftButton);
    EXPECT_EQ(env.messages->shown, (std::vector<std::wstring> { L"Changed" }));

    // Choosing the frame runs the text there.
    pane.dom->frameBox().setCurrentIndex(1);
    pane.dom->selectFrame(1);
    console.setConsoleScript(L"window.ranInFrame = document.getElementById('inner').textContent;");
    QTest::mouseClick(&console.executeButton(), Qt::LeftButton);
    EXPECT_EQ(evaluate(view, pane.frames[1].id, L"window.ranInFrame"), "\"Left frame\"");
    EXPECT_EQ(evaluate(view, pane.frames[0].id, L"typeof window.ranInFrame"), "\"undefined\"");

    // Add to script with a blank console: the tester is told, nothing is added.
    COstrelDoc& document = env.frame->document();
    Step* step = document.play().getCurrentStep();
    ASSERT_NE(step, nullptr);
    const std::size_t items = step->getSubItems().size();
    console.setConsoleScript(L"  \n ");
    env.messages->shown.clear();
    QTest::mouseClick(&console.addButton(), Qt::LeftButton);
    EXPECT_EQ(env.messages->shown, (std::vector<std::wstring> { std::wstring(ConsoleScriptCommand::NO_SCRIPT) }));
    EXPECT_EQ(step->getSubItems().size(), items);

    // "JScript Item": an item named "JScript" running the text in the chosen frame; its sheet opens.
    console.setConsoleScript(L"return document.forms.length == 1;");
    bool sheet = false;
    closeNextSheet(&sheet);
    chooseFromMenu({ QStringLiteral("JScript Item") });
    QTest::mouseClick(&console.addButton(), Qt::LeftButton);
    EXPECT_TRUE(sheet);
    ASSERT_EQ(step->getSubItems().size(), items + 1);
    auto* item = dynamic_cast<Execute*>(step->getSubItems().back().get());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->getName(), L"JScript");
    EXPECT_EQ(item->getScript(), L"return document.forms.length == 1;");
    EXPECT_EQ(item->getFrameName(), L"left");

    // "JScript Check" in the top window: an assertion holding the check, with no frame name.
    pane.dom->frameBox().setCurrentIndex(0);
    pane.dom->selectFrame(0);
    sheet = false;
    closeNextSheet(&sheet);
    chooseFromMenu({ QStringLiteral("JScript Check") });
    QTest::mouseClick(&console.addButton(), Qt::LeftButton);
    EXPECT_TRUE(sheet);
    ASSERT_EQ(step->getSubItems().size(), items + 2);
    auto* assertion = dynamic_cast<Assertion*>(step->getSubItems().back().get());
    ASSERT_NE(assertion, nullptr);
    ASSERT_EQ(assertion->getSubItems().size(), 1u);
    auto* check = dynamic_cast<JScriptCheck*>(assertion->getSubItems().front().get());
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->getScript(), L"return document.forms.length == 1;");
    EXPECT_EQ(check->getFrameName(), L"");

    // Both can be undone.
    env.frame->runCommand(commands::EDIT_UNDO);
    env.frame->runCommand(commands::EDIT_UNDO);
    EXPECT_EQ(step->getSubItems().size(), items);

    // The console keeps its text while the pane is closed and opened again.
    env.frame->runCommand(commands::DOM_WINDOW);
    env.frame->runCommand(commands::DOM_WINDOW);
    EXPECT_EQ(console.getConsoleScript(), L"return document.forms.length == 1;");
}

TEST(PageDomTools, F4OverThePageSelectsTheElementUnderTheMouse)
{
    ToolSite site;
    FrameEnvironment env;
    OpenPane pane(env, site);
    ASSERT_NE(pane.dom, nullptr);
    QTreeWidget& tree = pane.dom->tree();
    QWebEngineView* web = pane.view->webView();
    ASSERT_NE(web, nullptr);
    ASSERT_EQ(findDomNode(tree, QStringLiteral("SPAN")), nullptr) << "SPAN is not among the default tags";

    // The mouse over the middle of the span (a tag the tree hides), then F4.
    const nlohmann::json box = nlohmann::json::parse(evaluate(*pane.view, pane.frames[0].id,
        L"(() => { const r = document.querySelector('span').getBoundingClientRect();"
        L" return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)]; })()"));
    const QPoint middle(box[0].get<int>(), box[1].get<int>());
    QCursor::setPos(web->mapToGlobal(middle));
    QTest::keyClick(&tree, Qt::Key_F4);
    ASSERT_TRUE(waitUntil(
        [&] { return tree.currentItem() && tree.currentItem()->text(0) == QStringLiteral("SPAN"); }, PAGE_DEADLINE));
    EXPECT_TRUE(pane.dom->filter().count(L"SPAN"));
    EXPECT_EQ(tree.currentItem()->parent()->text(0), QStringLiteral("DIV - outer"));
    EXPECT_EQ(
        evaluate(*pane.view, pane.frames[0].id, L"document.querySelector('span').style.borderStyle"), "\"dashed\"");
    // Its popup shows beside it, with what it is and where: its own size, not with the dashed
    // border of the highlight.
    ElementInfoPopup& popup = pane.dom->infoPopup();
    EXPECT_TRUE(popup.isVisible());
    EXPECT_TRUE(popup.text().contains(QStringLiteral("SPAN"))) << popup.text().toStdString();
    EXPECT_TRUE(popup.text().contains(QStringLiteral("120 x 40"))) << popup.text().toStdString();
    // The program losing the user's focus takes the popup away: it would float above the other
    // program's windows.
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(popup.isVisible());
    tree.setCurrentItem(findDomNode(tree, QStringLiteral("DIV - outer")));
    tree.setCurrentItem(findDomNode(tree, QStringLiteral("SPAN")));
    ASSERT_TRUE(waitUntil([&] { return popup.isVisible(); }, PAGE_DEADLINE));

    // The readout: the colour and the mouse's place in the page.
    pane.dom->pointerWatch().tick();
    const QString status = pane.dom->statusText().text();
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^Color: #[0-9a-f]{6}  Mouse: (\\d+),(\\d+)$")).match(status).hasMatch())
        << status.toStdString();
    EXPECT_TRUE(status.endsWith(QStringLiteral("Mouse: %1,%2").arg(middle.x()).arg(middle.y())))
        << status.toStdString();

    // F4 over the frame's div selects it below the frame element.
    const nlohmann::json inner = nlohmann::json::parse(evaluate(*pane.view, pane.frames[0].id,
        L"(() => { const f = document.querySelector('iframe').getBoundingClientRect();"
        L" const r = frames[0].document.getElementById('inner').getBoundingClientRect();"
        L" return [Math.round(f.left + 2 + r.left + 5), Math.round(f.top + 2 + r.top + 5)]; })()"));
    QCursor::setPos(web->mapToGlobal(QPoint(inner[0].get<int>(), inner[1].get<int>())));
    QTest::keyClick(&tree, Qt::Key_F4);
    ASSERT_TRUE(
        waitUntil([&] { return tree.currentItem() && tree.currentItem()->text(0) == QStringLiteral("DIV - inner"); },
            PAGE_DEADLINE));
    EXPECT_EQ(tree.currentItem()->parent()->text(0), QStringLiteral("IFRAME - left"));
    EXPECT_EQ(evaluate(*pane.view, pane.frames[0].id, L"document.querySelector('span').style.borderStyle"), "\"\"")
        << "the span's border is back";

    // With the mouse away from the page F4 picks nothing.
    QCursor::setPos(tree.mapToGlobal(QPoint(5, 5)));
    tree.setCurrentItem(findDomNode(tree, QStringLiteral("DIV - outer")));
    QTest::keyClick(&tree, Qt::Key_F4);
    EXPECT_TRUE(staysFor(200ms, [&] { return tree.currentItem()->text(0) == QStringLiteral("DIV - outer"); }))
        << tree.currentItem()->text(0).toStdString();
}

TEST(PageDomTools, NodeMenuShowsSourceCopiesReferencesAndAddsFormPopulators)
{
    ToolSite site;
    FrameEnvironment env;
    const auto record = env.folder.file("shown.html");
    const auto editor = env.folder.file("editor.sh");
    writeFileBytes(editor,
        "#!/bin/sh\ncp \"$1\" \"" + record.string() + ".tmp\" && mv \"" + record.string() + ".tmp\" \""
            + record.string() + "\"\n");
    std::filesystem::permissions(editor, std::filesystem::perms::owner_all);
    ASSERT_TRUE(env.preferences->setString(prefs::EDITOR_PATH, editor.wstring()));
    OpenPane pane(env, site);
    ASSERT_NE(pane.dom, nullptr);
    QTreeWidget& tree = pane.dom->tree();
    QTreeWidgetItem* inner = findDomNode(tree, QStringLiteral("DIV - inner"));
    ASSERT_NE(inner, nullptr);

    // View Source: the element's markup as the page has it, without the highlight's border.
    tree.setCurrentItem(inner);
    QStringList entries;
    chooseFromMenu({ QStringLiteral("View Source") }, &entries);
    rightClick(tree, *inner);
    EXPECT_EQ(entries,
        (QStringList { QStringLiteral("Add to Script"), QStringLiteral("View Source"),
            QStringLiteral("Choose Elements ..."), QStringLiteral("Generate JScript Reference"),
            QStringLiteral("CSS Properties") }));
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(record); }, 10s));
    EXPECT_EQ(readFileBytes(record), "<div id=\"inner\">Left frame</div>");
    EXPECT_EQ(
        evaluate(*pane.view, pane.frames[1].id, L"document.getElementById('inner').style.borderStyle"), "\"dashed\"")
        << "still highlighted";

    // Generate JScript Reference: the expression from the top window, frame included.
    QGuiApplication::clipboard()->clear();
    chooseFromMenu({ QStringLiteral("Generate JScript Reference") });
    rightClick(tree, *inner);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("left.document.getElementById('inner');"));
    QTreeWidgetItem* input = findDomNode(tree, QStringLiteral("INPUT - qty"));
    ASSERT_NE(input, nullptr);
    chooseFromMenu({ QStringLiteral("Generate JScript Reference") });
    rightClick(tree, *input);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("document.order.qty"));

    // A form node: "Form Populator" first under "Add to Script", and "Form > Add Form Populator".
    COstrelDoc& document = env.frame->document();
    Step* step = document.play().getCurrentStep();
    ASSERT_NE(step, nullptr);
    const std::size_t items = step->getSubItems().size();
    QTreeWidgetItem* order = findDomNode(tree, QStringLiteral("FORM - order"));
    ASSERT_NE(order, nullptr);
    entries.clear();
    chooseFromMenu({ QStringLiteral("Add to Script"), QStringLiteral("Form Populator") }, &entries);
    rightClick(tree, *order);
    EXPECT_EQ(entries.back(), QStringLiteral("Form"));
    ASSERT_EQ(step->getSubItems().size(), items + 1);
    auto* named = dynamic_cast<FormPopulator*>(step->getSubItems().back().get());
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->getFormName(), L"order");
    ASSERT_EQ(named->getSubItems().size(), 1u);
    EXPECT_EQ(static_cast<FormValue&>(*named->getSubItems().front()).getName(), L"qty");

    // The frame's unnamed form: its place among the page's forms (the top window's come first).
    QTest::mouseClick(&pane.dom->toggle(1), Qt::LeftButton); // Forms
    QTreeWidgetItem* unnamed = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            QTreeWidgetItem* frame = findDomNode(tree, QStringLiteral("IFRAME - left"));
            for (int i = 0; frame && i < frame->childCount(); ++i)
                if (frame->child(i)->text(0) == QStringLiteral("FORM"))
                    unnamed = frame->child(i);
            return unnamed != nullptr;
        },
        PAGE_DEADLINE));
    chooseFromMenu({ QStringLiteral("Form"), QStringLiteral("Add Form Populator") });
    rightClick(tree, *unnamed);
    ASSERT_EQ(step->getSubItems().size(), items + 2);
    auto* positioned = dynamic_cast<FormPopulator*>(step->getSubItems().back().get());
    ASSERT_NE(positioned, nullptr);
    EXPECT_EQ(positioned->getFormName(), L"");
    EXPECT_EQ(positioned->getFormIndex(), L"1");
    ASSERT_EQ(positioned->getSubItems().size(), 1u);
    EXPECT_EQ(static_cast<FormValue&>(*positioned->getSubItems().front()).getName(), L"code");
    env.frame->runCommand(commands::EDIT_UNDO);
    env.frame->runCommand(commands::EDIT_UNDO);
    EXPECT_EQ(step->getSubItems().size(), items);
}

// The popup's text: the template's placeholders filled ("$id" after "$idMsg"), the classes as a
// selector list, and what the page gives escaped.
TEST(PageDomToolsPopup, TemplateIsFilledInOrderAndEscaped)
{
    DomElementInfo info;
    info.tag = L"DIV";
    info.id = L"main";
    info.className = L"a \tb";
    info.left = 10;
    info.top = 20;
    info.width = 300;
    info.height = 40;
    info.styles = { { L"marginTop", L"1px" }, { L"color", L"rgb(0, 0, 0)" } };
    EXPECT_EQ(ElementInfoPopup::fill(L"$tagName$idMsg|$id|$classNameMsg|$pos|$dim|$marginTop|$color\r\n", info),
        L"DIV#main|main|.a .b|10,20|300 x 40|1px|rgb(0, 0, 0)");
    EXPECT_EQ(ElementInfoPopup::classSelector(L".x y"), L".x .y");
    EXPECT_EQ(ElementInfoPopup::classSelector(L""), L"");
    info.id = L"<b>x</b>";
    EXPECT_EQ(ElementInfoPopup::fill(L"$id", info), L"&lt;b&gt;x&lt;/b&gt;");
    EXPECT_EQ(PagePointerWatch::statusText(QColor(0, 0, 0), QPoint(10, 20)), L"Color: #000000  Mouse: 10,20");
    EXPECT_EQ(PagePointerWatch::statusText(QColor(255, 10, 171), QPoint(-3, 4)), L"Color: #ff0aab  Mouse: -3,4");
}
