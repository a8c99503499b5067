/*
 * Keeps a tree of nodes in memory and hands out their addresses as handles. A hidden root owns the
 * top-level nodes and each node owns its children, while m_nodes lists the nodes that exist, so
 * that a handle can be checked before it is read. Reading text, image, overlay or item data first
 * has a pending handler made; the setters and the flags go straight to the node. A deletion takes
 * the subtree out of m_nodes and the selection before its memory is freed.
 */
#include "app/tree/MemoryTreeCtrl.h"

#include "base/GenericException.h"

#include <algorithm>

namespace ostrel {

namespace {
// Only the address counts, as the mark for "insert at the end". It is not in m_nodes, so using it
// as a node throws.
TreeNodeTag s_last;
} // namespace

TreeNode TreeCtrl::last() { return &s_last; }

struct MemoryTreeCtrl::Node : TreeNodeTag {
    std::wstring text;
    int image = 0;
    int overlay = 0;
    // Not owned: deleting the node leaves the handler alone.
    ItemHandler* handler = nullptr;
    bool expanded = false;
    bool marked = false;
    bool pending = false;
    bool handlerPending = false;
    // The hidden root for a top-level node; getParent turns that into null.
    Node* parent = nullptr;
    std::vector<std::unique_ptr<Node>> children;
};

MemoryTreeCtrl::MemoryTreeCtrl(Window window)
    : m_root(std::make_unique<Node>())
    , m_window(window)
{
}

MemoryTreeCtrl::~MemoryTreeCtrl() = default;

MemoryTreeCtrl::Node& MemoryTreeCtrl::at(TreeNode node) const
{
    // The lookup compares addresses without reading through the handle, so a deleted node gives an
    // exception. The root is not in m_nodes and is refused as well.
    auto* found = static_cast<Node*>(node);
    if (!node || !m_nodes.contains(found))
        throw GenericException(L"Tree node does not exist");
    return *found;
}

MemoryTreeCtrl::Node& MemoryTreeCtrl::filled(TreeNode node) const
{
    Node& found = at(node);
    if (found.handlerPending)
        makePendingHandler(node);
    return found;
}

// Null means the hidden root, so the top level is inserted into, listed and dumped like any other.
MemoryTreeCtrl::Node& MemoryTreeCtrl::parentOf(TreeNode node) const { return node ? at(node) : *m_root; }

TreeNode MemoryTreeCtrl::insertNode(TreeNode parent, TreeNode after, const std::wstring& text, int image)
{
    Node& owner = parentOf(parent);
    auto node = std::make_unique<Node>();
    node->text = text;
    node->image = image;
    node->parent = &owner;
    Node* raw = node.get();
    // A null `after` keeps this position and puts the node first. With children A and B, inserting
    // after A gives A, new, B; an `after` that is not a child of this parent puts the node last.
    auto position = owner.children.begin();
    if (after == last()) {
        position = owner.children.end();
    } else if (after) {
        position = std::find_if(owner.children.begin(), owner.children.end(),
            [after](const std::unique_ptr<Node>& child) { return child.get() == after; });
        position = position == owner.children.end() ? owner.children.end() : position + 1;
    }
    // The vector may move its pointers as it grows, but the nodes stay where they are, so handles
    // given out earlier remain valid.
    owner.children.insert(position, std::move(node));
    m_nodes.insert(raw);
    return raw;
}

// Frees nothing: it walks the subtree while the nodes are still alive, and clears the selection if
// it lies anywhere inside.
void MemoryTreeCtrl::forget(Node& node)
{
    for (auto& child : node.children)
        forget(*child);
    if (m_selection == &node)
        m_selection = nullptr;
    m_nodes.erase(&node);
}

void MemoryTreeCtrl::deleteNode(TreeNode node)
{
    Node& doomed = at(node);
    // Must come before the erase below, which destroys the node and its whole subtree.
    forget(doomed);
    auto& siblings = doomed.parent->children;
    std::erase_if(siblings, [&doomed](const std::unique_ptr<Node>& child) { return child.get() == &doomed; });
}

void MemoryTreeCtrl::deleteAll()
{
    m_root->children.clear();
    m_nodes.clear();
    m_selection = nullptr;
}

bool MemoryTreeCtrl::exists(TreeNode node) const { return node && m_nodes.contains(static_cast<Node*>(node)); }

std::wstring MemoryTreeCtrl::getText(TreeNode node) const { return filled(node).text; }
void MemoryTreeCtrl::setText(TreeNode node, const std::wstring& text) { at(node).text = text; }
int MemoryTreeCtrl::getImage(TreeNode node) const { return filled(node).image; }
void MemoryTreeCtrl::setImage(TreeNode node, int image) { at(node).image = image; }
int MemoryTreeCtrl::getOverlay(TreeNode node) const { return filled(node).overlay; }
void MemoryTreeCtrl::setOverlay(TreeNode node, int overlay) { at(node).overlay = overlay; }
ItemHandler* MemoryTreeCtrl::getItemData(TreeNode node) const { return filled(node).handler; }
void MemoryTreeCtrl::setItemData(TreeNode node, ItemHandler* handler) { at(node).handler = handler; }

TreeNode MemoryTreeCtrl::getParent(TreeNode node) const
{
    Node* parent = at(node).parent;
    return parent == m_root.get() ? nullptr : parent;
}

std::vector<TreeNode> MemoryTreeCtrl::getChildren(TreeNode node) const
{
    std::vector<TreeNode> result;
    for (const auto& child : parentOf(node).children)
        result.push_back(child.get());
    return result;
}

TreeNode MemoryTreeCtrl::getSelection() const { return m_selection; }
void MemoryTreeCtrl::select(TreeNode node) { m_selection = node ? &at(node) : nullptr; }
void MemoryTreeCtrl::expand(TreeNode node) { at(node).expanded = true; }
bool MemoryTreeCtrl::isExpanded(TreeNode node) const { return at(node).expanded; }
void MemoryTreeCtrl::setChildrenPending(TreeNode node, bool pending) { at(node).pending = pending; }
bool MemoryTreeCtrl::hasChildrenPending(TreeNode node) const { return at(node).pending; }
void MemoryTreeCtrl::setHandlerPending(TreeNode node, bool pending) { at(node).handlerPending = pending; }
bool MemoryTreeCtrl::hasHandlerPending(TreeNode node) const { return at(node).handlerPending; }

void MemoryTreeCtrl::setMarked(TreeNode node, bool marked) { at(node).marked = marked; }

bool MemoryTreeCtrl::isMarked(TreeNode node) const { return at(node).marked; }

// The hidden root is not counted, so an empty tree gives 0.
std::size_t MemoryTreeCtrl::countNodes() const { return m_nodes.size(); }

void MemoryTreeCtrl::dumpInto(const Node& node, int depth, std::wstring& out) const
{
    for (const auto& child : node.children) {
        // Called for its effect: a pending handler is made before the text and image are read
        // below.
        static_cast<void>(filled(child.get()));
        out.append(static_cast<std::size_t>(depth) * 2, L' ');
        out += child->text + L'[' + std::to_wstring(child->image) + L"]\n";
        dumpInto(*child, depth + 1, out);
    }
}

std::wstring MemoryTreeCtrl::dump(TreeNode node) const
{
    // Starts with the children of the node, not the node itself: a child "A" with image 3 gives
    // "A[3]", and its own child follows indented by two spaces.
    std::wstring out;
    dumpInto(parentOf(node), 0, out);
    return out;
}

} // namespace ostrel
