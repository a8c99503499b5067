/*
 * Gives the script's root item its part in the tree although it has no node: its children are
 * added and reconciled directly at the top level, and a null node gets no image.
 */
#include "app/tree/ScriptHandler.h"

#include "app/tree/HandlerRegistry.h"
#include "core/engine/Script.h"
#include "core/model/ScriptItem.h"

namespace ostrel {

OSTREL_REGISTER_HANDLER(Script, ScriptHandler)

ScriptHandler::ScriptHandler(HandlerFactory& factory, ScriptItem& script)
    : ItemHandler(factory, script, DESCRIPTION)
{
}

void ScriptHandler::createTreeItem(TreeCtrl& ctrl, TreeNode parent, TreeNode /*after*/)
{
    addChildren(&getItem(), ctrl, parent);
}

void ScriptHandler::refreshAll(TreeCtrl& ctrl)
{
    // The root's node is the tree's invisible root: reconcile the top level directly.
    if (getChildrenShown())
        reconcileChildren(getItem(), ctrl, nullptr);
}

void ScriptHandler::updateImage(TreeCtrl& ctrl, TreeNode node)
{
    if (node)
        setImage(ctrl, node, 0);
}

// Compares the exact runtime class name, so a class derived from one of these three is refused
// unless listed too.
bool ScriptHandler::acceptsChild(ScriptItem* child)
{
    if (!child)
        return false;
    const std::string& name = child->getRuntimeClass().name;
    return name == "Step" || name == "TestItem" || name == "SuiteItem";
}

} // namespace ostrel
