#pragma once
// The tree control that item handlers draw into, reduced to what they need: nodes with a text, an
// image, an overlay and a handler, ordered under their parent. The program's tree view implements
// it over its widget; MemoryTreeCtrl implements it in memory for background sessions, ostrun and
// tests. Handlers never see a widget, and image numbers are indices into the program's image list.

#include <functional>
#include <string>
#include <vector>

namespace ostrel {

class ItemHandler;

// Base of the node objects of an implementation; a handle is a pointer to one, opaque to callers.
// Null means none (and, as a parent, the invisible root).
struct TreeNodeTag { };
using TreeNode = TreeNodeTag*;

class TreeCtrl {
public:
    TreeCtrl() = default;
    TreeCtrl(const TreeCtrl&) = delete;
    TreeCtrl& operator=(const TreeCtrl&) = delete;
    virtual ~TreeCtrl() = default;

    // Where insertNode puts a node: after `after`, first when it is null, last when it is last().
    [[nodiscard]] static TreeNode last();

    // A new node under `parent` (null: at the top) with one image for normal and selected state.
    virtual TreeNode insertNode(TreeNode parent, TreeNode after, const std::wstring& text, int image) = 0;
    // Deletes the node with every node below it; a deleted selection leaves none selected.
    virtual void deleteNode(TreeNode node) = 0;
    // Deletes every node.
    virtual void deleteAll() = 0;
    [[nodiscard]] virtual bool exists(TreeNode node) const = 0;

    [[nodiscard]] virtual std::wstring getText(TreeNode node) const = 0;
    virtual void setText(TreeNode node, const std::wstring& text) = 0;
    [[nodiscard]] virtual int getImage(TreeNode node) const = 0;
    virtual void setImage(TreeNode node, int image) = 0;
    // Overlay number 0 (none), 1, 2 or 4: the program maps them to images 78, 80 and 81.
    [[nodiscard]] virtual int getOverlay(TreeNode node) const = 0;
    virtual void setOverlay(TreeNode node, int overlay) = 0;
    // The handler that drew the node (not owned), or null for a node without one.
    [[nodiscard]] virtual ItemHandler* getItemData(TreeNode node) const = 0;
    virtual void setItemData(TreeNode node, ItemHandler* handler) = 0;

    [[nodiscard]] virtual TreeNode getParent(TreeNode node) const = 0;
    // The child nodes in order (the top-level nodes for null).
    [[nodiscard]] virtual std::vector<TreeNode> getChildren(TreeNode node) const = 0;

    [[nodiscard]] virtual TreeNode getSelection() const = 0;
    virtual void select(TreeNode node) = 0;
    virtual void expand(TreeNode node) = 0;
    [[nodiscard]] virtual bool isExpanded(TreeNode node) const = 0;
    // The selected state of a node of the multi-selection, drawn like the selection itself.
    virtual void setMarked(TreeNode node, bool marked) = 0;
    [[nodiscard]] virtual bool isMarked(TreeNode node) const = 0;
    // False while the control has no window (a windowless tree never expands anything).
    [[nodiscard]] virtual bool hasWindow() const = 0;

    // A lazy control has the nodes of a collapsed node's children made only when the node first
    // opens (or when one of them must be shown); until then the node is marked as having
    // children, so that it shows as one that opens. A control that is not lazy never marks one.
    [[nodiscard]] virtual bool isLazy() const { return false; }
    virtual void setChildrenPending(TreeNode /*node*/, bool /*pending*/) { }
    [[nodiscard]] virtual bool hasChildrenPending(TreeNode /*node*/) const { return false; }

    // A lazy control may also hold nodes whose handler is not made yet: the rows of an open
    // node's children, which a large script has by the ten thousand. Such a node has no text,
    // image, overlay or item data of its own; the first time any of them is asked for (the row is
    // drawn, a command reaches it), the control has the handler maker make its handler, which
    // fills the node in. A control that is not lazy never holds one.
    virtual void setHandlerPending(TreeNode /*node*/, bool /*pending*/) { }
    [[nodiscard]] virtual bool hasHandlerPending(TreeNode /*node*/) const { return false; }
    using HandlerMaker = std::function<void(TreeNode)>;
    // The maker of pending handlers (the handler factory drawing into the control); `owner` tells
    // makers apart, so that one going away ends only its own.
    void setHandlerMaker(const void* owner, HandlerMaker maker)
    {
        m_handlerMakerOwner = owner;
        m_handlerMaker = std::move(maker);
    }
    void clearHandlerMaker(const void* owner)
    {
        if (m_handlerMakerOwner != owner)
            return;
        m_handlerMakerOwner = nullptr;
        m_handlerMaker = nullptr;
    }

protected:
    // Has the node's pending handler made; nothing happens without a maker.
    void makePendingHandler(TreeNode node) const
    {
        if (m_handlerMaker)
            m_handlerMaker(node);
    }

private:
    const void* m_handlerMakerOwner = nullptr;
    HandlerMaker m_handlerMaker;
};

} // namespace ostrel
