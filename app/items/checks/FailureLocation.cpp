/*
 * Finds the item that was playing when a failure was recorded, and either lists the path to it or
 * selects its node in the script tree. Both functions start from findPlayedItem, which looks the
 * recorded position up in the current script, so an item deleted since then gives an empty path or
 * a message to the user.
 */
#include "app/items/checks/FailureLocation.h"

#include "app/items/checks/AssertionFailure.h"
#include "app/tree/HandlerFactory.h"
#include "app/tree/HandlerFactoryOwner.h"
#include "base/Logging.h"
#include "core/engine/PlayContext.h"
#include "core/model/MessagePresenter.h"
#include "core/model/MiscUtils.h"
#include "core/model/ScriptDocument.h"

#include <algorithm>

namespace ostrel {

namespace {

log4cpp::Category& failureLocationLog = logCategory("FailureLocation");

// The item of the record's play position, or null.
ScriptItem* findPlayedItem(const AssertionFailure& failure)
{
    ScriptDocument* document = failure.getDocument();
    ScriptItem* root = document ? document->getScript() : nullptr;
    const PlayContext* context = failure.getPlayContext().get();
    // A play position of 0 means that no item was recorded.
    if (!root || !context || context->getPlayPosition() == 0)
        return nullptr;
    return root->find(context->getPlayPosition());
}

} // namespace

namespace failurelocation {

std::vector<FailureLocation> getLocation(const AssertionFailure& failure)
{
    ScriptItem* item = findPlayedItem(failure);
    if (!item)
        return {};
    std::vector<ScriptItem*> path;
    // Stops at the item without a parent, so the script itself stays out. For script > A > B > C
    // this collects C, B, A, which the reversal turns into A, B, C.
    for (ScriptItem* step = item; step && step->getParent(); step = step->getParent())
        path.push_back(step);
    std::reverse(path.begin(), path.end());
    // Handlers of their own, made and dropped here: the script tree's are not touched.
    DefaultHandlerHost host;
    HandlerFactory factory(*failure.getDocument(), nullptr, host);
    std::vector<FailureLocation> location;
    for (ScriptItem* entry : path) {
        const std::unique_ptr<ItemHandler> handler = factory.createHandler(*entry);
        // An item without a handler is left out, and the rest of the path is still listed.
        if (!handler)
            continue;
        handler->updateLabel();
        FailureLocation node { handler->getLabel(), handler->getImageIndex() };
        logDebug(failureLocationLog, L"Creating location tree item with label %s image %d", node.label, node.image);
        location.push_back(std::move(node));
    }
    return location;
}

bool showInScriptTree(const AssertionFailure& failure)
{
    const ScriptItem* item = findPlayedItem(failure);
    // Each step needs the one before it, and a null anywhere along the chain ends in the same
    // message below.
    HandlerFactory* factory = item ? findHandlerFactory(*failure.getDocument()) : nullptr;
    TreeCtrl* tree = factory ? factory->getTreeCtrl() : nullptr;
    const TreeNode node = tree ? factory->revealTreeItem(item->getId()) : nullptr;
    if (!node) {
        MiscUtils::showMessage(std::wstring(NO_CONTEXT_TEXT), MessageStyle::OK);
        return false;
    }
    // Selecting scrolls the node into view; the tree has no separate call for that.
    tree->select(node);
    return true;
}

} // namespace failurelocation

} // namespace ostrel
