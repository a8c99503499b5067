/*
 * Keeps the script tree's nodes, selection and drag state in step with the document, and turns
 * clicks, commands and drops into document edits. A node leads to its handler through the current
 * factory, the handler gives an item id, and the id is looked up in the script. Between calls the
 * editor holds ids rather than item or handler pointers, since a rebuild or an edit can destroy
 * either. Edits push their undo record before they touch the script, except a toolbox drop, which
 * needs the placed item's id first. A drag from this tree starts with beginDrag and must end with
 * finishDrag, because view hints are ignored in between.
 */
#include "app/tree/ScriptTreeEditor.h"

#include "app/tree/HandlerFactory.h"
#include "app/tree/DeleteUndo.h"
#include "app/tree/HandlerFactoryOwner.h"
#include "app/tree/RestoreUndo.h"
#include "base/Logging.h"
#include "base/Text.h"
#include "core/archive/Persistent.h"
#include "core/model/MiscUtils.h"
#include "core/model/ScriptDocument.h"
#include "core/model/ScriptItem.h"

#include <algorithm>

namespace ostrel {

log4cpp::Category& ScriptTreeEditor::log = logCategory("ScriptTreeEditor");

namespace {
// Numbers that onViewHint tells apart. HINT_ADDED has no case in the switch: it goes through the
// default branch and is singled out afterwards. An unlisted number leads to the general refresh.
constexpr long HINT_VARIABLES = 11;
constexpr long HINT_REBUILD = 15;
constexpr long HINT_ADDED = 4;
constexpr long HINT_DOCUMENT_SELECTION = 19;
constexpr long HINT_OTHER_VIEW_A = 20;
constexpr long HINT_CLEARED = 25;
constexpr long HINT_OTHER_VIEW_B = 28;
constexpr long HINT_SUBTREE = 29;
constexpr long HINT_ITEM = 30;
constexpr long HINT_ITEM_AND_CHILDREN = 32;

// Sets a flag for the length of a scope.
class FlagGuard {
public:
    explicit FlagGuard(bool& flag)
        : m_flag(flag)
        , m_previous(flag)
    {
        m_flag = true;
    }
    // A copy would reset the flag when it died, while the original scope was still running.
    FlagGuard(const FlagGuard&) = delete;
    FlagGuard& operator=(const FlagGuard&) = delete;
    ~FlagGuard() { m_flag = m_previous; }

private:
    bool& m_flag;
    // The earlier value is put back instead of plain false, so with nested guards the flag stays
    // true until the outermost one ends.
    bool m_previous;
};
} // namespace

// Binds the references and makes no nodes. The tree appears with the first rebuild(), or with a
// hint that reaches the general refresh while the owner has no factory.
ScriptTreeEditor::ScriptTreeEditor(
    ScriptDocument& document, HandlerFactoryOwner& owner, TreeCtrl& ctrl, HandlerHost& host)
    : m_document(document)
    , m_owner(owner)
    , m_ctrl(ctrl)
    , m_host(host)
{
}

ScriptTreeEditor::~ScriptTreeEditor() = default;

// Asked of the owner on each use and not cached, because rebuild() replaces the factory and a kept
// pointer would dangle.
HandlerFactory* ScriptTreeEditor::getFactory() const { return m_owner.getHandlerFactory(); }

ScriptItem* ScriptTreeEditor::findItem(long id) const
{
    ScriptItem* root = m_document.getScript();
    // Id 0 stands for no item, the same value m_draggedId has when no drag runs. The result can be
    // null for other ids too, once their item has left the script, so callers test it.
    return root && id != 0 ? root->find(id) : nullptr;
}

ItemHandler* ScriptTreeEditor::getHandlerAt(TreeNode node) const
{
    HandlerFactory* factory = getFactory();
    return factory && node ? factory->getHandlerForTreeItem(node) : nullptr;
}

// Null has two causes: the node has no handler, or the handler's id no longer leads to an item in
// the script.
ScriptItem* ScriptTreeEditor::itemOf(TreeNode node) const
{
    ItemHandler* handler = getHandlerAt(node);
    return handler ? findItem(handler->getItemId()) : nullptr;
}

ItemHandler* ScriptTreeEditor::getSelectedHandler() const { return getHandlerAt(m_ctrl.getSelection()); }

void ScriptTreeEditor::rebuild()
{
    if (m_host.isQuitting())
        return;
    // Emptied directly and not through clearMultiSelect(), as there is no point in unmarking nodes
    // that are about to be deleted.
    m_multiSelection.clear();
    // The old factory dies with its handlers first: the nodes' item data go stale, and the nodes
    // go right after, before anything can draw them.
    m_owner.setHandlerFactory(std::make_unique<HandlerFactory>(m_document, &m_ctrl, m_host));
    m_ctrl.deleteAll();
    ScriptItem* root = m_document.getScript();
    if (!root)
        return;
    // Nodes opened during the build can reach onExpanded, which must not store that as the user's
    // choice.
    const FlagGuard refreshing(m_refreshing);
    // The handler made here lives until the end of this if statement, so nothing may keep a
    // pointer to it. A document without a script never gets this far and leaves an empty tree with
    // a fresh factory.
    if (const std::unique_ptr<ItemHandler> handler = getFactory()->createHandler(*root))
        handler->createTreeItem(m_ctrl, nullptr, TreeCtrl::last());
}

// Unlike rebuild(), this keeps the factory and the multi-selection and starts a reconciliation at
// the root. Without a factory it does nothing, which is why onViewHint falls back to rebuild() in
// that case.
void ScriptTreeEditor::refresh()
{
    ScriptItem* root = m_document.getScript();
    HandlerFactory* factory = getFactory();
    if (m_host.isQuitting() || !root || !factory)
        return;
    const FlagGuard refreshing(m_refreshing);
    if (const std::unique_ptr<ItemHandler> handler = factory->createHandler(*root))
        handler->refreshAll(m_ctrl);
}

void ScriptTreeEditor::refreshPaths(const std::vector<long>& ids)
{
    HandlerFactory* factory = getFactory();
    if (m_host.isQuitting() || !factory)
        return;
    // Ids already handled in this call, so that ancestors shared by several items are redrawn
    // once.
    std::vector<long> done;
    for (const long id : ids)
        for (ScriptItem* item = findItem(id); item; item = item->getParent()) {
            // An id found here was reached by an earlier climb that went on to the root, so all
            // above it is done too. With items 5 and 6 under 3 under root 1, the first climb
            // handles 5, 3 and 1, and the second handles 6 and stops at 3.
            if (std::ranges::find(done, item->getId()) != done.end())
                break;
            done.push_back(item->getId());
            ItemHandler* handler = factory->getHandler(item->getId());
            const TreeNode node = handler ? factory->getTreeItem(handler) : nullptr;
            // An item without a node is passed over, but the climb goes on, since its ancestors
            // may still be shown.
            if (!node)
                continue;
            handler->refresh(m_ctrl, false);
            handler->updateImage(m_ctrl, node); // handlers with state images set theirs here
        }
}

// An empty result means the caller has nothing left to do. The single-item hints first update
// their own node and then still run into the general refresh below the switch, or leave it to the
// caller in Deferred mode.
ScriptTreeEditor::HintResult ScriptTreeEditor::onViewHint(long hint, Persistent* object, GeneralRefresh mode)
{
    // The dragged nodes must stay as they are until the drag has ended.
    if (isDragging())
        return {};
    // Gives null for a null object and for one that is not a script item; the item hints then skip
    // their own step.
    auto* item = dynamic_cast<ScriptItem*>(object);
    HandlerFactory* factory = getFactory();
    ItemHandler* handler = item && factory ? factory->getHandler(item->getId()) : nullptr;
    switch (hint) {
    case HINT_VARIABLES:
    case HINT_DOCUMENT_SELECTION:
    case HINT_OTHER_VIEW_A:
    case HINT_OTHER_VIEW_B:
        return {};
    case HINT_REBUILD:
    case HINT_CLEARED:
        rebuild();
        return { true, false, nullptr };
    // Complete in itself: the subtree is reconciled here, so no general refresh follows. An item
    // without a handler has nothing shown to update.
    case HINT_SUBTREE:
        if (handler) {
            const FlagGuard refreshing(m_refreshing);
            handler->updateLabel();
            handler->refreshAll(m_ctrl);
        }
        return {};
    case HINT_ITEM:
        if (handler) {
            handler->updateLabel();
            handler->refresh(m_ctrl, false);
        }
        break;
    case HINT_ITEM_AND_CHILDREN:
        if (handler) {
            const FlagGuard refreshing(m_refreshing);
            handler->refresh(m_ctrl, true);
        }
        break;
    default:
        break;
    }
    // refresh() would return at once without a factory, so the tree is built from scratch instead.
    if (!factory) {
        rebuild();
    } else if (mode == GeneralRefresh::Deferred && hint != HINT_ADDED) {
        // An added item is never deferred, because its parent is revealed below and that needs the
        // nodes to be up to date now.
        return { false, true, nullptr };
    } else {
        refresh();
    }
    HintResult result { true, false, nullptr };
    if (hint == HINT_ADDED && item && item->getParent())
        result.reveal = getFactory()->revealTreeItem(item->getParent()->getId());
    return result;
}

void ScriptTreeEditor::showChildren(TreeNode node)
{
    HandlerFactory* factory = getFactory();
    if (ItemHandler* handler = node && factory ? factory->getHandlerForTreeItem(node) : nullptr)
        static_cast<void>(handler->showPendingChildren(m_ctrl));
}

// When the item has no node the control's selection stays as it was. restoreSelection relies on
// the false result to try its next candidate.
bool ScriptTreeEditor::selectItem(long id)
{
    HandlerFactory* factory = getFactory();
    const TreeNode node = factory ? factory->revealTreeItem(id) : nullptr;
    if (!node)
        return false;
    m_ctrl.select(node);
    return true;
}

void ScriptTreeEditor::onExpanded(TreeNode node, bool expanded)
{
    // Nodes the tree itself opens while it builds are no decision of the user's to save.
    if (m_refreshing)
        return;
    ScriptItem* item = itemOf(node);
    // An empty property marks an item that does not keep its state, and it stays empty. Both
    // stored values are non-empty, so once an item keeps its state, later toggles are saved as
    // well.
    if (item && !item->getProperty(L"expanded").empty())
        static_cast<void>(item->setProperty(L"expanded", expanded ? L"1" : L"2"));
}

// Gives -1 for an unknown item and for the root, which has no parent. As a sort key that places
// such an id ahead of real positions, which start at 0.
std::ptrdiff_t ScriptTreeEditor::siblingIndex(long id) const
{
    const ScriptItem* item = findItem(id);
    const ScriptItem* parent = item ? item->getParent() : nullptr;
    const auto position = parent ? parent->indexOf(item) : std::nullopt;
    return position ? static_cast<std::ptrdiff_t>(*position) : -1;
}

// The item must be a sibling of those already in the list, since positions under different parents
// cannot be compared; this is not checked here. A factory must exist.
void ScriptTreeEditor::toggleMultiSelect(ItemHandler& handler)
{
    const long id = handler.getItemId();
    const TreeNode node = getFactory()->getTreeItem(&handler);
    if (const auto found = std::ranges::find(m_multiSelection, id); found != m_multiSelection.end()) {
        m_multiSelection.erase(found);
        if (node)
            m_ctrl.setMarked(node, false);
        return;
    }
    if (node)
        m_ctrl.setMarked(node, true);
    // Kept in sibling order, however it was picked: copies and drags write it in this order.
    const std::ptrdiff_t index = siblingIndex(id);
    // Finds the first entry that stands later among the siblings and inserts before it. Picking
    // positions 4, 1 and 2 in turn gives 4, then 1 4, then 1 2 4. With no later entry the id goes
    // to the end.
    const auto position
        = std::ranges::find_if(m_multiSelection, [&](long other) { return siblingIndex(other) > index; });
    m_multiSelection.insert(position, id);
}

// Call this while the marked nodes still exist: an id whose node is gone is logged and dropped.
// The node that is the control's own selection keeps its mark, as it remains selected.
void ScriptTreeEditor::clearMultiSelect()
{
    const TreeNode selected = m_ctrl.getSelection();
    for (const long id : m_multiSelection) {
        const TreeNode node = getFactory() ? getFactory()->getTreeItemForId(id) : nullptr;
        if (!node)
            logWarn(log, L"Attempt to clear multiselect of element with no mapped handler [id=%d]", id);
        else if (node != selected)
            m_ctrl.setMarked(node, false);
    }
    m_multiSelection.clear();
}

bool ScriptTreeEditor::selectRange(TreeNode clicked)
{
    const TreeNode selected = m_ctrl.getSelection();
    ItemHandler* clickedHandler = getHandlerAt(clicked);
    ItemHandler* selectedHandler = getHandlerAt(selected);
    if (!clickedHandler || !selectedHandler) {
        logDebug(log, L"cannot select: no handler for script item 0x%x", static_cast<const void*>(clicked));
        return false;
    }
    ScriptItem* first = findItem(selectedHandler->getItemId());
    if (!first) {
        logWarn(log, L"cannot locate first selected script item %d", selectedHandler->getItemId());
        return false;
    }
    ScriptItem* second = findItem(clickedHandler->getItemId());
    if (!second) {
        logWarn(log, L"cannot locate script item to select %d", clickedHandler->getItemId());
        return false;
    }
    // Two items without a parent would pass the comparison, so the second test is what refuses the
    // root.
    if (first->getParent() != second->getParent() || !first->getParent()) {
        logInfo(
            log, L"Cannot multiselect items %d and %d with different script parents", second->getId(), first->getId());
        return false;
    }
    // Reached after all the refusals, so a refused click leaves the earlier multi-selection
    // intact.
    clearMultiSelect();
    const auto& siblings = first->getParent()->getSubItems();
    // Dereferencing is fine for both positions, as the two items were just shown to share this
    // parent.
    auto from = *first->getParent()->indexOf(first);
    auto to = *first->getParent()->indexOf(second);
    // A click above the selected node gives a reversed range: selected at 5 and clicked at 2
    // becomes 2 to 5, four siblings with both ends included.
    if (from > to)
        std::swap(from, to);
    for (auto i = from; i <= to; ++i) {
        const long id = siblings[i]->getId();
        if (const TreeNode node = getFactory()->getTreeItemForId(id)) {
            m_ctrl.setMarked(node, true);
            // Walking upwards through the positions keeps the list in sibling order without a
            // search. The selected item's own id is stored too, which removeSelection has to cope
            // with.
            m_multiSelection.push_back(id);
        }
    }
    return true;
}

// The direction must be +1 or -1, as it is also the step of the search loop. The control's own
// selection stays where it is; only the multi-selection changes.
void ScriptTreeEditor::extendSelection(int direction)
{
    ItemHandler* selected = getSelectedHandler();
    ScriptItem* item = selected ? findItem(selected->getItemId()) : nullptr;
    ScriptItem* parent = item ? item->getParent() : nullptr;
    if (!parent)
        return;
    const auto& siblings = parent->getSubItems();
    const auto position = static_cast<std::ptrdiff_t>(*parent->indexOf(item));
    const auto count = static_cast<std::ptrdiff_t>(siblings.size());
    const auto inSelection = [&](std::ptrdiff_t i) {
        return std::ranges::find(m_multiSelection, siblings[i]->getId()) != m_multiSelection.end();
    };
    const auto toggle = [&](long id) {
        // A sibling without a handler cannot be toggled, and the key press then changes nothing,
        // because the search stops at the first unselected sibling either way.
        if (ItemHandler* handler = getFactory()->getHandler(id))
            toggleMultiSelect(*handler);
    };
    // A run on the other side of the selected node shrinks from its far end.
    const std::ptrdiff_t behind = position - direction;
    // With the selected node at 5 and 3 and 4 in the multi-selection, a step down finds 4 behind
    // it and drops 3, the front of the ordered list. With 6 and 7 selected instead, 4 is not in
    // it, and the loop below passes 6 and 7 and adds 8.
    if (behind >= 0 && behind < count && inSelection(behind) && !m_multiSelection.empty()) {
        toggle(direction > 0 ? m_multiSelection.front() : m_multiSelection.back());
        return;
    }
    for (std::ptrdiff_t i = position + direction; i >= 0 && i < count; i += direction)
        if (!inSelection(i)) {
            toggle(siblings[i]->getId());
            return;
        }
}

void ScriptTreeEditor::onSelectionChanged(TreeNode previous, TreeNode current)
{
    if (ItemHandler* old = getHandlerAt(previous))
        old->onSelect(false);
    // The control's selection has already moved on from the node this event names, so the event
    // must not select it or clear the multi-selection.
    if (current != m_ctrl.getSelection())
        return;
    if (ItemHandler* handler = getHandlerAt(current)) {
        std::erase(m_multiSelection, handler->getItemId());
        handler->onSelect(true);
    }
    // An ordinary change of selection ends the multi-selection. The new node keeps its mark,
    // because clearMultiSelect passes over the control's current selection.
    clearMultiSelect();
}

// Must run before the change, as the record is built from the item as it stands. A null item, such
// as the parent of the root, records nothing.
void ScriptTreeEditor::pushUndo(ScriptItem* item)
{
    if (item)
        m_document.addUndo(std::make_shared<RestoreUndo>(item, Undo::Chained::No));
}

std::optional<ScriptItemData> ScriptTreeEditor::copy()
{
    ItemHandler* handler = getSelectedHandler();
    if (!handler)
        return std::nullopt;
    // The list of ids is put together for the log alone, so that work is skipped when debug output
    // is off.
    if (log.isDebugEnabled()) {
        std::wstring ids;
        for (const long id : m_multiSelection)
            ids += (ids.empty() ? L"" : L",") + std::to_wstring(id);
        logDebug(log, L"Copying selected items: %s", ids);
    }
    return handler->createDataSource(m_multiSelection);
}

// Candidates for the selection after a removal, in order of preference: next sibling, previous
// sibling, parent. For siblings 10, 11 and 12 under 1 with 11 selected, the result is 12, 10, 1.
// If 12 is deleted as well, restoreSelection fails on it and goes on to 10.
std::vector<long> ScriptTreeEditor::rememberNeighbours() const
{
    std::vector<long> ids;
    ItemHandler* handler = getSelectedHandler();
    ScriptItem* item = handler ? findItem(handler->getItemId()) : nullptr;
    ScriptItem* parent = item ? item->getParent() : nullptr;
    if (!parent)
        return ids;
    const auto& siblings = parent->getSubItems();
    const std::size_t position = *parent->indexOf(item);
    if (position + 1 < siblings.size())
        ids.push_back(siblings[position + 1]->getId());
    if (position > 0)
        ids.push_back(siblings[position - 1]->getId());
    ids.push_back(parent->getId());
    return ids;
}

void ScriptTreeEditor::restoreSelection(const std::vector<long>& neighbours)
{
    for (const long id : neighbours)
        if (selectItem(id))
            return;
}

void ScriptTreeEditor::removeItems(const std::vector<long>& ids)
{
    for (const long id : ids) {
        // Factory and handler are looked up anew for each id. An id that occurs twice, or whose
        // handler went with an earlier deletion, is then skipped.
        HandlerFactory* factory = getFactory();
        ItemHandler* handler = factory ? factory->getHandler(id) : nullptr;
        if (!handler)
            continue;
        logDebug(log, L"Removing original of moved item %d", id);
        static_cast<void>(handler->deleteItem(m_ctrl, false));
    }
}

bool ScriptTreeEditor::deleteSelection() { return removeSelection(false); }

std::optional<ScriptItemData> ScriptTreeEditor::cut()
{
    // The data must be taken first, because the removal destroys the items it is made from.
    std::optional<ScriptItemData> data = copy();
    if (!data || !removeSelection(true))
        return std::nullopt;
    return data;
}

bool ScriptTreeEditor::removeSelection(bool recordParent)
{
    ItemHandler* handler = getSelectedHandler();
    ScriptItem* item = handler ? findItem(handler->getItemId()) : nullptr;
    if (!item)
        return false;
    // Collected before the removal, while the selected item still has a position among its
    // siblings.
    const std::vector<long> neighbours = rememberNeighbours();
    // One record covers them all: the parent of the siblings, or the item alone.
    pushUndo(recordParent || !m_multiSelection.empty() ? item->getParent() : item);
    // The ids are copied before clearMultiSelect empties the list. The selected item may come up
    // twice here, since selectRange stores it as well; removeItems skips an id that has no handler
    // any more.
    std::vector<long> ids { handler->getItemId() };
    ids.insert(ids.end(), m_multiSelection.begin(), m_multiSelection.end());
    clearMultiSelect();
    removeItems(ids);
    m_host.setDocumentModified();
    restoreSelection(neighbours);
    return true;
}

bool ScriptTreeEditor::paste(const std::vector<std::uint8_t>& bytes)
{
    ItemHandler* handler = getSelectedHandler();
    if (!handler)
        return false;
    // Decoded before any record is pushed, so bytes that yield no items leave neither an undo step
    // nor a modified document.
    ItemList items = readScriptItems(m_document, bytes);
    if (items.empty())
        return false;
    // The parent is recorded because pasted items may end up beside the selected item and not just
    // inside it. If the item cannot be found, the paste still goes ahead, without a record.
    if (ScriptItem* item = findItem(handler->getItemId()))
        pushUndo(item->getParent());
    else
        logError(log, L"Unable to create undo operation for pasted item: paste parent not found in script");
    m_host.setDocumentModified();
    const std::vector<ScriptItem*> placed = handler->pasteItems(std::move(items));
    refresh();
    return !placed.empty();
}

ItemHandler* ScriptTreeEditor::getCommandHandler(TreeNode popupNode) const
{
    if (ItemHandler* handler = getHandlerAt(popupNode))
        return handler;
    return getSelectedHandler();
}

bool ScriptTreeEditor::runCommand(unsigned command, TreeNode popupNode)
{
    ItemHandler* handler = getCommandHandler(popupNode);
    if (!handler)
        return false;
    // The second call runs if the first did not take the command, so a command is not carried out
    // twice.
    return handler->handleCommand(command) || handler->onCommand(command);
}

std::optional<ScriptItemData> ScriptTreeEditor::beginDrag(TreeNode node)
{
    ItemHandler* handler = getHandlerAt(node);
    if (!handler)
        return std::nullopt;
    std::optional<ScriptItemData> data = handler->createDataSource(m_multiSelection);
    if (!data)
        return std::nullopt;
    // Set once the payload exists, so a drag that could not start leaves isDragging() false and
    // view hints working.
    m_draggedId = handler->getItemId();
    // A copy is needed because drop() clears and refills the multi-selection before finishDrag
    // removes the originals.
    m_draggedSelection = m_multiSelection;
    // A drop that came from elsewhere may have left its record here; finishDrag must not take it
    // for a drop of this drag.
    m_lastDropUndo.reset();
    return data;
}

bool ScriptTreeEditor::mayStandUnder(ItemHandler& itemHandler, ScriptItem& item, ScriptItem* parent)
{
    if (!parent || !itemHandler.acceptsParent(parent))
        return false;
    // A temporary handler is made for the parent, so the question can be answered whether or not
    // the parent has a node. A null parent was refused above, so nothing can stand beside the
    // root.
    const std::unique_ptr<ItemHandler> parentHandler = getFactory()->createHandler(*parent);
    return parentHandler && parentHandler->acceptsChild(&item);
}

int ScriptTreeEditor::getDropType(ScriptItem& item, DropEffect effect, TreeNode node, DropPosition position)
{
    HandlerFactory* factory = getFactory();
    // The item may come from the toolbox or from a payload and have no node yet, so a temporary
    // handler speaks for it.
    const std::unique_ptr<ItemHandler> handler = factory ? factory->createHandler(item) : nullptr;
    if (!handler)
        return NO_DROP;
    // Empty space has no target to ask, so the current recording step stands in for it, unless
    // that step is the item itself.
    if (!node) {
        ScriptItem* step = findItem(m_host.getCurrentStepId());
        if (step && step != &item) {
            logDebug(log, L"Identified recording step as drop location");
            return DROP_AFTER;
        }
        logDebug(log, L"No drop: no target found and no recording step found");
        return NO_DROP;
    }
    ItemHandler* targetHandler = getHandlerAt(node);
    if (!targetHandler)
        return NO_DROP;
    ScriptItem* target = findItem(targetHandler->getItemId());
    if (!target)
        return DROP_AFTER;
    if (target == &item)
        return NO_DROP;
    // Moving 7 onto 9, where 9 lies under 8 and 8 under 7, would remove the place it lands in. A
    // copy is a separate item, so it may go inside its original.
    if (effect == DropEffect::Move && target->findUp(item.getId())) {
        logDebug(log, L"No drop: cannot move item inside itself");
        return NO_DROP;
    }
    ScriptItem* parent = target->getParent();
    if (position == DropPosition::Before) {
        if (!parent)
            return DROP_BEFORE;
        if (!mayStandUnder(*handler, item, parent)) {
            logDebug(log, L"No drop: cannot drop item %s at root level", item.getRuntimeClass().name);
            return NO_DROP;
        }
        return DROP_BEFORE;
    }
    // Below the node the item goes beside it or into it: one of the two places must take it.
    const bool into = handler->acceptsParent(target) && targetHandler->acceptsChild(&item);
    // The condition covers both alternatives together. The result does not tell beside from into;
    // that is left to the target handler's dropItems.
    return into || mayStandUnder(*handler, item, parent) ? DROP_AFTER : NO_DROP;
}

// The dragged item is looked up by id on each call, so one that was deleted during the drag gives
// NO_DROP.
int ScriptTreeEditor::canDropDraggedItem(DropEffect effect, TreeNode node, DropPosition position)
{
    ScriptItem* dragged = isDragging() ? findItem(m_draggedId) : nullptr;
    return dragged ? getDropType(*dragged, effect, node, position) : NO_DROP;
}

// The checks all come before the undo record and the first change, so a payload with one forbidden
// item is refused as a whole.
bool ScriptTreeEditor::drop(
    const std::vector<std::uint8_t>& bytes, DropEffect effect, TreeNode node, DropPosition position)
{
    ItemHandler* handler = getHandlerAt(node);
    if (!handler)
        return false;
    // A move from this tree may not land inside what it moves.
    if (isDragging() && canDropDraggedItem(effect, node, position) == NO_DROP)
        return false;
    // These are new objects read from the bytes, not the items in the tree. That is why the
    // dragged original was checked separately above.
    ItemList items = readScriptItems(m_document, bytes);
    if (items.empty())
        return false;
    // Every item must be allowed where it lands, whichever tree it came from.
    for (const auto& item : items)
        if (getDropType(*item, effect, node, position) == NO_DROP)
            return false;
    ScriptItem* target = findItem(handler->getItemId());
    if (target && target->getParent()) {
        // Taken before the items are placed, and kept so that finishDrag can see what it covers
        // and chain the removal of the originals to it.
        m_lastDropUndo = std::make_shared<RestoreUndo>(target->getParent(), Undo::Chained::No);
        m_document.addUndo(m_lastDropUndo);
    } else {
        logError(log, L"Unable to create undo operation for pasted item: paste parent not found in script");
    }
    m_host.setDocumentModified();
    // Ids are kept instead of the returned pointers, because the refresh and the afterDrop calls
    // come between placing the items and their last use.
    const std::vector<long> placedIds = [&] {
        std::vector<long> ids;
        for (ScriptItem* placed : handler->dropItems(m_ctrl, std::move(items), position))
            ids.push_back(placed->getId());
        return ids;
    }();
    clearMultiSelect();
    // Gives the placed items their nodes; the reveal and selection below depend on them.
    refresh();
    HandlerFactory* factory = getFactory();
    bool first = true;
    for (const long id : placedIds) {
        // Items dropped into a closed container are shown all the same.
        static_cast<void>(factory->revealTreeItem(id));
        ItemHandler* placed = factory->getHandler(id);
        if (!placed)
            continue;
        // The control's selection goes first, since a selection change clears the multi-selection;
        // the remaining items are then added to it.
        if (first)
            m_ctrl.select(factory->getTreeItem(placed));
        else
            toggleMultiSelect(*placed);
        first = false;
    }
    // A second pass, so that the selection is complete before any handler acts. Handlers are
    // fetched again, as an earlier afterDrop may have changed what is there.
    for (const long id : placedIds)
        if (ItemHandler* placed = factory->getHandler(id))
            placed->afterDrop();
    return !placedIds.empty();
}

void ScriptTreeEditor::finishDrag(DragResult result)
{
    // The drag state is moved into locals and cleared at once, so isDragging() is false and hints
    // raised by the removal below are no longer ignored.
    const long draggedId = m_draggedId;
    const std::vector<long> selection = std::move(m_draggedSelection);
    m_draggedId = 0;
    // A moved-from vector has no guaranteed content, so it is emptied explicitly.
    m_draggedSelection.clear();
    ScriptItem* dragged = findItem(draggedId);
    if (result == DragResult::Move && dragged && dragged->getParent()) {
        // Follows the same choice as removeSelection: a single item is recorded by itself, several
        // through their common parent.
        ScriptItem* place = selection.empty() ? dragged : dragged->getParent();
        // The drop's snapshot already holds the old place when it is an ancestor of it.
        const auto* dropUndo = dynamic_cast<const RestoreUndo*>(m_lastDropUndo.get());
        // If 9 is moved from under 5 to a place whose recorded parent is 2, and 5 lies under 2,
        // the snapshot of 2 already contains 9 at its old place. One undo then restores both ends
        // and no second record is pushed.
        const bool covered = dropUndo && dragged->findUp(dropUndo->getItemId());
        if (!covered) {
            // Chained only to this tree's own drop record: a move that ended elsewhere (another
            // document or program) stands alone, never undone together with an unrelated edit.
            const Undo::Chained chained = m_lastDropUndo ? Undo::Chained::Yes : Undo::Chained::No;
            m_document.addUndo(std::make_shared<RestoreUndo>(place, chained));
        }
        std::vector<long> ids { draggedId };
        ids.insert(ids.end(), selection.begin(), selection.end());
        removeItems(ids);
        m_host.setDocumentModified();
    }
    m_lastDropUndo.reset();
    // Runs after a copy or a cancelled drag too, because hints that arrived during the drag were
    // dropped and the tree may be behind the script.
    refresh();
}

std::unique_ptr<ScriptItem> ScriptTreeEditor::createToolboxItem(std::string_view className) const
{
    std::unique_ptr<Persistent> made = ClassRegistry::create(className);
    // Ownership stays with `made` until the cast has succeeded, so an object that is not a script
    // item is destroyed on the early return.
    auto* item = dynamic_cast<ScriptItem*>(made.get());
    if (!item)
        return nullptr;
    static_cast<void>(made.release());
    std::unique_ptr<ScriptItem> created(item);
    created->setDocument(&m_document);
    return created;
}

ScriptItem* ScriptTreeEditor::dropToolboxItem(std::unique_ptr<ScriptItem> item, TreeNode node, DropPosition position)
{
    if (!item) {
        static_cast<void>(
            MiscUtils::showMessage(std::wstring(TOOLBOX_ITEM_MISSING), MessageStyle::OK | MessageStyle::ICON_WARNING));
        return nullptr;
    }
    // New toolbox items have no document yet; the drop check asks it for the recording step.
    item->setDocument(&m_document);
    // Checked as a copy, since a new item has no old place in the tree and the rule against moving
    // into itself does not apply.
    if (getDropType(*item, DropEffect::Copy, node, position) == NO_DROP) {
        m_host.beep();
        return nullptr; // the refused item is destroyed here
    }
    ScriptItem* placed = nullptr;
    if (node) {
        ItemHandler* handler = getHandlerAt(node);
        if (!handler)
            return nullptr;
        ItemList items;
        items.push_back(std::move(item));
        const std::vector<ScriptItem*> dropped = handler->dropItems(m_ctrl, std::move(items), position);
        placed = dropped.empty() ? nullptr : dropped.front();
    } else if (ScriptItem* step = findItem(m_host.getCurrentStepId()); step && step != item.get()) {
        // On empty space the item becomes a child of the recording step, the place getDropType has
        // just approved.
        placed = step->addItem(std::move(item));
    }
    if (!placed) {
        logWarn(log, L"Could not identify item to drop onto");
        return nullptr;
    }
    // From here on the item is known by its id, because the refresh and the handler hooks below
    // may destroy or replace it.
    const long placedId = placed->getId();
    m_host.setDocumentModified();
    // Must come before selectItem and getHandler, which need the new item's node and handler.
    refresh();
    // Recorded through addUndo, so that a Redo of older records cannot overwrite the new item.
    // The record goes on before the sheet opens: the sheet's values are part of the insertion,
    // and one Undo takes the item away whatever the sheet did.
    m_document.addUndo(std::make_shared<DeleteUndo>(placedId, Undo::Chained::No));
    if (getFactory())
        static_cast<void>(selectItem(placedId));
    HandlerFactory* factory = getFactory();
    ItemHandler* handler = factory ? factory->getHandler(placedId) : nullptr;
    // What a new item does once it is in the script (a form populator captures the page's form).
    if (handler)
        handler->afterDrop();
    // afterDrop may have removed the item or its handler, so both are looked up again before the
    // next hook runs.
    handler = factory ? factory->getHandler(placedId) : nullptr;
    if (handler && findItem(placedId))
        handler->onInserted();
    // Looked up once more: if the item was taken out again during onInserted, the caller gets null
    // and not a dangling pointer.
    return findItem(placedId);
}

} // namespace ostrel
