// Edit > Cut, Copy and Paste of the main window act where the focus is: on the script tree's
// selected items, or on the text of the focused field, as the keys do there.
#include "ui/shell/MainFrame.h"

#include "app/tree/HandlerFactory.h"
#include "app/tree/ItemHandler.h"
#include "core/engine/Script.h"
#include "core/engine/Step.h"
#include "ui/shell/CommandTable.h"
#include "app/tree/ScriptTreeEditor.h"
#include "ui/tree/ScriptTreeModel.h"
#include "ui/tree/ScriptTreeView.h"

#include "tests/ui/support/WindowTestSupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

int countNamed(const ScriptItem& root, const std::wstring& name)
{
    int count = 0;
    for (const auto& child : root.getSubItems()) {
        if (auto* step = dynamic_cast<const Step*>(child.get()); step && step->getName() == name)
            ++count;
        count += countNamed(*child, name);
    }
    return count;
}

struct ClipboardFrame {
    ClipboardFrame()
    {
        frame().show();
        frame().activateWindow();
        static_cast<void>(waitUntil([&] { return QApplication::activeWindow() == &frame(); }, 5s));
    }
    CMainFrame& frame() { return *env.frame; }

    // Selects the item's node and gives the tree the focus, as a click does.
    void selectInTree(const ScriptItem& item)
    {
        CScriptTreeView& tree = frame().scriptTree();
        tree.onViewHint(15, nullptr);
        ASSERT_TRUE(tree.editor().selectItem(item.getId()));
        ItemHandler* handler = frame().document().getHandlerFactory()->getHandler(item.getId());
        ASSERT_NE(handler, nullptr);
        const QModelIndex index = tree.treeModel().indexOf(handler->getTreeItem());
        ASSERT_TRUE(index.isValid());
        tree.selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        tree.setFocus();
        ASSERT_TRUE(waitUntil([&] { return tree.hasFocus(); }, 5s));
    }

    FrameEnvironment env;
};

} // namespace

// With the tree focused the menu's commands act on its selection; a copy is pasted beside (or
// into) the selected step, wherever the tree's paste rules put it.
TEST(MainFrameClipboard, MenuCutCopyAndPasteTheTreesSelectedItems)
{
    ClipboardFrame shown;
    CMainFrame& frame = shown.frame();
    COstrelDoc& document = frame.document();
    auto& step = *document.getRoot().addItem(std::make_unique<Step>(&document, L"Copied"));
    shown.selectInTree(step);
    for (const int id : { commands::EDIT_CUT, commands::EDIT_COPY, commands::EDIT_PASTE })
        EXPECT_TRUE(frame.action(id)->isEnabled()) << id;

    // The menu: copy, then paste at the selection.
    frame.action(commands::EDIT_COPY)->trigger();
    shown.selectInTree(step);
    frame.action(commands::EDIT_PASTE)->trigger();
    ASSERT_TRUE(waitUntil([&] { return countNamed(document.getRoot(), L"Copied") == 2; }, 5s));

    // The menu's Cut takes the selected step out (with whatever was pasted into it).
    shown.selectInTree(step);
    frame.action(commands::EDIT_CUT)->trigger();
    EXPECT_TRUE(waitUntil([&] { return countNamed(document.getRoot(), L"Copied") < 2; }, 5s));
}

TEST(MainFrameClipboard, MenuActsOnTheFocusedTextFieldNotTheTree)
{
    ClipboardFrame shown;
    CMainFrame& frame = shown.frame();
    COstrelDoc& document = frame.document();
    auto& step = *document.getRoot().addItem(std::make_unique<Step>(&document, L"Untouched"));
    shown.selectInTree(step);

    QLineEdit& address = *frame.browserBar().getCombo().lineEdit();
    address.setFocus();
    ASSERT_TRUE(waitUntil([&] { return address.hasFocus(); }, 5s));
    address.setText(QStringLiteral("http://127.0.0.1/page"));
    address.selectAll();
    QGuiApplication::clipboard()->clear();

    frame.action(commands::EDIT_COPY)->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("http://127.0.0.1/page"));
    frame.action(commands::EDIT_CUT)->trigger();
    EXPECT_TRUE(address.text().isEmpty());
    frame.action(commands::EDIT_PASTE)->trigger();
    frame.action(commands::EDIT_PASTE)->trigger();
    EXPECT_EQ(address.text(), QStringLiteral("http://127.0.0.1/pagehttp://127.0.0.1/page"));
    // The tree's selection was left alone.
    EXPECT_EQ(countNamed(document.getRoot(), L"Untouched"), 1);
}

// The keys typed in the focused tree: the window's Edit menu has the same keys, and the tree's own
// win while it has the focus (two actions on one key would be ambiguous, and neither would run).
TEST(MainFrameClipboard, TreeKeysCutCopyAndPasteItsSelectedItems)
{
    ClipboardFrame shown;
    CMainFrame& frame = shown.frame();
    COstrelDoc& document = frame.document();
    auto& step = *document.getRoot().addItem(std::make_unique<Step>(&document, L"Keyed"));
    CScriptTreeView& tree = frame.scriptTree();
    struct Case {
        const char* name;
        Qt::Key copy;
        Qt::KeyboardModifier copyModifier;
        Qt::Key paste;
        Qt::KeyboardModifier pasteModifier;
    };
    const Case cases[] = {
        { "Ctrl+C, Ctrl+V", Qt::Key_C, Qt::ControlModifier, Qt::Key_V, Qt::ControlModifier },
        { "Ctrl+Ins, Shift+Ins", Qt::Key_Insert, Qt::ControlModifier, Qt::Key_Insert, Qt::ShiftModifier },
    };
    int expected = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QGuiApplication::clipboard()->clear();
        shown.selectInTree(step);
        QTest::keyClick(&tree, c.copy, c.copyModifier);
        shown.selectInTree(step);
        QTest::keyClick(&tree, c.paste, c.pasteModifier);
        // A copy of the step with all it holds (the copies pasted into it before).
        EXPECT_TRUE(waitUntil([&] { return countNamed(document.getRoot(), L"Keyed") > expected; }, 5s))
            << countNamed(document.getRoot(), L"Keyed");
        expected = countNamed(document.getRoot(), L"Keyed");
    }
    // Ctrl+X takes the selected step out, with what was pasted into it.
    shown.selectInTree(step);
    QTest::keyClick(&tree, Qt::Key_X, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return countNamed(document.getRoot(), L"Keyed") < expected; }, 5s));
}
