// The nodes of a lazy tree: a collapsed node's children get theirs when it first opens, or when
// one of them must be shown (selected, revealed by an added item, dropped into it); refreshes
// keep what is left for later as it is, and a fully opened lazy tree is the tree made at once.
#include "app/items/http/Parameter.h"
#include "app/items/http/Request.h"
#include "app/items/http/RequestHandler.h"
#include "app/tree/ItemMenus.h"
#include "app/tree/ScriptTreeEditor.h"
#include "core/engine/Step.h"
#include "tests/app/TreeTestDocument.h"

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// A top-level step (open by default) holding a request with two parameters and a closed inner
// step whose request has one parameter.
struct Nested {
    explicit Nested(bool lazy, bool outerClosed = false)
        : outer(document.add<Step>(*document.script, L"Outer"))
        , request(document.add<Request>(outer))
        , inner(document.add<Step>(outer, L"Inner"))
        , innerRequest(document.add<Request>(inner))
        , editor(document, document, document.tree, document.host)
    {
        document.tree.setLazy(lazy);
        request.setPath(L"/outer");
        first = &document.add<Parameter>(request, L"a", L"1", true, 2);
        document.add<Parameter>(request, L"b", L"2", true, 2);
        innerRequest.setPath(L"/inner");
        deepest = &document.add<Parameter>(innerRequest, L"c", L"3", true, 2);
        inner.setExpanded(2);
        if (outerClosed)
            outer.setExpanded(2);
        editor.rebuild();
    }
    TreeNode node(const ScriptItem& item) const { return document.factory->getTreeItemForId(item.getId()); }
    // Opens every node, as a user clicking through the whole tree would.
    void openAll()
    {
        for (bool opened = true; opened;) {
            opened = false;
            std::vector<TreeNode> nodes { nullptr };
            for (std::size_t i = 0; i < nodes.size(); ++i)
                for (const TreeNode child : document.tree.getChildren(nodes[i])) {
                    nodes.push_back(child);
                    if (document.tree.hasChildrenPending(child)) {
                        editor.showChildren(child);
                        opened = true;
                    }
                }
        }
    }

    TreeTestDocument document;
    Step& outer;
    Request& request;
    Step& inner;
    Request& innerRequest;
    Parameter* first = nullptr;
    Parameter* deepest = nullptr;
    ScriptTreeEditor editor;
};

} // namespace

TEST(LazyTreeNodes, ClosedNodesWaitWithAMarkAndOpenOnce)
{
    Nested lazy(true);
    MemoryTreeCtrl& tree = lazy.document.tree;
    ASSERT_NE(lazy.node(lazy.request), nullptr) << "the open top-level step shows its children";
    ASSERT_NE(lazy.node(lazy.inner), nullptr);
    for (const ScriptItem* closed :
        { static_cast<const ScriptItem*>(&lazy.request), static_cast<const ScriptItem*>(&lazy.inner) }) {
        EXPECT_TRUE(tree.getChildren(lazy.node(*closed)).empty());
        EXPECT_TRUE(tree.hasChildrenPending(lazy.node(*closed)));
    }
    EXPECT_EQ(lazy.node(*lazy.first), nullptr);
    EXPECT_EQ(lazy.document.factory->getMappedCount(), 3u);

    lazy.editor.showChildren(lazy.node(lazy.request));
    EXPECT_FALSE(tree.hasChildrenPending(lazy.node(lazy.request)));
    EXPECT_EQ(tree.getChildren(lazy.node(lazy.request)).size(), 2u);
    lazy.editor.showChildren(lazy.node(lazy.request));
    EXPECT_EQ(tree.getChildren(lazy.node(lazy.request)).size(), 2u) << "made once";
    EXPECT_TRUE(tree.hasChildrenPending(lazy.node(lazy.inner))) << "only the node opened";

    // Opened all the way, the lazy tree is the tree made at once.
    Nested eager(false);
    EXPECT_EQ(eager.document.factory->getMappedCount(), 7u);
    lazy.openAll();
    EXPECT_EQ(tree.dump(), eager.document.tree.dump());
    EXPECT_EQ(lazy.document.factory->getMappedCount(), 7u);
}

// Whatever must show an item makes the nodes on its way: selecting it, and placing items into a
// closed node.
TEST(LazyTreeNodes, ItemsThatMustShowGetTheirNodesOnTheWay)
{
    Nested lazy(true);
    ASSERT_EQ(lazy.node(*lazy.deepest), nullptr);
    ASSERT_TRUE(lazy.editor.selectItem(lazy.deepest->getId()));
    const TreeNode deepest = lazy.node(*lazy.deepest);
    ASSERT_NE(deepest, nullptr);
    EXPECT_EQ(lazy.document.tree.getSelection(), deepest);
    EXPECT_EQ(lazy.document.tree.getParent(deepest), lazy.node(lazy.innerRequest));
    EXPECT_TRUE(lazy.document.tree.hasChildrenPending(lazy.node(lazy.request))) << "a branch off the way stays";
    EXPECT_FALSE(lazy.editor.selectItem(999999));

    // Items dropped into a closed node are shown and selected.
    Nested source(true);
    source.document.tree.select(source.node(source.request));
    const std::optional<ScriptItemData> data = source.editor.copy();
    ASSERT_TRUE(data);
    Nested closed(true, true);
    MemoryTreeCtrl& tree = closed.document.tree;
    ASSERT_TRUE(tree.hasChildrenPending(closed.node(closed.outer)));
    // Beside a top-level step a request may not stand: it goes into the step.
    ASSERT_TRUE(closed.editor.drop(
        data->bytes, ScriptTreeEditor::DropEffect::Copy, closed.node(closed.outer), DropPosition::After));
    const TreeNode selected = tree.getSelection();
    ASSERT_NE(selected, nullptr);
    const ItemHandler* handler = closed.document.factory->getHandlerForTreeItem(selected);
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(&handler->getItem(), closed.outer.getSubItems().front().get());
    EXPECT_EQ(tree.getParent(selected), closed.node(closed.outer));
    EXPECT_EQ(tree.getChildren(closed.node(closed.outer)).size(), 3u);
}

// A refresh keeps children that wait as they are; the mark follows whether any are left.
TEST(LazyTreeNodes, RefreshesKeepTheMarkInStepWithTheChildren)
{
    Nested lazy(true);
    MemoryTreeCtrl& tree = lazy.document.tree;
    const std::wstring before = tree.dump();
    lazy.document.add<Parameter>(lazy.request, L"d", L"4", true, 2);
    lazy.editor.refresh();
    EXPECT_EQ(tree.dump(), before);
    EXPECT_TRUE(tree.hasChildrenPending(lazy.node(lazy.request)));

    lazy.request.clear();
    lazy.editor.refresh();
    EXPECT_FALSE(tree.hasChildrenPending(lazy.node(lazy.request))) << "nothing left to open";

    // A child added to a closed node without children is left for later too.
    lazy.document.add<Parameter>(lazy.request, L"e", L"5", true, 2);
    lazy.editor.refresh();
    EXPECT_TRUE(tree.getChildren(lazy.node(lazy.request)).empty());
    EXPECT_TRUE(tree.hasChildrenPending(lazy.node(lazy.request)));
    lazy.editor.showChildren(lazy.node(lazy.request));
    ASSERT_EQ(tree.getChildren(lazy.node(lazy.request)).size(), 1u);
}

// The requests under an open node get their nodes alone; a request's handler is made the first
// time its node is asked about (drawn, given a command, looked up), and shows the request as it
// is then, however it changed before. Refreshes leave the waiting ones waiting.
TEST(LazyTreeNodes, HandlersOfRequestsUnderAnOpenNodeAreMadeWhenFirstAskedAbout)
{
    Nested lazy(true);
    MemoryTreeCtrl& tree = lazy.document.tree;
    HandlerFactory& factory = *lazy.document.factory;
    Request& second = lazy.document.add<Request>(lazy.outer);
    second.setPath(L"/second");
    lazy.editor.refresh();
    const TreeNode node = lazy.node(lazy.request);
    const TreeNode secondNode = lazy.node(second);
    ASSERT_NE(node, nullptr);
    ASSERT_NE(secondNode, nullptr) << "an added request gets its node at once";
    for (const ScriptItem* waiting :
        { static_cast<const ScriptItem*>(&lazy.request), static_cast<const ScriptItem*>(&second) }) {
        EXPECT_EQ(factory.findHandler(waiting->getId()), nullptr);
        EXPECT_TRUE(tree.hasHandlerPending(lazy.node(*waiting)));
    }
    EXPECT_TRUE(tree.hasChildrenPending(node)) << "a request with parameters shows that it opens";
    EXPECT_EQ(factory.getHandlerCount(), 2u) << "the two steps";
    lazy.editor.refresh();
    EXPECT_EQ(factory.getHandlerCount(), 2u) << "a refresh makes no handler";

    // Changed before its handler exists: drawn as it is now.
    lazy.request.setPath(L"/changed");
    lazy.request.setItemName(L"named");
    EXPECT_EQ(tree.getText(node), L"[named] http://host/changed");
    EXPECT_FALSE(tree.hasHandlerPending(node));
    const ItemHandler* handler = factory.findHandler(lazy.request.getId());
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(tree.getItemData(node), handler);
    EXPECT_EQ(factory.getHandlerForTreeItem(node), handler);
    EXPECT_EQ(tree.getImage(node), RequestHandler::IMAGE_REQUEST);
    EXPECT_TRUE(tree.hasChildrenPending(node));
    EXPECT_EQ(factory.getHandlerCount(), 3u);
    // From now on its handler follows its changes.
    lazy.request.setPath(L"/later");
    lazy.document.updateViews(ItemHandler::HINT_ITEM_CHANGED, &lazy.request);
    lazy.editor.refresh();
    EXPECT_EQ(tree.getText(node), L"[named] http://host/later");

    // A command given to a node never drawn reaches the handler made for it.
    ASSERT_TRUE(lazy.editor.runCommand(itemcommands::TOGGLE_DISABLED, secondNode));
    EXPECT_TRUE(second.getDisabled());
    EXPECT_EQ(tree.getText(secondNode), L"/second");

    // A waiting node goes with its item, and leaves nothing mapped.
    Request& third = lazy.document.add<Request>(lazy.outer);
    third.setPath(L"/third");
    lazy.editor.refresh();
    const TreeNode thirdNode = lazy.node(third);
    ASSERT_NE(thirdNode, nullptr);
    ASSERT_TRUE(tree.hasHandlerPending(thirdNode));
    const std::size_t mapped = factory.getMappedCount();
    const long thirdId = third.getId();
    static_cast<void>(takeItemFromScript(lazy.document, thirdId, &factory));
    EXPECT_EQ(factory.getMappedCount(), mapped - 1);
    EXPECT_EQ(factory.getTreeItemForId(thirdId), nullptr); // the item itself is gone
    EXPECT_FALSE(tree.exists(thirdNode));
    EXPECT_EQ(factory.getHandler(thirdId), nullptr);

    // Opened all the way and asked about, the tree is the tree made at once.
    Nested eager(false);
    eager.request.setPath(L"/later");
    eager.request.setItemName(L"named");
    Request& eagerSecond = eager.document.add<Request>(eager.outer);
    eagerSecond.setPath(L"/second");
    eagerSecond.setDisabled(true);
    eager.editor.rebuild();
    lazy.openAll();
    EXPECT_EQ(tree.dump(), eager.document.tree.dump());
}
