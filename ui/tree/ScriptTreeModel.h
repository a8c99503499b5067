#pragma once
// The script tree's nodes as a Qt item model: the TreeCtrl that handlers draw into, shown by a
// QTreeView. Nodes are small plain records (no widget or QStandardItem per node), each knowing its
// row, so a script of many thousand items opens and scrolls quickly; a rebuild resets the model
// once instead of announcing every node. Text colours and break-point marks are read from the
// handlers and the engine when a node is drawn, so they never go stale.
// Used on the interface thread only.

#include "app/tree/TreeCtrl.h"

#include <QAbstractItemModel>
#include <QColor>

#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

class QItemSelectionModel;

namespace ostrel {

class TreeIcons;

class ScriptTreeModel : public QAbstractItemModel, public TreeCtrl {
    Q_OBJECT
public:
    enum Role : int {
        MarkedRole = Qt::UserRole + 1, // bool: the node is in the multi-selection
        BreakPointRole, // bool: the engine stops at the node's item
        ImageRole, // int: the node's image index
        OverlayRole, // int: the node's overlay number
    };
    // What the model asks of its owner when a node is drawn: the handler mapped to the node now
    // (null for none; the node's item data goes stale when its factory is replaced).
    struct Lookups {
        std::function<ItemHandler*(TreeNode)> handlerOf;
        std::function<bool(long itemId)> isBreakPoint;
    };

    explicit ScriptTreeModel(QObject* parent = nullptr);
    ~ScriptTreeModel() override;

    void setLookups(Lookups lookups) { m_lookups = std::move(lookups); }
    // The control's selection is the current index of that model (when set).
    void setSelectionModel(QItemSelectionModel* selection) { m_selectionModel = selection; }
    // Expansion belongs to the view: it tells the model, and the model asks it.
    void setExpander(std::function<void(const QModelIndex&)> expand) { m_expand = std::move(expand); }
    void setExpandedFlag(const QModelIndex& index, bool expanded);

    // Between these two the model announces nothing and resets once at the end; expansions
    // asked for meanwhile are passed on after it.
    void beginBulkChange();
    void endBulkChange();

    [[nodiscard]] QModelIndex indexOf(TreeNode node) const;
    [[nodiscard]] TreeNode nodeOf(const QModelIndex& index) const;

    // --- TreeCtrl ---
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
    using QAbstractItemModel::setItemData; // the model's own, by index and roles
    [[nodiscard]] TreeNode getParent(TreeNode node) const override;
    [[nodiscard]] std::vector<TreeNode> getChildren(TreeNode node) const override;
    [[nodiscard]] TreeNode getSelection() const override;
    void select(TreeNode node) override;
    void expand(TreeNode node) override;
    [[nodiscard]] bool isExpanded(TreeNode node) const override;
    void setMarked(TreeNode node, bool marked) override;
    [[nodiscard]] bool isMarked(TreeNode node) const override;
    [[nodiscard]] bool hasWindow() const override { return static_cast<bool>(m_expand); }
    [[nodiscard]] bool isLazy() const override { return m_lazy && hasWindow(); }
    void setChildrenPending(TreeNode node, bool pending) override;
    [[nodiscard]] bool hasChildrenPending(TreeNode node) const override;
    void setHandlerPending(TreeNode node, bool pending) override;
    [[nodiscard]] bool hasHandlerPending(TreeNode node) const override;
    // On by default; off, every node is made at once (for measuring what the laziness saves).
    void setLazy(bool lazy) { m_lazy = lazy; }

    // --- QAbstractItemModel ---
    [[nodiscard]] QModelIndex index(int row, int column, const QModelIndex& parent) const override;
    [[nodiscard]] QModelIndex parent(const QModelIndex& child) const override;
    [[nodiscard]] int rowCount(const QModelIndex& parent) const override;
    // Also true for a node whose children's nodes are not made yet, so that it shows as one that opens.
    [[nodiscard]] bool hasChildren(const QModelIndex& parent) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;

    [[nodiscard]] std::size_t countNodes() const { return m_nodes.size(); }

private:
    struct Node;
    [[nodiscard]] Node& at(TreeNode node) const;
    // The node, its pending handler made first. The handler fills the node in without announcing
    // it: the node is being asked about (drawn) right now.
    [[nodiscard]] Node& filled(TreeNode node) const;
    [[nodiscard]] Node& parentOf(TreeNode node) const;
    void forget(Node& node);
    void changed(Node& node, int role);
    [[nodiscard]] QModelIndex indexOfNode(const Node& node) const;

    std::unique_ptr<Node> m_root;
    std::unordered_set<const Node*> m_nodes;
    std::unique_ptr<TreeIcons> m_icons;
    Lookups m_lookups;
    QItemSelectionModel* m_selectionModel = nullptr;
    TreeNode m_selection = nullptr;
    std::function<void(const QModelIndex&)> m_expand;
    int m_bulkDepth = 0;
    mutable int m_fillDepth = 0;
    bool m_lazy = true;
    std::vector<const Node*> m_pendingExpansions;
};

} // namespace ostrel
