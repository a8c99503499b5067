#pragma once
// Running an entry of an item's tree popup menu as a tester does: the node selected, the menu
// made for it, the entry triggered.

#include "app/tree/HandlerFactory.h"
#include "app/shell/OstrelDoc.h"
#include "core/model/ScriptItem.h"
#include "ui/shell/MainFrame.h"
#include "ui/tree/ScriptTreeModel.h"
#include "ui/tree/ScriptTreeView.h"

#include <QAction>
#include <QMenu>

#include <memory>

namespace ostrel::test {

// Triggers the enabled entry `command` of the item's tree popup menu; false when the menu has no
// such entry or it is greyed.
inline bool choosePopupEntry(CMainFrame& frame, const ScriptItem& item, unsigned command)
{
    CScriptTreeView& tree = frame.scriptTree();
    tree.onViewHint(15, nullptr);
    const TreeNode node = frame.document().getHandlerFactory()->revealTreeItem(item.getId());
    if (!node)
        return false;
    tree.treeModel().select(node);
    const std::unique_ptr<QMenu> menu = tree.createPopupMenu(node);
    for (QAction* action : menu->actions())
        if (!action->isSeparator() && action->data().toUInt() == command && action->isEnabled()) {
            action->trigger();
            return true;
        }
    return false;
}

} // namespace ostrel::test
