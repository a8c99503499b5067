// The DOM inspector of the main window's lower pane (View > DOM Window, Ctrl+D) on a page with a
// frame served on loopback: the page as a tree with the frame's document below its frame element,
// the highlight of the selected node's element (and its own border back when another is
// selected), the tag groups, the style dialog whose change reaches the page, and the choice of
// tags shown.
#include "app/shell/DomPageReader.h"
#include "base/GenericException.h"
#include "core/browser/Navigation.h"
#include "core/engine/Step.h"
#include "ui/shell/CommandTable.h"
#include "ui/dom/DomFormView.h"
#include "ui/dom/ElementSelectionDlg.h"
#include "ui/dom/StyleDlg.h"
#include "ui/toolkit/SmallDialogs.h"

#include "tests/support/HttpFixtureServer.h"
#include "tests/support/TestLabels.h"
#include "tests/ui/support/WindowTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace ostrel;
using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

class FrameSite {
public:
    FrameSite()
    {
        writeFileBytes(m_root.file("shop.html"),
            "<html><head><title>Shop</title></head><body>\n"
            "<div id=\"outer\" style=\"border: 1px solid red\"><span>Goods</span>\n"
            "<form name=\"order\"><input name=\"qty\"><a href=\"#top\">Go home</a></form></div>\n"
            "<iframe name=\"left\" src=\"left.html\"></iframe>\n"
            "</body></html>\n");
        writeFileBytes(m_root.file("left.html"), "<html><body><div id=\"inner\">Left frame</div></body></html>\n");
        m_server = std::make_unique<HttpFixtureServer>(HttpFixtureServer::Kind::StaticFiles, m_root.path());
    }
    [[nodiscard]] std::string url(std::string_view path) const { return m_server->url(path); }

private:
    TempDir m_root;
    std::unique_ptr<HttpFixtureServer> m_server;
};

// The tree as indented labels, one line a node.
std::wstring outline(const QTreeWidgetItem& item, int depth = 0)
{
    std::wstring text = std::wstring(static_cast<std::size_t>(depth) * 2, L' ') + item.text(0).toStdWString() + L"\n";
    for (int i = 0; i < item.childCount(); ++i)
        text += outline(*item.child(i), depth + 1);
    return text;
}

QTreeWidgetItem* findNode(QTreeWidget& tree, const QString& label)
{
    const QList<QTreeWidgetItem*> found = tree.findItems(label, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.front();
}

// A style property of an element of the frame, read from the page.
std::string styleOf(CBrowserView& view, const FrameId& frame, const std::string& selector, const std::string& property)
{
    const nlohmann::json value = nlohmann::json::parse(
        view.evaluate(frame,
            fromUtf8("(() => { const e = document.querySelector(" + nlohmann::json(selector).dump()
                + "); return e ? e.style." + property + " : null; })()")),
        nullptr, false);
    return value.is_string() ? value.get<std::string>() : "<none>";
}

// Runs `inside` on the modal dialog of that class once it is the active one.
template <typename Dialog> void whenShown(const std::function<void(Dialog&)>& inside)
{
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [inside, poll] {
        if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
            inside(*dialog);
            return;
        }
        QTimer::singleShot(10, *poll);
    };
    QTimer::singleShot(0, *poll);
}

} // namespace

OSTREL_TEST_LABEL(DomInspector, browser);

TEST(DomInspector, ShowsThePageWithItsFrameHighlightsTheSelectionAndSetsStyles)
{
    FrameSite site;
    FrameEnvironment env;
    env.frame->show();
    CBrowserView& view = env.frame->browserView();
    browseTo(*env.frame, site.url("/shop.html"));
    FrameTree frames;
    ASSERT_TRUE(waitUntil(
        [&] {
            try {
                frames = view.getFrames();
                return frames.size() == 2 && pageShows(view, L"Goods")
                    && view.evaluate(frames[1].id, L"document.body ? document.body.innerText : ''").find("Left frame")
                    != std::string::npos;
            } catch (const GenericException&) {
                return false;
            }
        },
        PAGE_DEADLINE))
        << frames.size() << " frames; page shows Goods: " << pageShows(view, L"Goods");

    // View > DOM Window opens the lower pane on the inspector, which reads the page.
    env.frame->runCommand(commands::DOM_WINDOW);
    auto* dom = env.frame->findChild<CDomFormView*>(QStringLiteral("DomView"));
    ASSERT_NE(dom, nullptr);
    EXPECT_EQ(env.frame->lowerPane().tabText(env.frame->lowerPane().currentIndex()), QStringLiteral("DOM/Script"));
    QTreeWidget& tree = dom->tree();
    ASSERT_TRUE(waitUntil([&] { return findNode(tree, QStringLiteral("DIV - inner")) != nullptr; }, PAGE_DEADLINE))
        << (tree.topLevelItemCount() ? outline(*tree.topLevelItem(0)) : L"(empty)");
    // The default tags: a hidden SPAN and A leave no node; the frame's document is below its element.
    EXPECT_EQ(outline(*tree.topLevelItem(0)),
        L"Top Frame\n"
        L"  DIV - outer\n"
        L"    FORM - order\n"
        L"      INPUT - qty\n"
        L"  IFRAME - left\n"
        L"    DIV - inner\n");
    ASSERT_EQ(dom->frameBox().count(), 2);
    EXPECT_EQ(dom->frameBox().itemText(0), QStringLiteral("Top Window"));
    EXPECT_EQ(dom->frameBox().itemText(1), QStringLiteral("IFRAME - left"));

    // Selecting a node puts the dashed border on its element, in whichever frame it is.
    tree.setCurrentItem(findNode(tree, QStringLiteral("DIV - inner")));
    EXPECT_EQ(styleOf(view, frames[1].id, "#inner", "borderStyle"), "dashed");
    EXPECT_EQ(styleOf(view, frames[1].id, "#inner", "borderWidth"), "3px");
    // Another node: the first element's own border (none) comes back.
    tree.setCurrentItem(findNode(tree, QStringLiteral("DIV - outer")));
    EXPECT_EQ(styleOf(view, frames[1].id, "#inner", "borderStyle"), "");
    EXPECT_EQ(styleOf(view, frames[0].id, "#outer", "borderStyle"), "dashed");
    tree.setCurrentItem(findNode(tree, QStringLiteral("INPUT - qty")));
    EXPECT_EQ(styleOf(view, frames[0].id, "#outer", "borderStyle"), "solid");
    EXPECT_EQ(styleOf(view, frames[0].id, "#outer", "borderColor"), "red");

    // CSS Properties lists computed values; a value set there goes to the element's inline style.
    bool styleDialogSeen = false;
    whenShown<CStyleDlg>([&](CStyleDlg& styles) {
        styleDialogSeen = true;
        QTreeWidget& list = styles.list();
        EXPECT_EQ(list.topLevelItemCount(), static_cast<int>(CStyleDlg::propertyNames().size()));
        int colorRow = -1;
        for (int i = 0; i < list.topLevelItemCount(); ++i) {
            if (list.topLevelItem(i)->text(0) == QStringLiteral("display")) {
                EXPECT_EQ(list.topLevelItem(i)->text(1), QStringLiteral("inline-block"));
            }
            if (list.topLevelItem(i)->text(0) == QStringLiteral("color"))
                colorRow = i;
        }
        ASSERT_GE(colorRow, 0);
        whenShown<CSetStyleDlg>([](CSetStyleDlg& setStyle) {
            auto* value = setStyle.findChild<QLineEdit*>();
            ASSERT_NE(value, nullptr);
            value->setText(QStringLiteral("rgb(0, 128, 0)"));
            setStyle.accept();
        });
        styles.editRow(colorRow);
        EXPECT_EQ(list.topLevelItem(colorRow)->text(1), QStringLiteral("rgb(0, 128, 0)"));
        styles.accept();
    });
    dom->showStyles(*findNode(tree, QStringLiteral("INPUT - qty")));
    EXPECT_TRUE(styleDialogSeen);
    EXPECT_EQ(styleOf(view, frames[0].id, "input", "color"), "rgb(0, 128, 0)");

    // Ticking the Links group shows the links and, of the other groups, nothing.
    QTest::mouseClick(&dom->toggle(2), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return findNode(tree, QStringLiteral("A - Go home")) != nullptr; }, PAGE_DEADLINE))
        << outline(*tree.topLevelItem(0));
    EXPECT_EQ(env.settings->getInt(settings::SECTION_SETTINGS, L"DOMShowLinks", 0), 1);

    // Add to Script > Navigation: a click on the link, found again by its reference, ends the step.
    COstrelDoc& document = env.frame->document();
    Step* step = document.play().getCurrentStep();
    ASSERT_NE(step, nullptr);
    const std::size_t items = step->getSubItems().size();
    dom->addNavigation(*findNode(tree, QStringLiteral("A - Go home")));
    ASSERT_EQ(step->getSubItems().size(), items + 1);
    auto* navigation = dynamic_cast<Navigation*>(step->getSubItems().back().get());
    ASSERT_NE(navigation, nullptr);
    EXPECT_EQ(navigation->getValue(), L"Go home");
    env.frame->runCommand(commands::EDIT_UNDO);
    EXPECT_EQ(step->getSubItems().size(), items);

    // With no group ticked the default tags are back.
    QTest::mouseClick(&dom->toggle(2), Qt::LeftButton);
    EXPECT_EQ(findNode(tree, QStringLiteral("A - Go home")), nullptr);
    EXPECT_NE(findNode(tree, QStringLiteral("INPUT - qty")), nullptr);

    // Choosing the frame shows its document alone: Ctrl+Page Down in the pane steps to it, and
    // past the last entry, as Ctrl+Page Up before the first, changes nothing.
    env.frame->activateWindow();
    static_cast<void>(QTest::qWaitForWindowActive(env.frame.get()));
    tree.setFocus();
    QTest::keyClick(&tree, Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(dom->frameBox().currentIndex(), 1);
    EXPECT_EQ(outline(*tree.topLevelItem(0)), L"IFRAME - left\n  DIV - inner\n");
    tree.setFocus();
    QTest::keyClick(&tree, Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(dom->frameBox().currentIndex(), 1);
    EXPECT_EQ(outline(*tree.topLevelItem(0)), L"IFRAME - left\n  DIV - inner\n");
    tree.setFocus();
    QTest::keyClick(&tree, Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(dom->frameBox().currentIndex(), 0);
    EXPECT_EQ(outline(*tree.topLevelItem(0)).rfind(L"IFRAME - ", 0), std::wstring::npos);
    tree.setFocus();
    QTest::keyClick(&tree, Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(dom->frameBox().currentIndex(), 0);
    dom->frameBox().setCurrentIndex(1);
    dom->selectFrame(1);
    EXPECT_EQ(outline(*tree.topLevelItem(0)), L"IFRAME - left\n  DIV - inner\n");

    // Closing the pane takes the highlight off the page.
    env.frame->runCommand(commands::DOM_WINDOW);
    EXPECT_TRUE(env.frame->lowerPane().isHidden());
}

// The tag choice: OK keeps exactly the ticked names of the list (a tag the list does not offer is
// lost); the default filter is saved as the ticked names, or "/" for the built-in one.
TEST(DomInspectorTags, ElementSelectionKeepsTheTickedTagsAndSavesTheDefault)
{
    static_cast<void>(application());
    TempDir folder;
    settings::Settings store(folder.file("Ostrel.ini"));
    std::set<std::wstring> filter { L"DIV", L"CUSTOM-TAG" };
    CElementSelectionDialog dialog(filter, store);
    QListWidget& list = dialog.list();
    ASSERT_EQ(list.count(), 81);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Choose Elements to Show"));
    for (int i = 0; i < list.count(); ++i) {
        const QString tag = list.item(i)->text();
        EXPECT_EQ(list.item(i)->checkState() == Qt::Checked, tag == QStringLiteral("DIV")) << tag.toStdString();
        if (tag == QStringLiteral("A") || tag == QStringLiteral("TD"))
            list.item(i)->setCheckState(Qt::Checked);
    }
    dialog.saveAsDefault();
    EXPECT_EQ(store.getString(settings::SECTION_SETTINGS, CElementSelectionDialog::DOM_FILTER), L"A,DIV,TD");
    EXPECT_EQ(filter, (std::set<std::wstring> { L"DIV", L"CUSTOM-TAG" })) << "nothing changes before OK";
    dialog.accept();
    EXPECT_EQ(filter, (std::set<std::wstring> { L"A", L"DIV", L"TD" }));
    dialog.resetDefault();
    EXPECT_EQ(store.getString(settings::SECTION_SETTINGS, CElementSelectionDialog::DOM_FILTER), L"/");
    EXPECT_EQ(DomPageReader::filterFromText(L"/"),
        (std::set<std::wstring> { L"DIV", L"FORM", L"FRAME", L"IFRAME", L"INPUT", L"SELECT" }));
    EXPECT_TRUE(DomPageReader::filterFromText(L"").empty());
}
