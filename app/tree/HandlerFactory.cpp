#include "app/tree/HandlerFactory.h"

#include "app/tree/HandlerRegistry.h"
#include "app/tree/ItemHandler.h"
#include "base/Logging.h"
#include "core/model/ScriptDocument.h"
#include "core/model/ScriptItem.h"
#include "base/Text.h"

#include <functional>
#include <vector>

namespace ostrel {

log4cpp::Category& HandlerFactory::log = logCategory("HandlerFactory");

HandlerFactory::HandlerFactory(ScriptDocument& document, TreeCtrl* tree, HandlerHost& host)
    : m_document(document)
    , m_tree(tree)
    , m_host(host)
{
}

HandlerFactory::~HandlerFactory()
{
    logDebug(log, L"Destroying handler factory 0x%x", static_cast<const void*>(this));
    m_tree = nullptr;
    m_handlersByTreeItem.clear();
    m_treeItemsByHandler.clear();
    m_handlersById.clear();
    m_owned.clear();
}

std::unique_ptr<ItemHandler> HandlerFactory::createHandler(ScriptItem& item)
{
    const HandlerRegistration* registration = HandlerRegistry::find(item.getRuntimeClass());
    return registration ? registration->create(*this, item) : nullptr;
}

ItemHandler* HandlerFactory::createTreeItem(ScriptItem& item, TreeCtrl& ctrl, TreeNode parent, TreeNode after)
{
    std::unique_ptr<ItemHandler> handler = createHandler(item);
    if (!handler)
        return nullptr;
    ItemHandler* raw = handler.get();
    raw->createTreeItem(ctrl, parent, after);
    if (!m_treeItemsByHandler.contains(raw))
        return nullptr; // made no node: dies here
    m_owned[raw] = std::move(handler);
    return raw;
}

bool HandlerFactory::isMapped(const ItemHandler* handler) const
{
    return m_tree && handler && m_treeItemsByHandler.contains(handler);
}

ItemHandler* HandlerFactory::getHandlerForTreeItem(TreeNode node) const
{
    const auto it = m_handlersByTreeItem.find(node);
    return it == m_handlersByTreeItem.end() ? nullptr : it->second;
}

TreeNode HandlerFactory::getTreeItem(const ItemHandler* handler) const
{
    const auto it = m_treeItemsByHandler.find(handler);
    return it == m_treeItemsByHandler.end() ? nullptr : it->second;
}

ItemHandler* HandlerFactory::getHandler(long id) const
{
    const auto it = m_handlersById.find(id);
    return it == m_handlersById.end() ? nullptr : it->second;
}

TreeNode HandlerFactory::getTreeItemForId(long id) const { return getTreeItem(getHandler(id)); }

TreeNode HandlerFactory::revealTreeItem(long id)
{
    if (const TreeNode node = getTreeItemForId(id))
        return node;
    ScriptItem* root = m_document.getScript();
    ScriptItem* item = root ? root->find(id) : nullptr;
    if (!m_tree || !item)
        return nullptr;
    std::vector<ScriptItem*> ancestors;
    for (ScriptItem* parent = item->getParent(); parent; parent = parent->getParent())
        ancestors.push_back(parent);
    // From the top down: each level's nodes exist once its parent has made them. The script's
    // root has no handler; an ancestor without a node ends the way (its subtree is not shown).
    for (auto ancestor = ancestors.rbegin(); ancestor != ancestors.rend(); ++ancestor) {
        if (*ancestor == root)
            continue;
        ItemHandler* handler = getHandler((*ancestor)->getId());
        if (!handler)
            return nullptr;
        static_cast<void>(handler->showPendingChildren(*m_tree));
    }
    return getTreeItemForId(id);
}

void HandlerFactory::addMapping(ItemHandler* handler, TreeNode node)
{
    if (ItemHandler* existing = getHandlerForTreeItem(node)) {
        m_host.reportBug(
            format(L"Warning! Tree item getting mapped twice for item %d label %s.  Please report this as a bug!",
                existing->getItemId(), existing->getLabel()));
        return;
    }
    const void* address = handler;
    // The type name is demangled for the message: asked only when it is written.
    const bool debug = log.isDebugEnabled();
    if (m_treeItemsByHandler.contains(handler)) {
        if (debug)
            logDebug(log,
                L"Mapping not added handler 0x%x (type =%s, item id = %d) to tree item 0x%x because the handler is "
                L"already mapped",
                address, handler->getTypeName(), handler->getItemId(), static_cast<const void*>(node));
        return;
    }
    if (debug)
        logDebug(log, L"Adding mapping for handler 0x%x (type =%s, item id = %d) to tree item 0x%x", address,
            handler->getTypeName(), handler->getItemId(), static_cast<const void*>(node));
    m_handlersByTreeItem[node] = handler;
    m_treeItemsByHandler[handler] = node;
    m_handlersById[handler->getItemId()] = handler;
}

std::shared_ptr<ItemHandler> HandlerFactory::unmap(ItemHandler* handler)
{
    logDebug(log, L"Removing handler for item %d", handler->getItemId());
    if (const auto it = m_handlersById.find(handler->getItemId()); it != m_handlersById.end() && it->second == handler)
        m_handlersById.erase(it);
    if (const auto it = m_treeItemsByHandler.find(handler); it != m_treeItemsByHandler.end()) {
        m_handlersByTreeItem.erase(it->second);
        m_treeItemsByHandler.erase(it);
    }
    const auto owned = m_owned.find(handler);
    if (owned == m_owned.end())
        return nullptr; // its creator owns it
    std::shared_ptr<ItemHandler> result = std::move(owned->second);
    m_owned.erase(owned);
    return result;
}

std::shared_ptr<ItemHandler> HandlerFactory::removeTreeItem(TreeCtrl& ctrl, TreeNode node)
{
    removeChildTreeItems(ctrl, node);
    if (node && m_tree && ctrl.exists(node))
        ctrl.setItemData(node, nullptr);
    ItemHandler* handler = getHandlerForTreeItem(node);
    return handler ? unmap(handler) : nullptr;
}

void HandlerFactory::removeChildTreeItems(TreeCtrl& ctrl, TreeNode node)
{
    if (!node || !ctrl.exists(node))
        return;
    for (const TreeNode child : ctrl.getChildren(node))
        static_cast<void>(removeTreeItem(ctrl, child));
}

std::shared_ptr<ItemHandler> HandlerFactory::removeItem(TreeCtrl& ctrl, long id)
{
    ItemHandler* handler = getHandler(id);
    const TreeNode node = getTreeItem(handler);
    removeChildTreeItems(ctrl, node);
    if (!handler)
        return nullptr;
    std::shared_ptr<ItemHandler> result = unmap(handler);
    if (node && ctrl.exists(node)) {
        ctrl.setItemData(node, nullptr);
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
    collect(item);
    std::shared_ptr<ItemHandler> result = removeItem(*m_tree, ids.front());
    for (std::size_t i = 1; i < ids.size(); ++i)
        static_cast<void>(removeItem(*m_tree, ids[i]));
    return result;
}

} // namespace ostrel
