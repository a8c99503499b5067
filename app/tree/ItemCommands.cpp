// The behaviour every handler shares for the item itself: its commands, its popup menu, its
// clipboard data and where dropped or pasted items go.
#include "app/tree/ItemHandler.h"

#include "app/tree/DisablerToggler.h"
#include "app/tree/HandlerFactory.h"
#include "app/tree/RestoreUndo.h"
#include "base/Logging.h"
#include "base/Text.h"
#include "core/engine/EngineStates.h"
#include "core/engine/Playable.h"
#include "core/engine/ScriptEngine.h"
#include "core/engine/Step.h"
#include "core/engine/TestItem.h"
#include "core/model/ScriptDocument.h"
#include "core/model/ScriptItem.h"
#include "core/engine/PlayDocument.h"

#include <algorithm>

namespace ostrel {

using namespace itemcommands;

namespace {
// The names of a new test and of its first step.
constexpr std::wstring_view NEW_TEST_TITLE = L"New Test";
constexpr std::wstring_view FIRST_STEP_NAME = L"Step %d";
} // namespace

// Only notes the item's id in responsesRemoved; the item itself is left as it is.
void DefaultHandlerHost::removeResponses(ScriptItem& item) { responsesRemoved.push_back(item.getId()); }

std::wstring DefaultHandlerHost::findSourceFile(Playable& /*item*/, const std::wstring& url)
{
    const auto found = sourceFiles.find(url);
    return found == sourceFiles.end() ? std::wstring() : found->second;
}

// With FindSource::Yes the location is a URL to be looked up in sourceFiles, otherwise it is taken
// as the path itself. A URL without a known file gives an empty path, and the item is then not
// marked as monitored at all. Repeated calls for one item add to its list of files.
void DefaultHandlerHost::monitorSource(Playable& item, const std::wstring& location, FindSource find)
{
    const std::wstring path = find == FindSource::Yes ? findSourceFile(item, location) : location;
    if (path.empty())
        return;
    monitored.insert(item.getId());
    monitoredFiles[item.getId()].push_back(path);
}

void DefaultHandlerHost::stopMonitoringSource(long itemId)
{
    monitored.erase(itemId);
    monitoredFiles.erase(itemId);
}

// Returns true when the command was dealt with here. False means that the command is unknown, or
// that it needs a playable item or an engine and there is none; the script is then unchanged.
bool ItemHandler::handleCommand(unsigned command)
{
    PlayDocument& document = getPlayDocument();
    ScriptEngine* engine = document.getScriptEngine();
    ScriptItem& item = getItem();
    switch (command) {
    case SAVE_AS_TOOL:
        saveAsTool();
        return true;
    case EXPAND:
        // Must be set before the views are told: addChildren and syncChildren return at once while
        // it is false, so the children of a collapsed tool reference would stay out of the tree.
        m_childrenShown = true;
        document.updateViews(HINT_CHILDREN_SHOWN, &item);
        return true;
    case TOGGLE_DISABLED: {
        Playable* playable = getPlayable();
        if (!playable)
            return false;
        playable->setDisabled(!playable->getDisabled());
        getHost().setDocumentModified();
        // The undo entry is given the item's id and not a pointer to the item.
        document.addUndo(std::make_shared<DisablerToggler>(m_itemId));
        playable->setModified(m_itemId);
        document.updateViews(HINT_ITEM_CHANGED, &item);
        return true;
    }
    case CLEAR_RESPONSES:
        getHost().removeResponses(item);
        return true;
    case SET_PLAY_POSITION:
        if (!engine)
            return false;
        engine->setPlayPosition(item);
        document.updateViews(HINT_REFRESH, nullptr);
        return true;
    case TOGGLE_BREAK_POINT:
        if (!engine)
            return false;
        if (engine->isBreakPointSet(m_itemId))
            engine->clearBreakPoint(m_itemId);
        else
            engine->setBreakPoint(m_itemId);
        document.updateViews(HINT_REFRESH, nullptr);
        return true;
    case RECORD_HERE:
        if (!engine)
            return false;
        if (!engine->isRecording())
            engine->getCurrentState().record();
        // The search starts at the item's parent. When no step encloses the item, the document
        // keeps its current step.
        if (Step* step = findEnclosingStep(item))
            document.setCurrentStep(step);
        document.updateViews(HINT_REFRESH, nullptr);
        return true;
    case EDIT_DOCUMENTATION:
        logInfo(log, L"Control-D selected, editing documentation for selected item");
        static_cast<void>(editDocumentation(WithUndo::Yes));
        return true;
    case SET_PLAY_POSITION_KEY:
        logInfo(log, L"Setting selected tree item %d as current play position", m_itemId);
        // Unlike SET_PLAY_POSITION, the key counts as handled even when nothing can be played: the
        // user hears a beep and the result is still true.
        if (!getPlayable() || !engine) {
            getHost().beep();
            return true;
        }
        engine->setPlayPosition(item);
        if (!engine->isRecording()) {
            document.updateViews(HINT_PLAY_POSITION, &item);
        } else {
            // The play position moved under the recording: recording ends where the user points.
            engine->getCurrentState().stop();
            document.updateViews(HINT_REFRESH, nullptr);
        }
        return true;
    default:
        return false;
    }
}

void ItemHandler::stopRecording()
{
    if (ScriptEngine* engine = getScriptEngine(); engine && engine->isRecording())
        engine->getCurrentState().stop();
}

// Scope, mode and position are all set before play() is called on the engine's current state, so
// that playing starts with them. Without an engine nothing happens, and the host's play scope is
// not changed either.
void ItemHandler::playFromHere(long scope)
{
    PlayDocument& document = getPlayDocument();
    ScriptEngine* engine = document.getScriptEngine();
    if (!engine)
        return;
    getHost().setPlayScope(scope);
    engine->setPlayMode(ScriptEngine::PLAY_STEP);
    engine->setPlayPosition(getItem());
    engine->getCurrentState().play();
    document.updateViews(HINT_REFRESH, nullptr);
}

void ItemHandler::addNewTest(ScriptItem& container)
{
    PlayDocument& document = getPlayDocument();
    // The snapshot shows the script before the test; it is kept only when the test is added.
    auto undo = std::make_shared<RestoreUndo>(container.getParent(), Undo::Chained::No);
    auto test = std::make_unique<TestItem>(&document, std::wstring(NEW_TEST_TITLE));
    // The test is still owned by this function while its properties are shown. When showProperties
    // gives false, the test and the unused snapshot are simply dropped and the script has not been
    // touched.
    if (!showProperties(test.get(), WithUndo::No))
        return;
    // The name becomes "Step 1". The plain pointer stays good after the test is moved into the
    // container, because moving the unique_ptr does not move the test or its step; it is needed
    // below for the current step and the view hint.
    auto* step = static_cast<Step*>(test->addItem(std::make_unique<Step>(&document, format(FIRST_STEP_NAME, 1))));
    container.addItem(std::move(test));
    document.addUndo(undo);
    getHost().setDocumentModified();
    document.setCurrentStep(step);
    document.updateViews(HINT_ITEM_ADDED, step);
}

// Builds the menu from the handler's own resource, then appends the shared commands: save as tool,
// the commands for playable items, delete and properties. Gives nullopt when the resource menu
// can't be loaded, which differs from a menu that was loaded but is empty.
std::optional<MenuEntries> ItemHandler::createPopupMenu(const std::vector<long>& /*multiSelection*/)
{
    // A collapsed tool reference offers play and expand only, exactly as its menu says.
    if (!getItem().getExternalSource().empty() && !m_childrenShown)
        return loadItemMenu(itemmenus::TOOL_REFERENCE);
    std::optional<MenuEntries> menu = loadItemMenu(getMenuId());
    if (!menu)
        return std::nullopt;
    // A resource menu holding nothing but a separator counts as empty; otherwise the popup would
    // open with a separator on top.
    if (menu->size() == 1 && menu->front().kind == MenuEntry::Kind::Separator)
        menu->clear();
    menu->push_back(MenuEntry::command(SAVE_AS_TOOL, std::wstring(menutexts::SAVE_AS_TOOL)));
    menu->push_back(MenuEntry::separator());
    if (const Playable* playable = getPlayable()) {
        menu->push_back(MenuEntry::command(CLEAR_RESPONSES, std::wstring(menutexts::CLEAR_RESPONSES)));
        menu->push_back(MenuEntry::command(TOGGLE_BREAK_POINT, std::wstring(menutexts::TOGGLE_BREAK_POINT)));
        menu->push_back(MenuEntry::command(
            TOGGLE_DISABLED, std::wstring(playable->getDisabled() ? menutexts::ENABLE : menutexts::DISABLE)));
        menu->push_back(MenuEntry::separator());
        // SET_PLAY_POSITION becomes the second entry wherever PLAY stands: a menu of PLAY and X
        // turns into PLAY, SET_PLAY_POSITION, X. It is offered only where PLAY is.
        if (containsCommand(*menu, PLAY))
            menu->insert(menu->begin() + std::min<std::ptrdiff_t>(1, static_cast<std::ptrdiff_t>(menu->size())),
                MenuEntry::command(SET_PLAY_POSITION, std::wstring(menutexts::SET_PLAY_POSITION)));
    }
    menu->push_back(MenuEntry::command(DELETE_ITEM, std::wstring(menutexts::DELETE_ITEM)));
    menu->push_back(MenuEntry::separator());
    menu->push_back(MenuEntry::command(PROPERTIES, std::wstring(menutexts::PROPERTIES)));
    return menu;
}

// The node's own item is written even when it is not in the selection. Selected items under
// another parent are left out, since only siblings are looked at. With siblings 5, 6 and 7, node 6
// and a selection of 7 and 5, the data holds 5, 6, 7.
std::optional<ScriptItemData> ItemHandler::createDataSource(const std::vector<long>& multiSelection)
{
    ScriptItem* root = getDocument()->getScript();
    ScriptItem* item = root ? root->find(m_itemId) : nullptr;
    if (!item)
        return std::nullopt;
    // The selection is written in sibling order, whatever order it was picked in: a paste gives
    // back the items as they stood.
    std::vector<ScriptItem*> items;
    if (const ScriptItem* parent = item->getParent()) {
        for (const auto& sibling : parent->getSubItems())
            if (sibling.get() == item || std::ranges::find(multiSelection, sibling->getId()) != multiSelection.end())
                items.push_back(sibling.get());
    } else {
        items.push_back(item);
    }
    return ScriptItemData { writeScriptItems(items), getDisplayText() };
}

// Places the items beside, before or inside the node's item and returns those placed, in order.
// The target is looked up by id in the script first, so a handler whose item has left the script
// places nothing.
std::vector<ScriptItem*> ItemHandler::dropItems(TreeCtrl& /*ctrl*/, ItemList items, DropPosition position)
{
    ScriptItem* root = getDocument()->getScript();
    ScriptItem* target = root ? root->find(m_itemId) : nullptr;
    if (!target || items.empty())
        return {};
    ScriptItem* parent = target->getParent();
    // Items the node's parent may not hold beside it (the script's top level takes only steps,
    // tests and suites) go into the node when it takes them.
    if (const std::unique_ptr<ItemHandler> last = getFactory().createHandler(*items.back())) {
        const std::unique_ptr<ItemHandler> parentHandler = parent ? getFactory().createHandler(*parent) : nullptr;
        const bool besideRefused
            = !last->acceptsParent(parent) || !parentHandler || !parentHandler->acceptsChild(items.back().get());
        if (besideRefused && last->acceptsParent(target))
            return dropInto(std::move(items), position);
    }
    std::vector<ScriptItem*> placed;
    if (position == DropPosition::Before) {
        if (!parent)
            return {};
        // The anchor stays the target: A and B dropped before T give A, B, T.
        for (auto& item : items)
            placed.push_back(parent->insertBefore(std::move(item), target));
        return placed;
    }
    // After the node: beside it when its parent takes them, else into the handler's drop parent
    // (a container's own item), appended in list order either way.
    std::vector<ScriptItem*> beside;
    // Here the anchor moves on to the item just placed, so A and B dropped after T give T, A, B.
    // Inserting each one after T itself would turn them round.
    ScriptItem* anchor = target;
    for (auto& item : items) {
        // Asked for each item, so one drop may put some items beside the node and others into it.
        // The first item without a drop parent ends the loop, and the result holds only what was
        // placed until then.
        ScriptItem* dropParent = getDropParent(item.get());
        if (!dropParent)
            break;
        if (dropParent == parent) {
            anchor = parent->insertAfter(std::move(item), anchor);
            placed.push_back(anchor);
        } else {
            placed.push_back(dropParent->addItem(std::move(item)));
        }
    }
    return placed;
}

std::vector<ScriptItem*> ItemHandler::dropInto(ItemList items, DropPosition position)
{
    ScriptItem* root = getDocument()->getScript();
    ScriptItem* target = root ? root->find(m_itemId) : nullptr;
    std::vector<ScriptItem*> placed;
    if (!target)
        return placed;
    if (position == DropPosition::Before) {
        if (ScriptItem* parent = target->getParent())
            for (auto& item : items)
                placed.push_back(parent->insertBefore(std::move(item), target));
        return placed;
    }
    ScriptItem* anchor = nullptr;
    // Each item goes after the one placed before it, which keeps the list's order inside the
    // target.
    for (auto& item : items) {
        anchor = target->insertAfter(std::move(item), anchor);
        placed.push_back(anchor);
    }
    return placed;
}

std::vector<ScriptItem*> ItemHandler::appendItems(ItemList items)
{
    ScriptItem* root = getDocument()->getScript();
    ScriptItem* target = root ? root->find(m_itemId) : nullptr;
    std::vector<ScriptItem*> placed;
    if (!target)
        return placed;
    for (auto& item : items)
        placed.push_back(target->addItem(std::move(item)));
    getDocument()->updateViews(HINT_REFRESH, nullptr);
    // Comes after the view update, so the views have been told of the new children when the node
    // is opened.
    expandTreeItem();
    return placed;
}

// Moves the children of the dropped items, not the items themselves, to the end of this node's
// item. Returns the first moved child of each dropped item: X with a and b, Y with c and an empty
// Z add a, b, c and return a and c.
std::vector<ScriptItem*> ItemHandler::absorbChildren(ItemList items)
{
    ScriptItem* root = getDocument()->getScript();
    ScriptItem* target = root ? root->find(m_itemId) : nullptr;
    std::vector<ScriptItem*> firsts;
    if (!target)
        return firsts;
    for (auto& dropped : items) {
        bool first = true;
        while (!dropped->getSubItems().empty()) {
            // The front child is taken again and again because each removal shortens the list. A
            // removal that gives null must end the loop, since the list would otherwise never
            // become empty.
            std::unique_ptr<ScriptItem> child = dropped->removeItem(dropped->getSubItems().front()->getId());
            if (!child)
                break;
            ScriptItem* moved = target->addItem(std::move(child));
            if (first)
                firsts.push_back(moved);
            first = false;
        }
    }
    // The emptied dropped items die with the list.
    return firsts;
}

// Asks for the drop parent once, with the first item, and uses it for the whole list, where
// dropItems asks for each item. An empty list asks with null. The views are updated once at the
// end, not for each item.
std::vector<ScriptItem*> ItemHandler::pasteItems(ItemList items)
{
    ScriptDocument& document = *getDocument();
    ScriptItem* root = document.getScript();
    ScriptItem* target = root ? root->find(m_itemId) : nullptr;
    std::vector<ScriptItem*> placed;
    if (!target)
        return placed;
    ScriptItem* parent = getDropParent(items.empty() ? nullptr : items.front().get());
    if (!parent)
        return placed;
    if (parent == target->getParent()) {
        // The same moving anchor as in dropItems: pasted items follow the node in list order.
        ScriptItem* anchor = target;
        for (auto& item : items) {
            anchor = parent->insertAfter(std::move(item), anchor);
            placed.push_back(anchor);
        }
    } else {
        for (auto& item : items)
            placed.push_back(parent->addItem(std::move(item)));
    }
    document.updateViews(HINT_REFRESH, nullptr);
    return placed;
}

} // namespace ostrel
