/*
 * Files the items carried by a thread result into the receiving document's script tree. Each entry
 * names its target by id; the item is taken out of the entry, found a place under that target and
 * handed over to it. findResultTarget picks such a target for an item by walking up its parents.
 */
#include "app/loadtest/ResultRouting.h"

#include "core/browser/Response.h"
#include "core/engine/Playable.h"
#include "core/engine/ResponsesItem.h"
#include "app/loadtest/ThreadResult.h"
#include "app/loadtest/ThreadResultItem.h"
#include "base/Logging.h"
#include "core/model/ScriptDocument.h"
#include "core/model/ScriptItem.h"

namespace ostrel {

log4cpp::Category& resultRoutingLog = logCategory("ResultRouting");

namespace {

constexpr std::wstring_view THREAD_ITEM_TYPE = L"ThreadItem";

} // namespace

const ScriptItem* findResultTarget(const ScriptItem& item)
{
    // The walk starts at the parent, so a Playable is never its own target; with no Playable
    // above, the direct parent serves, which is null for a root.
    for (const ScriptItem* above = item.getParent(); above; above = above->getParent())
        if (dynamic_cast<const Playable*>(above))
            return above;
    return item.getParent();
}

ScriptItem& findAttachPoint(const ScriptItem& item, ScriptItem& target)
{
    // A response belongs in the responses of the item that played it.
    if (dynamic_cast<const Response*>(&item))
        if (auto* playable = dynamic_cast<Playable*>(&target))
            if (ResponsesItem* responses = playable->getResponses())
                return *responses;
    return target;
}

ScriptItem* routeResult(ScriptDocument* document, ThreadResult& result)
{
    if (!document || result.getItemId() == 0)
        return nullptr;
    ScriptItem* root = document->getScript();
    if (!root)
        return nullptr;
    // A missing source does not stop the routing: entries are still filed by their own target ids,
    // and the caller gets null.
    ScriptItem* source = root->find(result.getItemId());
    for (const auto& entry : result.getEntries()) {
        std::unique_ptr<ScriptItem> item = entry->takeItem();
        if (!item)
            continue;
        ScriptItem* target = root->find(entry->getTargetId());
        if (!target) {
            logDebug(resultRoutingLog, L"Dropping received item: target %d not found", entry->getTargetId());
            continue; // the item dies here
        }
        // Items read without a document still carry id -1: give the subtree ids of this document.
        if (!item->getDocument())
            item->setDocument(document);
        // C++17 evaluates the attach point before the argument, so *item is still valid there.
        findAttachPoint(*item, *target).addItem(std::move(item));
    }
    return source;
}

void routeForeignResult(ScriptDocument* document, ThreadResult& result)
{
    ScriptItem* source = routeResult(document, result);
    if (!source) {
        logWarn(resultRoutingLog, L"Source item not found for thread result for item %d", result.getItemId());
        return;
    }
    // Only the nearest ThreadItem above the source is touched.
    for (ScriptItem* item = source->getParent(); item; item = item->getParent()) {
        if (item->getProperty(L"itemType") == THREAD_ITEM_TYPE) {
            item->setModified(0);
            return;
        }
    }
}

} // namespace ostrel
