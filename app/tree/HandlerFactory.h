#pragma once
// Makes the handler that fits an item's class and keeps the three maps between tree nodes, their
// handlers and the ids of their items. The document owns one factory; the factory owns every
// handler it has mapped to a node and destroys them with their nodes, at a rebuild and with itself.
// Used on the thread that owns the document.

#include "app/tree/HandlerHost.h"
#include "app/tree/TreeCtrl.h"

#include <memory>
#include <unordered_map>

namespace log4cpp {
class Category;
}

namespace ostrel {

class ItemHandler;
class ScriptDocument;
class ScriptItem;

class HandlerFactory {
public:
    // The tree may be null (a windowless factory only labels items); both must outlive the factory.
    HandlerFactory(ScriptDocument& document, TreeCtrl* tree, HandlerHost& host);
    HandlerFactory(const HandlerFactory&) = delete;
    HandlerFactory& operator=(const HandlerFactory&) = delete;
    // Destroys every mapped handler; the nodes stay in the control with stale item data, which the
    // tree clears before deleting them.
    ~HandlerFactory();

    [[nodiscard]] ScriptDocument& getDocument() const { return m_document; }
    [[nodiscard]] HandlerHost& getHost() const { return m_host; }
    // Null once destruction has begun.
    [[nodiscard]] TreeCtrl* getTreeCtrl() const { return m_tree; }

    // A new handler of the class registered for the item's class or its nearest registered
    // ancestor (HandlerRegistry); the caller owns it. Null when no class of the chain has one.
    [[nodiscard]] std::unique_ptr<ItemHandler> createHandler(ScriptItem& item);
    // Creates the item's handler and node; the factory keeps the handler when it mapped a node.
    // Null for an item without a handler.
    ItemHandler* createTreeItem(ScriptItem& item, TreeCtrl& ctrl, TreeNode parent, TreeNode after);

    [[nodiscard]] bool isMapped(const ItemHandler* handler) const;
    [[nodiscard]] ItemHandler* getHandlerForTreeItem(TreeNode node) const;
    [[nodiscard]] TreeNode getTreeItem(const ItemHandler* handler) const;
    [[nodiscard]] ItemHandler* getHandler(long id) const;
    [[nodiscard]] TreeNode getTreeItemForId(long id) const;
    // The node of the item with that id, made first when a lazy tree has not made it yet (the
    // nodes of its ancestors' children are made on the way down); null for an item that is not
    // in the script or has no handler, and without a tree.
    TreeNode revealTreeItem(long id);

    // Maps handler, node and the handler's item id; refuses a node or a handler mapped already.
    void addMapping(ItemHandler* handler, TreeNode node);
    // Unmaps the node and every node below it; the node stays in the control for the caller to
    // delete. Gives the node's handler (empty when it had none): the handler dies with the last copy.
    std::shared_ptr<ItemHandler> removeTreeItem(TreeCtrl& ctrl, TreeNode node);
    void removeChildTreeItems(TreeCtrl& ctrl, TreeNode node);
    // Unmaps the item's handler and deletes its node with everything below it.
    std::shared_ptr<ItemHandler> removeItem(TreeCtrl& ctrl, long id);
    // removeItem for the item and every item below it; gives the item's own handler.
    std::shared_ptr<ItemHandler> removeSubtree(const ScriptItem& item);

    [[nodiscard]] std::size_t getMappedCount() const { return m_handlersById.size(); }

    static log4cpp::Category& log;

private:
    // Takes the mapped handler out of the maps (its node is left as it is).
    std::shared_ptr<ItemHandler> unmap(ItemHandler* handler);

    ScriptDocument& m_document;
    TreeCtrl* m_tree;
    HandlerHost& m_host;
    // Hash maps: looked up by key only, never walked in order; a tree of 100,000 items maps each
    // of them four times, and a hash entry takes some 40 bytes where an ordered one takes 64.
    std::unordered_map<TreeNode, ItemHandler*> m_handlersByTreeItem;
    std::unordered_map<const ItemHandler*, TreeNode> m_treeItemsByHandler;
    std::unordered_map<long, ItemHandler*> m_handlersById;
    std::unordered_map<const ItemHandler*, std::unique_ptr<ItemHandler>> m_owned;
};

} // namespace ostrel
