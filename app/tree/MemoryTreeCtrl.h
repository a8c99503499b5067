#pragma once
// A tree control held in memory: the tree of background sessions and ostrun, which show nothing,
// and of the tests of handlers.

#include "app/tree/TreeCtrl.h"

#include <memory>
#include <unordered_set>

namespace ostrel {

class MemoryTreeCtrl : public TreeCtrl {
public:
    enum class Window { None, Present };

    explicit MemoryTreeCtrl(Window window = Window::Present);
    ~MemoryTreeCtrl() override;

    TreeNode insertNode(TreeNode parent, TreeNode after, const std::wstring& text, int image) override;
    void deleteNode(TreeNode node) override;
    void deleteAll() override;
    [[nodiscard]] bool exists(TreeNode node) const override;
    [[nodiscard]] std::wstring getText(TreeNode node) const override;
    void setText(TreeNode node, const std::wstring& text) override;
    [[nodiscard]] int getImage(TreeNode node) const override;
    void setImage(TreeNode node, int image) override;
    [[nodiscard]] int getOverlay(TreeNode node) const override;
    void setOverlay(TreeNode node, int overlay) override;
    [[nodiscard]] ItemHandler* getItemData(TreeNode node) const override;
    void setItemData(TreeNode node, ItemHandler* handler) override;
    [[nodiscard]] TreeNode getParent(TreeNode node) const override;
    [[nodiscard]] std::vector<TreeNode> getChildren(TreeNode node) const override;
    [[nodiscard]] TreeNode getSelection() const override;
    void select(TreeNode node) override;
    void expand(TreeNode node) override;
    [[nodiscard]] bool isExpanded(TreeNode node) const override;
    void setMarked(TreeNode node, bool marked) override;
    [[nodiscard]] bool isMarked(TreeNode node) const override;
    [[nodiscard]] bool hasWindow() const override { return m_window == Window::Present; }
    [[nodiscard]] bool isLazy() const override { return m_lazy && hasWindow(); }
    void setChildrenPending(TreeNode node, bool pending) override;
    [[nodiscard]] bool hasChildrenPending(TreeNode node) const override;
    void setHandlerPending(TreeNode node, bool pending) override;
    [[nodiscard]] bool hasHandlerPending(TreeNode node) const override;
    // Off by default: the tests of handlers see every node made at once.
    void setLazy(bool lazy) { m_lazy = lazy; }

    // Every node, depth first: for tests that check nothing is left over.
    [[nodiscard]] std::size_t countNodes() const;
    // "text[image]" of the node and, indented, its children, one per line (the top for null).
    [[nodiscard]] std::wstring dump(TreeNode node = nullptr) const;

private:
    struct Node;
    [[nodiscard]] Node& at(TreeNode node) const;
    // The node, its pending handler made first.
    [[nodiscard]] Node& filled(TreeNode node) const;
    [[nodiscard]] Node& parentOf(TreeNode node) const;
    void forget(Node& node);
    void dumpInto(const Node& node, int depth, std::wstring& out) const;

    std::unique_ptr<Node> m_root;
    std::unordered_set<const Node*> m_nodes;
    TreeNode m_selection = nullptr;
    Window m_window;
    bool m_lazy = false;
};

} // namespace ostrel
