#pragma once
// Makes the handler that fits an item's class and maps tree nodes, their handlers and the ids of
// their items. In a lazy control the node of an item may come before its handler (createTreeItem). The document owns
// one factory; the factory owns every handler it has mapped to a node and destroys them with their nodes, at a rebuild
// and with itself. Used on the thread that owns the document.

#include "app/tree/HandlerHost.h"
#include "app/tree/TreeCtrl.h"
#include "core/engine/PlayDocument.h"

#include <memory>
#include <unordered_map>
#include <vector>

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
    // The same document as the one that plays: what the handlers play with.
    [[nodiscard]] PlayDocument& getPlayDocument() const { return playDocumentOf(m_document); }
    [[nodiscard]] HandlerHost& getHost() const { return m_host; }
    // Null once destruction has begun.
    [[nodiscard]] TreeCtrl* getTreeCtrl() const { return m_tree; }

    // A new handler of the class registered for the item's class or its nearest registered
    // ancestor (HandlerRegistry); the caller owns it. Null when no class of the chain has one.
    [[nodiscard]] std::unique_ptr<ItemHandler> createHandler(ScriptItem& item);
    // Creates the item's handler and node; the factory keeps the handler when it mapped a node.
    // Null for an item without a handler. In the factory's own lazy control, the item of a handler
    // class that allows it (NODE_ON_DEMAND) gets its node alone, without text, and null is given:
    // the handler is made when the node is first asked about (drawn, given a command, looked up
    // with getHandler or getHandlerForTreeItem), so that it shows the item as it is then.
    ItemHandler* createTreeItem(ScriptItem& item, TreeCtrl& ctrl, TreeNode parent, TreeNode after);

    // The handler must be alive.
    [[nodiscard]] bool isMapped(const ItemHandler* handler) const;
    // The node's handler, made first when the node was made without it (a node made on demand,
    // see createTreeItem); null for a node that is not mapped.
    [[nodiscard]] ItemHandler* getHandlerForTreeItem(TreeNode node);
    // The node's handler when it is made, without making it.
    [[nodiscard]] ItemHandler* findHandlerForTreeItem(TreeNode node) const;
    // The handler must be alive.
    [[nodiscard]] TreeNode getTreeItem(const ItemHandler* handler) const;
    // The handler of the item with that id, made first for an item whose node waits for it.
    [[nodiscard]] ItemHandler* getHandler(long id);
    // The handler of the item with that id when it is made, without making it.
    [[nodiscard]] ItemHandler* findHandler(long id) const;
    [[nodiscard]] TreeNode getTreeItemForId(long id) const;
    // The id of the item whose node that is; 0 for a node that is not mapped.
    [[nodiscard]] long getItemIdForTreeItem(TreeNode node) const;
    // The node of the item with that id, made first when a lazy tree has not made it yet (the
    // nodes of its ancestors' children are made on the way down); null for an item that is not
    // in the script or has no handler, and without a tree.
    TreeNode revealTreeItem(long id);

    // Maps handler, node and the handler's item id; refuses a node or a handler mapped already.
    // The node made for the handler before it (see createTreeItem) takes the handler.
    void addMapping(ItemHandler* handler, TreeNode node);
    // The node made on demand that this handler, being made for it, is to fill in instead of
    // inserting one (ItemHandler::insertTreeItem); null for any other handler.
    [[nodiscard]] TreeNode takeNodeMadeBefore(const ItemHandler* handler);
    // Unmaps the node and every node below it; the node stays in the control for the caller to
    // delete. Gives the node's handler (empty when it had none): the handler dies with the last copy.
    std::shared_ptr<ItemHandler> removeTreeItem(TreeCtrl& ctrl, TreeNode node);
    void removeChildTreeItems(TreeCtrl& ctrl, TreeNode node);
    // Unmaps the item's handler and deletes its node with everything below it.
    std::shared_ptr<ItemHandler> removeItem(TreeCtrl& ctrl, long id);
    // removeItem for the item and every item below it; gives the item's own handler.
    std::shared_ptr<ItemHandler> removeSubtree(const ScriptItem& item);

    // Mapped nodes (with their handler made or not).
    [[nodiscard]] std::size_t getMappedCount() const { return m_entries.size(); }
    // Handlers made for mapped nodes.
    [[nodiscard]] std::size_t getHandlerCount() const;

    static log4cpp::Category& log;

private:
    // One mapped item: its node and its handler, or, for a node made on demand whose handler is
    // not made yet, the item to make it for.
    struct Entry {
        TreeNode node = nullptr;
        ItemHandler* handler = nullptr;
        std::unique_ptr<ItemHandler> owned; // the handler, when the factory owns it
        ScriptItem* waiting = nullptr;
    };

    // A node for the item without its handler, when the control and the item's handler class
    // allow it (see createTreeItem); false when not.
    bool createTreeItemOnDemand(ScriptItem& item, TreeCtrl& ctrl, TreeNode parent, TreeNode after);
    // Makes the handler of a node made on demand (the control's handler maker).
    void makeWaitingHandler(TreeNode node);
    [[nodiscard]] Entry* findEntry(long id);
    [[nodiscard]] const Entry* findEntry(long id) const;
    // Takes the item's entry out of the maps (its node is left as it is); gives its handler.
    std::shared_ptr<ItemHandler> unmap(long id);

    ScriptDocument& m_document;
    TreeCtrl* m_tree;
    HandlerHost& m_host;
    // Hash maps: looked up by key only, never walked in order; a tree of 100,000 items maps each
    // of them twice, and a hash entry takes some 40 bytes where an ordered one takes 64.
    std::unordered_map<long, Entry> m_entries;
    std::unordered_map<TreeNode, long> m_idsByTreeItem;
    // Handlers whose item was mapped again to another node (see addMapping).
    std::vector<std::unique_ptr<ItemHandler>> m_displaced;
    // The node that a handler being made on demand fills in.
    const ItemHandler* m_makingFor = nullptr;
    TreeNode m_makingNode = nullptr;
};

} // namespace ostrel
