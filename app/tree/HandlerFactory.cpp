/*
 * Ties script items, their tree nodes and the handlers that drive those nodes together through two
 * maps that have to agree: item id to entry, and node to item id. Normally a handler is created
 * first, makes its node and is mapped by addMapping, after which the factory takes ownership. In a
 * lazy tree the node comes first and the entry holds the waiting item, until the control or
 * getHandler has makeWaitingHandler supply the handler. Removal works from the children upwards
 * and hands the removed handler to the caller, so that it can outlive its node.
 */
#include "app/tree/HandlerFactory.h"

#include "app/tree/HandlerRegistry.h"
#include "app/tree/ItemHandler.h"
#include "base/Logging.h"
#include "core/model/ScriptDocument.h"
#include "core/model/ScriptItem.h"
#include "base/Text.h"

#include <functional>
#include <utility>
#include <vector>

namespace ostrel {

log4cpp::Category& HandlerFactory::log = logCategory("HandlerFactory");

HandlerFactory::HandlerFactory(ScriptDocument& document, TreeCtrl* tree, HandlerHost& host)
    : m_document(document)
    , m_tree(tree)
    , m_host(host)
{
    // The callback captures this factory, so the destructor has to withdraw it before the maps go.
    if (m_tree)
        m_tree->setHandlerMaker(this, [this](TreeNode node) { makeWaitingHandler(node); });
}

HandlerFactory::~HandlerFactory()
{
    logDebug(log, L"Destroying handler factory 0x%x", static_cast<const void*>(this));
    if (m_tree)
        m_tree->clearHandlerMaker(this);
    // Nulled before the handlers are destroyed, so that isMapped already answers false while their
    // destructors run.
    m_tree = nullptr;
    m_idsByTreeItem.clear();
    m_entries.clear();
    m_displaced.clear();
}

std::unique_ptr<ItemHandler> HandlerFactory::createHandler(ScriptItem& item)
{
    const HandlerRegistration* registration = HandlerRegistry::find(item.getRuntimeClass());
    return registration ? registration->create(*this, item) : nullptr;
}

ItemHandler* HandlerFactory::createTreeItem(ScriptItem& item, TreeCtrl& ctrl, TreeNode parent, TreeNode after)
{
    // True also covers an item that already has an entry, so no second handler is made for it
    // here.
    if (createTreeItemOnDemand(item, ctrl, parent, after))
        return nullptr;
    std::unique_ptr<ItemHandler> handler = createHandler(item);
    if (!handler)
        return nullptr;
    ItemHandler* raw = handler.get();
    raw->createTreeItem(ctrl, parent, after);
    // addMapping stores only the raw pointer. Ownership moves to the entry once the entry is seen
    // to name this very handler; if the mapping was refused, the local pointer destroys the
    // handler on return.
    Entry* entry = findEntry(raw->getItemId());
    if (!entry || entry->handler != raw)
        return nullptr; // made no node: dies here
    entry->owned = std::move(handler);
    return raw;
}

bool HandlerFactory::createTreeItemOnDemand(ScriptItem& item, TreeCtrl& ctrl, TreeNode parent, TreeNode after)
{
    // Only the factory's own control has the handler maker installed, so a bare node in another
    // control would never be asked to get its handler.
    if (&ctrl != m_tree || !ctrl.isLazy())
        return false;
    const HandlerRegistration* registration = HandlerRegistry::find(item.getRuntimeClass());
    if (!registration || !registration->nodeOnDemand)
        return false;
    const long id = item.getId();
    if (m_entries.contains(id)) {
        m_host.reportBug(
            format(L"Warning! Tree item getting mapped twice for item %d.  Please report this as a bug!", id));
        return true;
    }
    const TreeNode node = ctrl.insertNode(parent, after, std::wstring(), ItemHandler::NO_IMAGE);
    ctrl.setHandlerPending(node, true);
    // What the handler's node would show now: children wait for the node to open.
    if (item.getExternalSource().empty() && !item.getSubItems().empty())
        ctrl.setChildrenPending(node, true);
    // The entry keeps a plain pointer to the item, which must stay alive until the handler is made
    // or the entry is unmapped.
    m_entries.emplace(id, Entry { .node = node, .handler = nullptr, .owned = nullptr, .waiting = &item });
    m_idsByTreeItem.emplace(node, id);
    return true;
}

void HandlerFactory::makeWaitingHandler(TreeNode node)
{
    if (!m_tree || !m_tree->exists(node))
        return;
    // Cleared before the checks below, so the node stops asking even when no handler can be made
    // for it.
    m_tree->setHandlerPending(node, false);
    const long id = getItemIdForTreeItem(node);
    Entry* entry = findEntry(id);
    if (!entry || entry->handler || !entry->waiting)
        return;
    // Emptied before the handler is created: a nested getHandler for the same id then finds
    // nothing waiting and cannot start a second handler.
    ScriptItem& item = *std::exchange(entry->waiting, nullptr);
    std::unique_ptr<ItemHandler> handler = createHandler(item);
    if (!handler)
        return;
    ItemHandler* raw = handler.get();
    {
        // The handler takes the waiting node (takeNodeMadeBefore) instead of inserting its own.
        m_makingFor = raw;
        m_makingNode = node;
        // Resets both fields on every way out, an exception included, so that no later handler can
        // pick up this node.
        struct Done {
            HandlerFactory& factory;
            ~Done()
            {
                factory.m_makingFor = nullptr;
                factory.m_makingNode = nullptr;
            }
        } done { *this };
        raw->createTreeItem(*m_tree, m_tree->getParent(node), TreeCtrl::last());
    }
    // Looked up afresh because the handler's own code has run since, and an entry pointer does not
    // survive erasure from the map.
    entry = findEntry(id);
    if (!entry || entry->handler != raw)
        return; // made no node: dies here
    entry->owned = std::move(handler);
    // As a node made with its handler shows after the refreshes since (a play position, a
    // monitored source).
    raw->refreshAll(*m_tree);
}

TreeNode HandlerFactory::takeNodeMadeBefore(const ItemHandler* handler)
{
    if (!handler || handler != m_makingFor)
        return nullptr;
    // The node can be taken once; a second request by the same handler gets null.
    m_makingFor = nullptr;
    return std::exchange(m_makingNode, nullptr);
}

HandlerFactory::Entry* HandlerFactory::findEntry(long id)
{
    const auto it = m_entries.find(id);
    return it == m_entries.end() ? nullptr : &it->second;
}

const HandlerFactory::Entry* HandlerFactory::findEntry(long id) const
{
    const auto it = m_entries.find(id);
    return it == m_entries.end() ? nullptr : &it->second;
}

bool HandlerFactory::isMapped(const ItemHandler* handler) const
{
    // Compares the handler itself and not just the id: a displaced handler still carries the
    // item's id but no longer counts as mapped.
    return m_tree && handler && findHandler(handler->getItemId()) == handler;
}

long HandlerFactory::getItemIdForTreeItem(TreeNode node) const
{
    const auto it = m_idsByTreeItem.find(node);
    return it == m_idsByTreeItem.end() ? 0 : it->second;
}

ItemHandler* HandlerFactory::getHandlerForTreeItem(TreeNode node)
{
    const auto it = m_idsByTreeItem.find(node);
    return it == m_idsByTreeItem.end() ? nullptr : getHandler(it->second);
}

ItemHandler* HandlerFactory::findHandlerForTreeItem(TreeNode node) const
{
    const auto it = m_idsByTreeItem.find(node);
    return it == m_idsByTreeItem.end() ? nullptr : findHandler(it->second);
}

// Gives null for a displaced handler, even though its item still has a node through the newer one.
TreeNode HandlerFactory::getTreeItem(const ItemHandler* handler) const
{
    if (!handler)
        return nullptr;
    const Entry* entry = findEntry(handler->getItemId());
    return entry && entry->handler == handler ? entry->node : nullptr;
}

ItemHandler* HandlerFactory::getHandler(long id)
{
    Entry* entry = findEntry(id);
    if (!entry)
        return nullptr;
    if (!entry->handler && entry->waiting)
        makeWaitingHandler(entry->node);
    // Making the handler may have changed the map, so the earlier pointer is not reused.
    entry = findEntry(id);
    return entry ? entry->handler : nullptr;
}

ItemHandler* HandlerFactory::findHandler(long id) const
{
    const Entry* entry = findEntry(id);
    return entry ? entry->handler : nullptr;
}

TreeNode HandlerFactory::getTreeItemForId(long id) const
{
    const Entry* entry = findEntry(id);
    return entry ? entry->node : nullptr;
}

std::size_t HandlerFactory::getHandlerCount() const
{
    std::size_t count = 0;
    for (const auto& [id, entry] : m_entries)
        count += entry.handler ? 1 : 0;
    return count;
}

TreeNode HandlerFactory::revealTreeItem(long id)
{
    if (const TreeNode node = getTreeItemForId(id))
        return node;
    ScriptItem* root = m_document.getScript();
    ScriptItem* item = root ? root->find(id) : nullptr;
    if (!m_tree || !item)
        return nullptr;
    // Collected from the bottom up and walked in reverse. For root > A > B > item the list is B,
    // A, root: the root is skipped, A makes the node of B, then B makes the node of the item.
    std::vector<ScriptItem*> ancestors;
    for (ScriptItem* parent = item->getParent(); parent; parent = parent->getParent())
        ancestors.push_back(parent);
    // From the top down: each level's nodes exist once its parent has made them. The script's
    // root has no handler; an ancestor without a node ends the way (its subtree is not shown).
    for (auto ancestor = ancestors.rbegin(); ancestor != ancestors.rend(); ++ancestor) {
        if (*ancestor == root)
            continue;
        // getHandler rather than findHandler, since the level above may have made this ancestor's
        // node without a handler.
        ItemHandler* handler = getHandler((*ancestor)->getId());
        if (!handler)
            return nullptr;
        static_cast<void>(handler->showPendingChildren(*m_tree));
    }
    return getTreeItemForId(id);
}

// A node waiting for item 7 accepts a handler of item 7 but refuses one of item 9, because the
// node already leads to 7. Offering a mapped handler its own node again is reported as well, as
// its entry has a handler by then. The handler must not be null.
void HandlerFactory::addMapping(ItemHandler* handler, TreeNode node)
{
    const long id = handler->getItemId();
    Entry* entry = findEntry(id);
    // The node made on demand for this item takes the handler made for it; any other taken node
    // is refused.
    if (const long existing = getItemIdForTreeItem(node);
        existing != 0 && !(existing == id && entry && entry->node == node && !entry->handler)) {
        // findHandler, so that reporting the clash does not itself make a handler; a waiting item
        // is reported with an empty label.
        ItemHandler* other = findHandler(existing);
        m_host.reportBug(
            format(L"Warning! Tree item getting mapped twice for item %d label %s.  Please report this as a bug!",
                existing, other ? other->getLabel() : std::wstring()));
        return;
    }
    const void* address = handler;
    // The type name is demangled for the message: asked only when it is written.
    const bool debug = log.isDebugEnabled();
    // Reached when a mapped handler is offered a different, unmapped node: the first mapping
    // stays.
    if (entry && entry->handler == handler) {
        if (debug)
            logDebug(log,
                L"Mapping not added handler 0x%x (type =%s, item id = %d) to tree item 0x%x because the handler is "
                L"already mapped",
                address, handler->getTypeName(), id, static_cast<const void*>(node));
        return;
    }
    if (debug)
        logDebug(log, L"Adding mapping for handler 0x%x (type =%s, item id = %d) to tree item 0x%x", address,
            handler->getTypeName(), id, static_cast<const void*>(node));
    if (!entry) {
        m_entries.emplace(id, Entry { .node = node, .handler = handler, .owned = nullptr, .waiting = nullptr });
    } else {
        // A second node of the item (never made normally) takes over the item's lookups; the
        // handler of the first stays alive with the factory, as its node may still point to it.
        if (entry->owned)
            m_displaced.push_back(std::move(entry->owned));
        // Nothing waits for the earlier node any more, so its request for a handler is withdrawn.
        if (entry->node != node && entry->waiting && m_tree && m_tree->exists(entry->node))
            m_tree->setHandlerPending(entry->node, false);
        *entry = Entry { .node = node, .handler = handler, .owned = nullptr, .waiting = nullptr };
    }
    m_idsByTreeItem[node] = id;
}

// The result is empty for an unknown id, for a node still waiting for its handler and for a
// handler the factory does not own. The handler is moved out before the entry is erased, which
// would otherwise destroy it.
std::shared_ptr<ItemHandler> HandlerFactory::unmap(long id)
{
    logDebug(log, L"Removing handler for item %d", id);
    const auto it = m_entries.find(id);
    if (it == m_entries.end())
        return nullptr;
    // The node may have been given to another id since, so its reverse entry goes only while it
    // still names this one.
    if (const auto node = m_idsByTreeItem.find(it->second.node); node != m_idsByTreeItem.end() && node->second == id)
        m_idsByTreeItem.erase(node);
    // Without ownership its creator owns it.
    std::shared_ptr<ItemHandler> result = std::move(it->second.owned);
    m_entries.erase(it);
    return result;
}

std::shared_ptr<ItemHandler> HandlerFactory::removeTreeItem(TreeCtrl& ctrl, TreeNode node)
{
    removeChildTreeItems(ctrl, node);
    if (node && m_tree && ctrl.exists(node)) {
        // Cleared while the node still exists, because the handler may die as soon as the caller
        // drops the result.
        ctrl.setItemData(node, nullptr);
        ctrl.setHandlerPending(node, false);
    }
    const long id = getItemIdForTreeItem(node);
    return id != 0 ? unmap(id) : nullptr;
}

void HandlerFactory::removeChildTreeItems(TreeCtrl& ctrl, TreeNode node)
{
    if (!node || !ctrl.exists(node))
        return;
    // The handlers given back for the children are dropped here, so each dies at once unless
    // someone else holds a copy.
    for (const TreeNode child : ctrl.getChildren(node))
        static_cast<void>(removeTreeItem(ctrl, child));
}

std::shared_ptr<ItemHandler> HandlerFactory::removeItem(TreeCtrl& ctrl, long id)
{
    // Read before unmap, which erases the entry that holds the node.
    const TreeNode node = getTreeItemForId(id);
    removeChildTreeItems(ctrl, node);
    if (!findEntry(id))
        return nullptr;
    std::shared_ptr<ItemHandler> result = unmap(id);
    if (node && ctrl.exists(node)) {
        ctrl.setItemData(node, nullptr);
        ctrl.setHandlerPending(node, false);
        // Deselected first, so that the selection does not name a node that is about to be
        // deleted.
        if (ctrl.getSelection() == node)
            ctrl.select(nullptr);
        ctrl.deleteNode(node);
    }
    return result;
}

std::shared_ptr<ItemHandler> HandlerFactory::removeSubtree(const ScriptItem& item)
{
    if (!m_tree)
        return nullptr;
    // Ids first: no virtual call reaches the item, which may be dying.
    std::vector<long> ids;
    const std::function<void(const ScriptItem&)> collect = [&](const ScriptItem& node) {
        ids.push_back(node.getId());
        for (const auto& child : node.getSubItems())
            collect(*child);
    };
    // Parents come before their children: item 5 with children 6 and 7, and 8 below 6, gives 5, 6,
    // 8, 7. The front is therefore the item itself.
    collect(item);
    std::shared_ptr<ItemHandler> result = removeItem(*m_tree, ids.front());
    // Removing the first item has already unmapped the nodes below its own, so these calls usually
    // find no entry and do nothing. They matter for descendants whose node hangs elsewhere in the
    // tree.
    for (std::size_t i = 1; i < ids.size(); ++i)
        static_cast<void>(removeItem(*m_tree, ids[i]));
    return result;
}

} // namespace ostrel
