/*
 * Shows a custom tool as one closed node, opens it on command and writes its content back to the
 * toolbox. A single flag, false at construction and set only by expand(), drives the display of
 * children, the Expand entry of the menu and isCollapsed(). Nothing here clears it, so an expanded
 * node stays expanded as long as its handler lives.
 */
#include "app/tree/CustomHandler.h"

#include "app/tree/HandlerFactory.h"
#include "app/tree/HandlerRegistry.h"
#include "app/tree/SaveToolHost.h"
#include "core/engine/Custom.h"
#include "core/engine/CustomToolbox.h"
#include "core/engine/PlayDocument.h"
#include "core/engine/ScriptEngine.h"
#include "core/model/ScriptDocument.h"

namespace ostrel {

OSTREL_REGISTER_HANDLER(Custom, CustomHandler)

namespace {
constexpr long HINT_ITEM_AND_CHILDREN = 32;
}

CustomHandler::CustomHandler(HandlerFactory& factory, Custom& custom)
    : ItemHandler(factory, custom, DESCRIPTION)
    , m_custom(custom)
{
    updateLabel();
}

int CustomHandler::getImageIndex()
{
    const ScriptEngine* engine = getScriptEngine();
    // Without an engine, or while it records, the plain image is chosen before the playing item is
    // asked for.
    if (!engine || engine->isRecording())
        return IMAGE;
    const Playable* playing = engine->getCurrentPlayingItem();
    return playing && (playing == &m_custom || playing->findUp(m_custom.getId())) ? IMAGE_PLAYING : IMAGE;
}

void CustomHandler::createTreeItem(TreeCtrl& ctrl, TreeNode parent, TreeNode after)
{
    // The content stays hidden until the tester expands the node.
    setChildrenShown(m_expanded);
    ItemHandler::createTreeItem(ctrl, parent, after);
}

void CustomHandler::updateLabel() { m_label = m_custom.getName(); }

std::optional<MenuEntries> CustomHandler::createPopupMenu(const std::vector<long>& multiSelection)
{
    std::optional<MenuEntries> menu = ItemHandler::createPopupMenu(multiSelection);
    // The base class may give no menu, and that empty result is passed on as it is.
    if (menu)
        for (MenuEntry& entry : *menu)
            if (entry.kind == MenuEntry::Kind::Command && entry.id == COMMAND_EXPAND)
                entry.enabled = !m_expanded;
    return menu;
}

bool CustomHandler::onCommand(unsigned command)
{
    switch (command) {
    case COMMAND_EXPAND:
        expand();
        return true;
    case COMMAND_UPDATE_TOOLBOX:
        updateToolbox();
        return true;
    default:
        return ItemHandler::onCommand(command);
    }
}

void CustomHandler::expand()
{
    if (m_expanded)
        return;
    // createTreeItem() reads the flag when the node is made again, so it is set before the views
    // are updated.
    m_expanded = true;
    setChildrenShown(true);
    // The node and its children are made again: its content appears below it.
    getDocument()->updateViews(HINT_ITEM_AND_CHILDREN, &m_custom);
}

void CustomHandler::updateToolbox()
{
    SaveToolHost* host = getHost().getSaveToolHost();
    if (!host || !host->confirm(std::wstring(OVERWRITE_QUESTION)))
        return;
    CustomToolbox* toolbox = getDocument()->find<CustomToolbox>();
    if (!toolbox)
        return;
    for (const ToolboxKind kind : { ToolboxKind::Tool, ToolboxKind::Check }) {
        // The tool list is searched before the check list and the first match ends the search; a
        // name found in neither adds nothing.
        if (toolbox->findToolInList(kind, m_custom.getToolboxName())) {
            // Stamped anew as it goes in: every other Custom item of that tool follows it.
            toolbox->addTool(kind, Custom::detachedCopy(m_custom));
            return;
        }
    }
}

bool CustomHandler::isCollapsed(HandlerFactory& factory, const ScriptItem& item)
{
    // An item with no handler, or with one of another class, gives null here and so counts as not
    // collapsed.
    const auto* handler = dynamic_cast<const CustomHandler*>(factory.getHandler(item.getId()));
    return handler && !handler->isExpanded();
}

} // namespace ostrel
