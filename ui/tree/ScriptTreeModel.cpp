/*
 * Keeps the tree's nodes as records owned by their parents, under a root that is not shown, and
 * answers Qt's index-based questions from them, with the node's address inside each index.
 * Handlers work with TreeNode handles instead, which are looked up in the set of live nodes before
 * use. Changes of shape are announced row by row, or by one model reset when they fall inside a
 * bulk change. A node whose handler is still pending has it made when its text, image, overlay or
 * handler is first read, which may happen in the middle of drawing.
 */
#include "ui/tree/ScriptTreeModel.h"

#include "app/tree/ItemHandler.h"
#include "base/GenericException.h"
#include "ui/toolkit/TreeIcons.h"
#include "ui/toolkit/QtText.h"

#include <QItemSelectionModel>

#include <algorithm>

namespace ostrel {

// The parent's vector holds pointers, so a node keeps its address when siblings are inserted or
// removed. That address is both the TreeNode handle and the internal pointer of the model's
// indexes.
struct ScriptTreeModel::Node : TreeNodeTag {
    std::wstring text;
    int image = 0;
    int overlay = 0;
    ItemHandler* handler = nullptr;
    bool expanded = false;
    bool marked = false;
    bool pending = false; // children whose nodes are not made yet
    bool handlerPending = false; // the handler is not made yet: no text, image or overlay
    int row = 0; // position under the parent, kept up to date on every insert and delete
    Node* parent = nullptr;
    std::vector<std::unique_ptr<Node>> children;
};

namespace {
// Red is in the lowest byte of a Colour, then green, then blue: 0x1EC8 gives red 200, green 30 and
// blue 0.
QColor toQColor(Colour colour)
{
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
        static_cast<int>((colour >> 16) & 0xFF));
}
} // namespace

ScriptTreeModel::ScriptTreeModel(QObject* parent)
    : QAbstractItemModel(parent)
    , m_root(std::make_unique<Node>())
    , m_icons(std::make_unique<TreeIcons>())
{
}

ScriptTreeModel::~ScriptTreeModel() = default;

ScriptTreeModel::Node& ScriptTreeModel::at(TreeNode node) const
{
    auto* found = static_cast<Node*>(node);
    // The handle is looked up by address before anything is read through it, so one whose node was
    // deleted throws instead of reaching freed memory. Null throws too.
    if (!node || !m_nodes.contains(found))
        throw GenericException(L"Tree node does not exist");
    return *found;
}

ScriptTreeModel::Node& ScriptTreeModel::filled(TreeNode node) const
{
    Node& found = at(node);
    if (found.handlerPending) {
        // While the depth is above zero, changed() stays silent: the handler sets text and image
        // here, possibly from inside data(), and the caller is about to read them anyway. The
        // catch block restores the depth, as otherwise later changes would go unannounced.
        ++m_fillDepth;
        try {
            makePendingHandler(node);
        } catch (...) {
            --m_fillDepth;
            throw;
        }
        --m_fillDepth;
    }
    return found;
}

// Null stands for the hidden root, so top-level nodes are inserted and listed with a null parent.
ScriptTreeModel::Node& ScriptTreeModel::parentOf(TreeNode node) const { return node ? at(node) : *m_root; }

QModelIndex ScriptTreeModel::indexOfNode(const Node& node) const
{
    // Qt knows the root only as the invalid index.
    if (&node == m_root.get())
        return {};
    return createIndex(node.row, 0, const_cast<Node*>(&node));
}

QModelIndex ScriptTreeModel::indexOf(TreeNode node) const { return node ? indexOfNode(at(node)) : QModelIndex(); }

TreeNode ScriptTreeModel::nodeOf(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this)
        return nullptr;
    auto* node = static_cast<Node*>(index.internalPointer());
    // An old index may still carry the address of a deleted node. The address is only compared,
    // and such an index gives null.
    return m_nodes.contains(node) ? node : nullptr;
}

void ScriptTreeModel::beginBulkChange()
{
    // Bulk changes nest: only the outermost pair starts and ends the reset.
    if (m_bulkDepth++ == 0)
        beginResetModel();
}

void ScriptTreeModel::endBulkChange()
{
    if (--m_bulkDepth != 0)
        return;
    endResetModel();
    // Expansions wait until the reset is over, because a reset makes the view drop its expanded
    // rows. The list is swapped out first, since expanding can lead back into this model, and
    // nodes deleted meanwhile are skipped.
    std::vector<const Node*> pending;
    pending.swap(m_pendingExpansions);
    for (const Node* node : pending)
        if (m_nodes.contains(node) && m_expand)
            m_expand(indexOfNode(*node));
}

TreeNode ScriptTreeModel::insertNode(TreeNode parent, TreeNode after, const std::wstring& text, int image)
{
    Node& owner = parentOf(parent);
    // A null sibling puts the node first, last() puts it at the end, and a sibling at row 2 gives
    // row 3. A sibling that sits under another parent counts as the end.
    std::size_t position = 0;
    if (after == last())
        position = owner.children.size();
    else if (after)
        position = static_cast<std::size_t>(at(after).parent == &owner ? at(after).row + 1 : owner.children.size());
    auto node = std::make_unique<Node>();
    node->text = text;
    node->image = image;
    node->parent = &owner;
    Node* raw = node.get();
    const int row = static_cast<int>(position);
    if (m_bulkDepth == 0)
        beginInsertRows(indexOfNode(owner), row, row);
    owner.children.insert(owner.children.begin() + static_cast<std::ptrdiff_t>(position), std::move(node));
    // The nodes from the new one on get their rows again before endInsertRows, because indexes are
    // built from the stored row and views ask for them as soon as the insertion is announced.
    for (std::size_t i = position; i < owner.children.size(); ++i)
        owner.children[i]->row = static_cast<int>(i);
    m_nodes.insert(raw);
    if (m_bulkDepth == 0)
        endInsertRows();
    return raw;
}

void ScriptTreeModel::forget(Node& node)
{
    // Children are visited while they still exist, so this has to run before the node is erased
    // from its parent. Afterwards at() refuses the handles of the whole subtree.
    for (const auto& child : node.children)
        forget(*child);
    m_nodes.erase(&node);
    if (m_selection == &node)
        m_selection = nullptr;
}

void ScriptTreeModel::deleteNode(TreeNode target)
{
    Node& node = at(target);
    Node& owner = *node.parent;
    // A deleted selection leaves none (Qt would move it to a neighbour).
    if (m_selectionModel && m_bulkDepth == 0) {
        // The walk goes from the selected node up through its parents, so deleting any ancestor of
        // the selection clears it as well.
        for (Node* current = static_cast<Node*>(getSelection()); current && current != m_root.get();
             current = current->parent)
            if (current == &node) {
                m_selectionModel->clear();
                break;
            }
    }
    // The row is copied because the erase below destroys the node, and the reference to it with
    // it.
    const int row = node.row;
    if (m_bulkDepth == 0)
        beginRemoveRows(indexOfNode(owner), row, row);
    forget(node);
    owner.children.erase(owner.children.begin() + row);
    for (std::size_t i = static_cast<std::size_t>(row); i < owner.children.size(); ++i)
        owner.children[i]->row = static_cast<int>(i);
    if (m_bulkDepth == 0)
        endRemoveRows();
}

void ScriptTreeModel::deleteAll()
{
    if (m_bulkDepth == 0)
        beginResetModel();
    m_root->children.clear();
    m_nodes.clear();
    m_selection = nullptr;
    m_pendingExpansions.clear();
    if (m_bulkDepth == 0)
        endResetModel();
}

bool ScriptTreeModel::exists(TreeNode node) const { return node && m_nodes.contains(static_cast<Node*>(node)); }

// Announces one role of one node. Inside a bulk change the closing reset makes the view read
// everything again, so nothing is sent.
void ScriptTreeModel::changed(Node& node, int role)
{
    if (m_bulkDepth != 0 || m_fillDepth != 0)
        return;
    const QModelIndex index = indexOfNode(node);
    emit dataChanged(index, index, { role });
}

std::wstring ScriptTreeModel::getText(TreeNode node) const { return filled(node).text; }

void ScriptTreeModel::setText(TreeNode node, const std::wstring& text)
{
    at(node).text = text;
    changed(at(node), Qt::DisplayRole);
}

int ScriptTreeModel::getImage(TreeNode node) const { return filled(node).image; }

void ScriptTreeModel::setImage(TreeNode node, int image)
{
    at(node).image = image;
    changed(at(node), Qt::DecorationRole);
}

int ScriptTreeModel::getOverlay(TreeNode node) const { return filled(node).overlay; }

void ScriptTreeModel::setOverlay(TreeNode node, int overlay)
{
    if (at(node).overlay == overlay)
        return;
    at(node).overlay = overlay;
    changed(at(node), Qt::DecorationRole);
}

ItemHandler* ScriptTreeModel::getItemData(TreeNode node) const { return filled(node).handler; }

void ScriptTreeModel::setItemData(TreeNode node, ItemHandler* handler) { at(node).handler = handler; }

TreeNode ScriptTreeModel::getParent(TreeNode node) const
{
    Node* parent = at(node).parent;
    // The root stays hidden: a top-level node reports null, which parentOf() takes back as the
    // root.
    return parent == m_root.get() ? nullptr : parent;
}

std::vector<TreeNode> ScriptTreeModel::getChildren(TreeNode node) const
{
    std::vector<TreeNode> result;
    const Node& owner = parentOf(node);
    result.reserve(owner.children.size());
    for (const auto& child : owner.children)
        result.push_back(child.get());
    return result;
}

TreeNode ScriptTreeModel::getSelection() const
{
    // With a selection model set, its current index is the only selection that counts; m_selection
    // serves a model without a view.
    if (m_selectionModel)
        return m_selectionModel->currentIndex().isValid() ? nodeOf(m_selectionModel->currentIndex()) : nullptr;
    return m_selection;
}

void ScriptTreeModel::select(TreeNode node)
{
    if (m_selectionModel) {
        if (node)
            m_selectionModel->setCurrentIndex(indexOf(node), QItemSelectionModel::ClearAndSelect);
        else
            m_selectionModel->clear();
        return;
    }
    // Here an unknown handle simply means no selection, while the branch above throws for one
    // through indexOf().
    m_selection = node && exists(node) ? node : nullptr;
}

void ScriptTreeModel::expand(TreeNode node)
{
    Node& target = at(node);
    if (m_bulkDepth != 0) {
        // The flag is set at once, so isExpanded() already answers true during the bulk change
        // although the view is told only at its end.
        target.expanded = true;
        m_pendingExpansions.push_back(&target);
        return;
    }
    if (m_expand)
        m_expand(indexOfNode(target));
    target.expanded = true;
}

bool ScriptTreeModel::isExpanded(TreeNode node) const { return at(node).expanded; }

void ScriptTreeModel::setChildrenPending(TreeNode node, bool pending)
{
    Node& target = at(node);
    if (target.pending == pending)
        return;
    target.pending = pending;
    // The view keeps whether a row opens from its last layout; the change of a row that has no
    // child rows is seen only through a new one. Nodes made for a pending mark announce
    // themselves as inserted rows.
    if (m_bulkDepth == 0 && pending && target.children.empty()) {
        emit layoutAboutToBeChanged();
        emit layoutChanged();
    }
}

bool ScriptTreeModel::hasChildrenPending(TreeNode node) const { return at(node).pending; }

void ScriptTreeModel::setHandlerPending(TreeNode node, bool pending) { at(node).handlerPending = pending; }

bool ScriptTreeModel::hasHandlerPending(TreeNode node) const { return at(node).handlerPending; }

// Records what the view has already done and does not call the expander, so the view's signals
// cannot loop back into it.
void ScriptTreeModel::setExpandedFlag(const QModelIndex& index, bool expanded)
{
    if (const TreeNode node = nodeOf(index))
        at(node).expanded = expanded;
}

void ScriptTreeModel::setMarked(TreeNode node, bool marked)
{
    if (at(node).marked == marked)
        return;
    at(node).marked = marked;
    changed(at(node), MarkedRole);
}

bool ScriptTreeModel::isMarked(TreeNode node) const { return at(node).marked; }

QModelIndex ScriptTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0)
        return {};
    // The parent's pointer is used without a lookup in the live set, so callers must pass only
    // current indexes, as Qt requires.
    const Node* owner = parent.isValid() ? static_cast<Node*>(parent.internalPointer()) : m_root.get();
    if (static_cast<std::size_t>(row) >= owner->children.size())
        return {};
    return createIndex(row, 0, owner->children[static_cast<std::size_t>(row)].get());
}

QModelIndex ScriptTreeModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    const Node* node = static_cast<Node*>(child.internalPointer());
    // For a top-level node the parent is the root, which indexOfNode() turns into the invalid
    // index Qt expects.
    return node->parent ? indexOfNode(*node->parent) : QModelIndex();
}

int ScriptTreeModel::rowCount(const QModelIndex& parent) const
{
    // Only column 0 has children, the usual rule for Qt tree models.
    if (parent.column() > 0)
        return 0;
    const Node* owner = parent.isValid() ? static_cast<Node*>(parent.internalPointer()) : m_root.get();
    return static_cast<int>(owner->children.size());
}

bool ScriptTreeModel::hasChildren(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return false;
    const Node* owner = parent.isValid() ? static_cast<Node*>(parent.internalPointer()) : m_root.get();
    return !owner->children.empty() || owner->pending;
}

int ScriptTreeModel::columnCount(const QModelIndex& /*parent*/) const { return 1; }

QVariant ScriptTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    auto* raw = static_cast<Node*>(index.internalPointer());
    // Drawing a row is what makes its pending handler, so rows that are not asked about cost
    // nothing. The node stays at the same address, and raw remains valid for the lookup below.
    const Node& node = raw->handlerPending ? filled(raw) : *raw;
    // A handler that was unmapped (its factory replaced) is never asked anything.
    ItemHandler* handler = node.handler && m_lookups.handlerOf ? m_lookups.handlerOf(raw) : nullptr;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return toQString(node.text);
    case Qt::DecorationRole:
        return m_icons->icon(node.image, node.overlay);
    case Qt::ForegroundRole:
        return handler ? QVariant(toQColor(handler->getTextColor())) : QVariant();
    case MarkedRole:
        return node.marked;
    case BreakPointRole:
        // Without a handler or a lookup the answer is a plain false, so the delegate draws no dot.
        return handler && m_lookups.isBreakPoint && m_lookups.isBreakPoint(handler->getItemId());
    case ImageRole:
        return node.image;
    case OverlayRole:
        return node.overlay;
    default:
        return {};
    }
}

Qt::ItemFlags ScriptTreeModel::flags(const QModelIndex& index) const
{
    // The invalid index stands for the space outside the rows, which must take drops as well.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

} // namespace ostrel
