#pragma once
// The behaviour of the script's root item, which has no node of its own: its top-level items are
// the roots of the tree. The tree makes a temporary one whenever it needs the root's behaviour
// (refresh, rebuild, drops at the top level).

#include "app/tree/ItemHandler.h"

namespace ostrel {

class ScriptHandler : public ItemHandler {
public:
    static constexpr Description DESCRIPTION { .menuId = itemmenus::STEP };

    ScriptHandler(HandlerFactory& factory, ScriptItem& script);

    // Nodes of the top-level items directly under `parent` (the tree's root).
    void createTreeItem(TreeCtrl& ctrl, TreeNode parent, TreeNode after) override;
    // Reconciles the top-level nodes with the script's children.
    void refreshAll(TreeCtrl& ctrl) override;
    void updateImage(TreeCtrl& ctrl, TreeNode node) override;
    // Only steps, tests and suites may stand at the top level.
    [[nodiscard]] bool acceptsChild(ScriptItem* child) override;
};

} // namespace ostrel
