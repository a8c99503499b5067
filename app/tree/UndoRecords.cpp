// The undo records of the script tree: RestoreUndo, DeleteUndo and DisablerToggler.
#include "core/model/NoResponsesFilter.h"
#include "app/tree/DeleteUndo.h"
#include "app/tree/DisablerToggler.h"
#include "app/tree/HandlerFactory.h"
#include "app/tree/HandlerFactoryOwner.h"
#include "app/tree/ItemHandler.h"
#include "app/tree/RestoreUndo.h"
#include "core/engine/Playable.h"
#include "core/archive/CXArchive.h"
#include "base/Logging.h"
#include "core/archive/Persistent.h"
#include "core/model/ScriptDocument.h"
#include "core/model/ScriptItem.h"
#include "base/Text.h"

#include <algorithm>

namespace ostrel {

// Null when the document has no owner of a factory, or the owner has none at the moment; callers
// then work on the script alone.
HandlerFactory* findHandlerFactory(ScriptDocument& document)
{
    auto* owner = document.find<HandlerFactoryOwner>();
    return owner ? owner->getHandlerFactory() : nullptr;
}

namespace {
// Includes the given item's own id, which restoreInheritance needs to decide that item's mark.
void collectInherited(const ScriptItem& item, std::vector<long>& ids)
{
    if (const Playable* playable = dynamic_cast<const Playable*>(&item); playable && playable->getIsInherited())
        ids.push_back(item.getId());
    for (const auto& child : item.getSubItems())
        collectInherited(*child, ids);
}
} // namespace

// Takes the snapshot at construction, so the record must be made before the change it is to undo.
// A null item leaves the class name empty, and apply then refuses the record.
RestoreUndo::RestoreUndo(ScriptItem* item, Chained chained)
    : Undo(chained)
{
    if (!item)
        return;
    CXArchive& archive = snapshot();
    // The filter, the externals setting and the document have to be in place before Serialize
    // writes through the archive.
    archive.setFilter(std::make_shared<NoResponsesFilter>());
    archive.setIncludeExternals(true);
    archive.setDocument(item->getDocument());
    m_className = fromUtf8(item->getRuntimeClass().name);
    collectInherited(*item, m_inheritedIds);
    item->Serialize(archive);
    archive.close();
    m_itemId = item->getId();
    if (const ScriptItem* parent = item->getParent()) {
        m_parentId = parent->getId();
        // The place is kept as the id of the item just before: an item at position 2 records the
        // one at position 1, and an item at position 0 records none.
        const auto position = parent->indexOf(item);
        if (position && *position > 0)
            m_previousSiblingId = parent->getSubItems()[*position - 1]->getId();
    }
    logInfo(
        log, L"Added Restore Undo operation item=%d, parent=%d, sibling=%d", m_itemId, m_parentId, m_previousSiblingId);
}

// Whether the id is still in the script decides the case: a changed item is read back into its own
// object, a deleted one is created anew. The result is the record that reverses this step, or null
// when nothing was restored.
std::shared_ptr<Undo> RestoreUndo::apply(CXArchive& archive, ScriptDocument& document)
{
    ScriptItem* root = document.getScript();
    if (!root || m_className.empty())
        return nullptr;
    // Read as written: inherited items and tool references are in the snapshot whole.
    archive.setIncludeExternals(true);
    if (ScriptItem* item = root->find(m_itemId))
        return restoreExisting(*item, archive, document);
    return restoreDeleted(*root, archive);
}

std::shared_ptr<Undo> RestoreUndo::restoreExisting(ScriptItem& item, CXArchive& archive, ScriptDocument& document)
{
    // Taken first, while the item still has the state that a redo must bring back.
    auto inverse = std::make_shared<RestoreUndo>(&item, Chained::No);
    logInfo(log, L"Restoring existing item %d in script", m_itemId);
    if (HandlerFactory* factory = findHandlerFactory(document)) {
        if (factory->getTreeItemForId(m_itemId)) {
            static_cast<void>(factory->removeSubtree(item));
        } else {
            // The script's root has no node of its own: the handlers of its children would
            // outlive the items the snapshot replaces.
            for (const auto& child : item.getSubItems())
                static_cast<void>(factory->removeSubtree(*child));
        }
    }
    // The nodes below the item are gone by now, so no handler is left pointing at a child that
    // this read replaces.
    item.Serialize(archive);
    restoreInheritance(item);
    item.setModified(item.getId());
    return inverse;
}

// Runs after Serialize, because the marked items are looked up by id in the restored subtree.
void RestoreUndo::restoreInheritance(ScriptItem& restored) const
{
    // The item itself keeps its object, and with it the mark it has now: set it either way.
    if (auto* playable = dynamic_cast<Playable*>(&restored))
        playable->setIsInherited(std::ranges::find(m_inheritedIds, m_itemId) != m_inheritedIds.end());
    // The item's own id was dealt with above. An id that is not found, or is no Playable, gives a
    // null pointer and is skipped.
    for (const long id : m_inheritedIds)
        if (auto* playable = dynamic_cast<Playable*>(id != m_itemId ? restored.find(id) : nullptr))
            playable->setIsInherited(true);
}

// Parent, sibling and class are all checked before anything is inserted, so a refusal leaves the
// script as it was.
std::shared_ptr<Undo> RestoreUndo::restoreDeleted(ScriptItem& root, CXArchive& archive)
{
    logInfo(log, L"Restoring deleted item %d in script, type=%s", m_itemId, m_className);
    ScriptItem* parent = root.find(m_parentId);
    if (!parent) {
        logWarn(log, L"Unable to restore item %d : expected parent %d not found in script", m_itemId, m_parentId);
        return nullptr;
    }
    ScriptItem* sibling = nullptr;
    // 0 means that no previous sibling was recorded, and the item goes first under its parent. A
    // recorded sibling that has left the script altogether stops the restore.
    if (m_previousSiblingId != 0) {
        sibling = root.find(m_previousSiblingId);
        if (!sibling) {
            logWarn(log, L"Unable to restore item %d : expected sibling %d not found in script", m_itemId,
                m_previousSiblingId);
            return nullptr;
        }
    }
    std::unique_ptr<Persistent> created = ClassRegistry::create(toUtf8(m_className));
    auto* item = dynamic_cast<ScriptItem*>(created.get());
    if (!item) {
        logWarn(log, L"Unable to restore item %d : class %s cannot be created", m_itemId, m_className);
        return nullptr;
    }
    // The cast has succeeded, so ownership passes from the Persistent pointer to the ScriptItem
    // one; without the release both would delete the object.
    created.release();
    std::unique_ptr<ScriptItem> restored(item);
    restored->Serialize(archive);
    restoreInheritance(*restored);
    // Read before the move below, which leaves the pointer empty.
    const long id = restored->getId();
    // A sibling that moved elsewhere meanwhile is no anchor: the item goes first then.
    parent->insertAfter(std::move(restored), sibling && sibling->getParent() == parent ? sibling : nullptr);
    return std::make_shared<DeleteUndo>(id, Chained::No);
}

// The id is all this record needs, so its archive is closed with nothing written and apply ignores
// it.
DeleteUndo::DeleteUndo(long itemId, Chained chained)
    : Undo(chained)
    , m_itemId(itemId)
{
    snapshot().close();
}

std::shared_ptr<Undo> DeleteUndo::apply(CXArchive& /*archive*/, ScriptDocument& document)
{
    ScriptItem* root = document.getScript();
    ScriptItem* item = root ? root->find(m_itemId) : nullptr;
    if (!item) {
        logWarn(log, L"Unable to undo - item %d to be deleted is not found", m_itemId);
        return nullptr;
    }
    // Must come before either way of deleting: it reads the item's content, parent and previous
    // sibling, none of which could be had afterwards.
    auto inverse = std::make_shared<RestoreUndo>(item, Chained::No);
    HandlerFactory* factory = findHandlerFactory(document);
    ItemHandler* handler = factory ? factory->getHandler(m_itemId) : nullptr;
    // A handler can only have come from a factory, so testing it covers the factory as well. With
    // a node and a tree, the handler deletes the item together with its node.
    if (handler && factory->getTreeCtrl()) {
        static_cast<void>(handler->deleteItem(*factory->getTreeCtrl(), false));
        return inverse;
    }
    // Items without a node (inside a collapsed tool reference, in a windowless tree) go all the
    // same: leaving them would make the Undo a silent no-op that still lands on the redo stack.
    logWarn(log, L"Unable to undo - item %d to be deleted has no handler", m_itemId);
    // The item comes out of the script into this pointer and is destroyed before the views are
    // told, so they update against a script without it.
    std::unique_ptr<ScriptItem> removed = takeItemFromScript(document, m_itemId, factory);
    removed.reset();
    document.updateViews(0, nullptr);
    return inverse;
}

// Stores no earlier state, because a toggle is its own inverse: on an enabled item the first apply
// disables it, and the record returned enables it again.
DisablerToggler::DisablerToggler(long itemId)
    : Undo(Chained::No)
    , m_itemId(itemId)
{
    snapshot().close();
}

std::shared_ptr<Undo> DisablerToggler::apply(CXArchive& /*archive*/, ScriptDocument& document)
{
    ScriptItem* root = document.getScript();
    // The cast accepts the null of a document without a script or an id not found, so one test
    // covers those cases and items that are not Playable.
    if (auto* playable = dynamic_cast<Playable*>(root ? root->find(m_itemId) : nullptr)) {
        playable->setDisabled(!playable->getDisabled());
        playable->setModified(m_itemId);
    }
    return std::make_shared<DisablerToggler>(m_itemId);
}

} // namespace ostrel
