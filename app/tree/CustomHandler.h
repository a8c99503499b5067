#pragma once
// The node of a custom tool in the script: its name, shown as one unit with its content hidden
// until the tester expands it; "Update Toolbox" writes the node's content back as the tool.

#include "app/tree/ItemHandler.h"
#include "app/tree/ItemMenus.h"

#include <string_view>

namespace ostrel {

class Custom;

class CustomHandler : public ItemHandler {
public:
    static constexpr int IMAGE = 30;
    static constexpr int IMAGE_PLAYING = 31;
    static constexpr unsigned COMMAND_EXPAND = 32851;
    static constexpr unsigned COMMAND_UPDATE_TOOLBOX = 32853;
    static constexpr std::wstring_view OVERWRITE_QUESTION
        = L"This will overwrite the item in your Toolbox.  Are you sure you want to continue?";
    static constexpr Description DESCRIPTION { .menuId = itemmenus::CUSTOM,
        .pageId = 402,
        .image = IMAGE,
        .playingImage = IMAGE_PLAYING,
        .play = PlayCommand::PlayFromHere };

    CustomHandler(HandlerFactory& factory, Custom& custom);

    [[nodiscard]] int getImageIndex() override;
    void createTreeItem(TreeCtrl& ctrl, TreeNode parent, TreeNode after) override;
    void updateLabel() override;
    bool onCommand(unsigned command) override;
    [[nodiscard]] std::optional<MenuEntries> createPopupMenu(const std::vector<long>& multiSelection) override;

    [[nodiscard]] bool isExpanded() const { return m_expanded; }
    // Whether the item's node is a custom tool's that has not been expanded.
    [[nodiscard]] static bool isCollapsed(HandlerFactory& factory, const ScriptItem& item);

private:
    void expand();
    void updateToolbox();

    Custom& m_custom;
    bool m_expanded = false;
};

} // namespace ostrel
