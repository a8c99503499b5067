/*
 * Gives every handler its default behaviour: a tree node built from the item, kept in step with it
 * and removed with it. The factory maps handlers to nodes and is asked for them each time, while
 * the Description supplies image, menu, keys and play command. createTreeItem makes a node and its
 * children, refresh brings both up to date, and reconcileChildren adds or drops child nodes to
 * match the script. In a lazy tree, children wait behind a pending mark until showPendingChildren
 * makes them. Removal may destroy the handler itself, so that path works with copied values.
 */
#include "app/tree/ItemHandler.h"

#include "app/tree/HandlerFactory.h"
#include "app/tree/RestoreUndo.h"
#include "core/engine/Playable.h"
#include "core/engine/ScriptEngine.h"
#include "base/Logging.h"
#include "core/model/ScriptDocument.h"
#include "core/model/ScriptItem.h"
#include "core/engine/Step.h"
#include "core/model/Summary.h"
#include "core/engine/PlayDocument.h"
#include "base/Text.h"

#include <boost/core/demangle.hpp>

#include <algorithm>
#include <optional>
#include <typeinfo>

namespace ostrel {

log4cpp::Category& ItemHandler::log = logCategory("ItemHandler");

void DefaultHandlerHost::reportBug(const std::wstring& message) { logError(ItemHandler::log, L"%s", message); }

ItemHandler::ItemHandler(HandlerFactory& factory, ScriptItem& item, const Description& description)
    : m_description(description)
    , m_factory(&factory)
    , m_itemId(item.getId())
    , m_item(&item)
    , m_itemChanges(listenToItem(factory, item))
{
}

ItemChangeNotifier::Subscription ItemHandler::listenToItem(HandlerFactory& factory, ScriptItem& item)
{
    // The item's own document tells of its changes; an item without one yet is followed at the
    // factory's, where it announces them once the script takes it.
    ScriptDocument& document = item.getDocument() ? *item.getDocument() : factory.getDocument();
    // The callback holds this, so the subscription must not outlive the handler.
    return document.getItemChanges().listen(item, [this](long id) { onItemModified(id); });
}

ItemHandler::~ItemHandler() = default;

ScriptDocument* ItemHandler::getDocument() const { return &m_factory->getDocument(); }

PlayDocument& ItemHandler::getPlayDocument() const { return m_factory->getPlayDocument(); }

ScriptEngine* ItemHandler::getScriptEngine() const { return getPlayDocument().getScriptEngine(); }

HandlerHost& ItemHandler::getHost() const { return m_factory->getHost(); }

Playable* ItemHandler::getPlayable() const { return dynamic_cast<Playable*>(m_item); }

// False for every item while the engine is recording, even for the one it names as currently
// playing.
bool ItemHandler::isPlayingItem() const
{
    const ScriptEngine* engine = getScriptEngine();
    if (!engine || engine->isRecording())
        return false;
    const Playable* playing = engine->getCurrentPlayingItem();
    return playing && playing->getId() == m_itemId;
}

void ItemHandler::playItem()
{
    if (Playable* playable = getPlayable())
        playable->play();
    getDocument()->updateViews(HINT_REFRESH, nullptr);
}

void ItemHandler::onItemSignal(long /*id*/) { }

int ItemHandler::getImageIndex() { return m_description.image; }

unsigned ItemHandler::getMenuId() { return m_description.menuId; }

// Handles COMMAND_PLAY alone, in the way the Description chooses; false leaves the command to the
// caller.
bool ItemHandler::onCommand(unsigned command)
{
    if (command != COMMAND_PLAY)
        return false;
    switch (m_description.play) {
    case PlayCommand::PlayItem:
        playItem();
        return true;
    case PlayCommand::PlayFromHere:
        playFromHere(0);
        return true;
    case PlayCommand::Nothing:
        break;
    }
    return false;
}

std::wstring ItemHandler::getTypeName() const
{ // "ostrel::StepHandler" -> "StepHandler".
    std::string name = boost::core::demangle(typeid(*this).name());
    if (const std::size_t colon = name.rfind("::"); colon != std::string::npos)
        name.erase(0, colon + 2);
    return fromUtf8(name);
}

const std::wstring& ItemHandler::getLabel() { return m_label; }

// An empty label falls back to the name of the item's class. A playable item's own name goes in
// front, so the label "Login" of an item named "A" shows as "[A] Login".
std::wstring ItemHandler::getDisplayText()
{
    std::wstring text = getLabel();
    if (text.empty())
        text = fromUtf8(m_item->getRuntimeClass().name);
    if (const Playable* playable = getPlayable(); playable && !playable->getItemName().empty())
        text = L"[" + playable->getItemName() + L"] " + text;
    return text;
}

void ItemHandler::updateImage(TreeCtrl& /*ctrl*/, TreeNode /*node*/) { }

// Text is written only when it differs, and setImage does the same for the image, so an unchanged
// node is not touched. Without a node, updateOverlay logs an error and syncChildren does nothing.
void ItemHandler::refresh(TreeCtrl& ctrl, bool withChildren)
{
    const TreeNode node = getTreeItem();
    if (node) {
        std::wstring text = getDisplayText();
        if (const Playable* playable = getPlayable(); playable && playable->getDisabled())
            text += L" (Disabled)";
        if (ctrl.getText(node) != text)
            ctrl.setText(node, text);
        setImage(ctrl, node, isPlayingItem() ? getPlayingImageIndex() : getImageIndex());
    }
    updateOverlay(node);
    if (withChildren)
        syncChildren(m_item, ctrl, nullptr);
}

void ItemHandler::refreshAll(TreeCtrl& ctrl) { refresh(ctrl, true); }

void ItemHandler::createTreeItem(TreeCtrl& ctrl, TreeNode parent, TreeNode after)
{
    logDebug(log, L"Creating a tree item for a %s using the default implementation", m_item->getRuntimeClass().name);
    const TreeNode node = insertTreeItem(ctrl, getDisplayText(), getImageIndex(), parent, after);
    updateOverlay(node);
    if (m_item->getExternalSource().empty())
        addChildren(m_item, ctrl, node);
    else
        m_childrenShown = false;
}

// The order of the tests is the order of precedence: a selected item is grey even while it is
// recorded, and recording hides the grey of a disabled item.
Colour ItemHandler::getTextColor()
{
    if (getHost().isSelected(m_itemId))
        return GREY;
    if (const Playable* playable = getPlayable()) {
        if (playable->getRecordState() == Playable::RECORD_IN_PROGRESS)
            return RECORDING_RED;
        if (playable->getDisabled())
            return GREY;
    }
    return getHost().getWindowTextColour();
}

// Takes the item out of the script, deletes its node and, if asked, records an undo. Gives false
// when the item is not in the script or could not be removed; no undo is recorded then.
bool ItemHandler::deleteItem(TreeCtrl& ctrl, bool withUndo)
{
    ScriptDocument* document = getDocument();
    ScriptItem* root = document->getScript();
    ScriptItem* item = root ? root->find(m_itemId) : nullptr;
    if (!item)
        return false;
    // Node and undo must be obtained before the removal: the node is found through this handler,
    // and the undo needs the item while it is still in its place.
    const TreeNode node = getTreeItem();
    std::shared_ptr<Undo> undo;
    if (withUndo)
        undo = std::make_shared<RestoreUndo>(item, Undo::Chained::No);
    // From here on this handler may be gone: only locals are touched.
    std::unique_ptr<ScriptItem> removed = takeFromScript(*this);
    document->updateViews(0, nullptr);
    if (!removed)
        return false;
    // The view update above may already have deleted the node, hence the test that it still
    // exists.
    if (node && ctrl.exists(node))
        ctrl.deleteNode(node);
    removed.reset();
    if (undo)
        document->addUndo(undo);
    return true;
}

std::unique_ptr<ScriptItem> ItemHandler::takeFromScript(ItemHandler& handler)
{
    // The document, id and factory are copied out of the handler before the call, since the
    // handler may be destroyed while takeItemFromScript runs.
    return takeItemFromScript(handler.m_factory->getDocument(), handler.m_itemId, handler.m_factory);
}

// Removes an item with its subtree and hands it to the caller, or gives null when the id is not in
// the script. With a null factory only the script changes and no handlers are dropped.
std::unique_ptr<ScriptItem> takeItemFromScript(ScriptDocument& document, long id, HandlerFactory* factory)
{
    ScriptItem* root = document.getScript();
    ScriptItem* item = root ? root->find(id) : nullptr;
    if (!item)
        return nullptr;
    // The engine must let go of the item first. This also covers an item being played somewhere
    // below the removed one, which findUp tells by meeting the id on its way up.
    if (ScriptEngine* engine = playDocumentOf(document).getScriptEngine()) {
        const Playable* playing = engine->getCurrentPlayingItem();
        if (playing && (playing == item || playing->findUp(id)))
            engine->resetPlayState();
    }
    std::unique_ptr<ScriptItem> removed = root->removeItem(id);
    // Destroys the handlers of the subtree when the last pointer goes.
    if (removed && factory)
        static_cast<void>(factory->removeSubtree(*removed));
    return removed;
}

bool ItemHandler::removeFromScript(TreeCtrl& /*ctrl*/) { return takeFromScript(*this) != nullptr; }

// By default a dropped item becomes a sibling of this one. dropItems and pasteItems compare the
// result with the item's parent to choose between inserting beside it and appending to the
// returned item.
ScriptItem* ItemHandler::getDropParent(ScriptItem* /*dropped*/) { return m_item->getParent(); }

void ItemHandler::onItemModified(long /*id*/) { updateLabel(); }

void ItemHandler::updateLabel() { }

// The item's name when it has one, else its id, such as "Item 42".
std::wstring ItemHandler::getGraphLegend()
{
    if (const Playable* playable = getPlayable(); playable && !playable->getItemName().empty())
        return playable->getItemName();
    return format(L"Item %d", m_itemId);
}

bool ItemHandler::acceptsChild(ScriptItem* /*child*/) { return true; }

bool ItemHandler::acceptsParent(ScriptItem* /*parent*/) { return true; }

void ItemHandler::onSelect(bool /*selected*/) { }
// The first binding for the key wins, and later ones for the same key are not tried even when
// onCommand gives false.
void ItemHandler::onChar(wchar_t character)
{
    for (const KeyCommand& binding : m_description.keys)
        if (binding.key == character) {
            static_cast<void>(onCommand(binding.command));
            return;
        }
}
void ItemHandler::afterDrop() { }

void ItemHandler::onInserted()
{
    // A tool reference is inserted without its properties being shown.
    if (m_item->getExternalSource().empty())
        static_cast<void>(showProperties(nullptr, WithUndo::No));
}

int ItemHandler::getPlayingImageIndex() { return m_description.playingImage; }

TreeNode ItemHandler::getChildParentTreeItem(ScriptItem* /*child*/, TreeNode node) { return node; }

// Makes nodes for all children at once, or only marks the node when deferChildren says they can
// wait. While showPendingChildren runs, m_showingPending switches both ways of waiting off, so the
// nodes are really made.
void ItemHandler::addChildren(ScriptItem* item, TreeCtrl& ctrl, TreeNode parent)
{
    if (!m_childrenShown || !item)
        return;
    // A node made before its handler may wait for its children already: they stay for later.
    if (!m_showingPending && parent && ctrl.hasChildrenPending(parent))
        return;
    if (deferChildren(*item, ctrl, parent)) {
        ctrl.setChildrenPending(parent, true);
        return;
    }
    // A copy: a handler may change the tree while its node is made.
    std::vector<ScriptItem*> children;
    for (const auto& child : item->getSubItems())
        children.push_back(child.get());
    for (ScriptItem* child : children)
        m_factory->createTreeItem(*child, ctrl, parent, TreeCtrl::last());
}

void ItemHandler::syncChildren(ScriptItem* item, TreeCtrl& ctrl, TreeNode node)
{
    if (!m_childrenShown || !item)
        return;
    if (!node)
        node = getTreeItem();
    if (node)
        reconcileChildren(*item, ctrl, node);
}

// Children wait only in a lazy tree, under a node that is not open yet and has something to show.
// An item without children gets no mark.
bool ItemHandler::deferChildren(const ScriptItem& item, const TreeCtrl& ctrl, TreeNode parent) const
{
    return !m_showingPending && parent && ctrl.isLazy() && !ctrl.isExpanded(parent) && !item.getSubItems().empty();
}

// Turns the pending mark of this handler's node into real child nodes. Gives false when there is
// no node or nothing is waiting, so calling it again does no harm.
bool ItemHandler::showPendingChildren(TreeCtrl& ctrl)
{
    const TreeNode node = getTreeItem();
    if (!node || !ctrl.hasChildrenPending(node))
        return false;
    ctrl.setChildrenPending(node, false);
    m_showingPending = true;
    // The flag has to be reset when making a node throws too; left set, it would stop this handler
    // from ever deferring children again.
    try {
        addChildren(m_item, ctrl, node);
    } catch (...) {
        m_showingPending = false;
        throw;
    }
    m_showingPending = false;
    return true;
}

// Works in two passes: existing child nodes are refreshed or deleted, then children without a node
// get one at their place. With nodes for 10 and 12 and children 10, 11, 12, only 11 is made, right
// after the node of 10.
void ItemHandler::reconcileChildren(ScriptItem& parentItem, TreeCtrl& ctrl, TreeNode node)
{
    // Children left for later stay so (their nodes do not exist to be refreshed); the mark
    // follows whether there are any.
    if (node && ctrl.hasChildrenPending(node)) {
        if (parentItem.getSubItems().empty())
            ctrl.setChildrenPending(node, false);
        return;
    }
    if (node && ctrl.getChildren(node).empty() && deferChildren(parentItem, ctrl, node)) {
        ctrl.setChildrenPending(node, true);
        return;
    }
    ScriptItem* item = &parentItem;
    std::vector<long> pending;
    for (const auto& child : item->getSubItems())
        pending.push_back(child->getId());
    // Sorted lists of ids keep a step of many thousand children from costing the square of their
    // number, without a hash node for each child.
    std::vector<long> shown;
    for (const TreeNode childNode : ctrl.getChildren(node)) {
        const long childId = m_factory->getItemIdForTreeItem(childNode);
        // A node that belongs to no item is left alone.
        if (childId == 0)
            continue;
        if (const ScriptItem* childItem = item->find(childId)) {
            // A node whose handler is not made yet shows the item as it is when it is drawn;
            // only whether it opens follows now.
            if (ItemHandler* handler = m_factory->findHandler(childId))
                handler->refreshAll(ctrl);
            else
                ctrl.setChildrenPending(
                    childNode, childItem->getExternalSource().empty() && !childItem->getSubItems().empty());
            shown.push_back(childId);
        } else {
            // Held until the node is deleted, because the node's item data may still point to the
            // handler.
            const std::shared_ptr<ItemHandler> gone = m_factory->removeTreeItem(ctrl, childNode);
            ctrl.deleteNode(childNode);
        }
    }
    std::sort(shown.begin(), shown.end());
    // By id, each child's first position.
    std::vector<std::pair<long, std::size_t>> positions;
    const auto& subItems = item->getSubItems();
    positions.reserve(subItems.size());
    for (std::size_t i = 0; i < subItems.size(); ++i)
        positions.emplace_back(subItems[i]->getId(), i);
    // Pairs sort by id and then by position, so children 40 and 7 become (7, 1), (40, 0).
    // Searching for (id, 0) therefore finds the lowest position of that id.
    std::sort(positions.begin(), positions.end());
    // A handler may change the children while its node is made: a stale position is looked up again.
    const auto childPosition = [&](long id) -> std::optional<std::size_t> {
        const auto found = std::lower_bound(positions.begin(), positions.end(), std::pair<long, std::size_t>(id, 0));
        // subItems refers to the live list, so comparing its size and the id at that position
        // shows whether the stored position still holds.
        if (found != positions.end() && found->first == id && found->second < subItems.size()
            && subItems[found->second]->getId() == id)
            return found->second;
        return item->findChild(id);
    };
    // Children are taken in script order, so the sibling before a new child normally has its node
    // by now and can serve as the place to insert after. For the first child, after stays null.
    for (const long childId : pending) {
        if (std::binary_search(shown.begin(), shown.end(), childId))
            continue;
        const auto position = childPosition(childId);
        if (!position) {
            logWarn(
                log, L"Internal bug: expected child %d found as new node is not present after update scan", childId);
            continue;
        }
        ScriptItem* child = item->getSubItems()[*position].get();
        TreeNode after = nullptr;
        if (*position > 0)
            after = m_factory->getTreeItemForId(item->getSubItems()[*position - 1]->getId());
        const TreeNode parent = getChildParentTreeItem(child, node);
        // Tested again because making an earlier child's node may already have made this one.
        if (!m_factory->getTreeItemForId(childId))
            m_factory->createTreeItem(*child, ctrl, parent, after);
    }
}

// A null node means this handler's own. The mark for a tool reference comes before any result, and
// failures or assertions come before warnings. With annotations switched off the overlay is set to
// none, which clears an earlier one; items that are not Summarizable are left as they are.
void ItemHandler::updateOverlay(TreeNode node)
{
    if (!node)
        node = getTreeItem();
    TreeCtrl* ctrl = m_factory->getTreeCtrl();
    if (!node || !ctrl) {
        logError(log, L"Unable to locate tree item for item %d", m_itemId);
        return;
    }
    if (!m_item->getExternalSource().empty()) {
        ctrl->setOverlay(node, OVERLAY_EXTERNAL);
        return;
    }
    const auto* summarizable = dynamic_cast<const Summarizable*>(m_item);
    if (!summarizable)
        return;
    int overlay = OVERLAY_NONE;
    if (getHost().getAnnotationsEnabled()) {
        const Summary& summary = summarizable->getSummary();
        if (summary.getFailed() + summary.getAssertions() > 0)
            overlay = OVERLAY_FAILED;
        else if (summary.getWarnings() > 0)
            overlay = OVERLAY_WARNINGS;
    }
    ctrl->setOverlay(node, overlay);
}

TreeNode ItemHandler::insertTreeItem(
    TreeCtrl& ctrl, const std::wstring& text, int image, TreeNode parent, TreeNode after)
{
    // A node made before this handler (HandlerFactory::createTreeItem) is filled in instead.
    TreeNode node = &ctrl == m_factory->getTreeCtrl() ? m_factory->takeNodeMadeBefore(this) : nullptr;
    if (node) {
        ctrl.setText(node, text);
        ctrl.setImage(node, image);
    } else {
        node = ctrl.insertNode(parent, after, text, image);
    }
    // Mapping and item data are set for both kinds of node. getTreeItem depends on the mapping, so
    // refresh and the adding of children find the node only after this.
    m_factory->addMapping(this, node);
    ctrl.setItemData(node, this);
    return node;
}

void ItemHandler::setImage(TreeCtrl& ctrl, TreeNode node, int image)
{
    const int current = ctrl.getImage(node);
    if (current == image)
        return;
    logDebug(log, L"Changing icon on item %d (tree item = 0x%x) from %d to %d", m_itemId,
        static_cast<const void*>(node), current, image);
    ctrl.setImage(node, image);
}

// Does nothing without a window, without a node or while the program is quitting. Waiting children
// are made before the node is opened, so that it has them to show.
void ItemHandler::expandTreeItem()
{
    TreeCtrl* ctrl = m_factory->getTreeCtrl();
    const TreeNode node = getTreeItem();
    if (!ctrl || !ctrl->hasWindow() || !node || getHost().isQuitting())
        return;
    static_cast<void>(showPendingChildren(*ctrl));
    ctrl->expand(node);
}

TreeNode ItemHandler::getTreeItem() const { return m_factory->getTreeItem(this); }

// The search begins at the parent, so a step passed in is never its own result; the nearest step
// above it is returned, or null.
Step* findEnclosingStep(const ScriptItem& item)
{
    for (ScriptItem* parent = item.getParent(); parent; parent = parent->getParent())
        if (auto* step = dynamic_cast<Step*>(parent))
            return step;
    return nullptr;
}

} // namespace ostrel
