/*
 * Lets assertions be dropped onto a check by moving their checks next to it. dropItems asks
 * assertionHolder for the check's parent and hands it to mergeChecks, or falls back to the base
 * class when there is none. The two list predicates look only at the items and treat an empty list
 * as no match.
 */
#include "app/tree/CheckItemHandler.h"

#include "app/tree/ItemByClass.h"
#include "core/engine/CheckItem.h"
#include "core/model/ScriptDocument.h"

#include <algorithm>

namespace ostrel {

namespace {
constexpr std::string_view ASSERTION_CLASS = "Assertion";
} // namespace

CheckItemHandler::CheckItemHandler(HandlerFactory& factory, CheckItem& check, const Description& description)
    : ItemHandler(factory, check, description)
{
}

CheckItemHandler::~CheckItemHandler() = default;

bool CheckItemHandler::allAssertions(const ItemList& items)
{
    // all_of is true for an empty list, so emptiness is tested first.
    return !items.empty()
        && std::ranges::all_of(items, [](const auto& item) { return isItemOfClass(*item, ASSERTION_CLASS); });
}

bool CheckItemHandler::allChecks(const ItemList& items)
{
    return !items.empty() && std::ranges::all_of(items, [](const auto& item) {
        return dynamic_cast<const CheckItem*>(item.get()) != nullptr;
    });
}

// Takes the list by value, so the emptied assertions are destroyed on return. An item without
// checks adds nothing to the result.
std::vector<ScriptItem*> CheckItemHandler::mergeChecks(ScriptItem& holder, ItemList items)
{
    std::vector<ScriptItem*> firsts;
    for (auto& dropped : items) {
        bool first = true;
        for (CheckItem* check : CheckItem::checksBelow(*dropped)) {
            // A check inside a check moved already went with it.
            std::unique_ptr<ScriptItem> moved = dropped->removeItem(check->getId());
            if (!moved)
                continue;
            ScriptItem* placed = holder.addItem(std::move(moved));
            // The flag clears only after a check has really moved, so each item gives at most one
            // entry.
            if (first)
                firsts.push_back(placed);
            first = false;
        }
    }
    return firsts;
}

// A missing script, an unknown id and a check without a parent all give null.
ScriptItem* CheckItemHandler::assertionHolder(ScriptDocument& document, long checkId, const ItemList& items)
{
    ScriptItem* root = document.getScript();
    ScriptItem* check = root ? root->find(checkId) : nullptr;
    ScriptItem* holder = check ? check->getParent() : nullptr;
    return holder && allAssertions(items) ? holder : nullptr;
}

std::vector<ScriptItem*> CheckItemHandler::dropItems(TreeCtrl& ctrl, ItemList items, DropPosition position)
{
    if (ScriptItem* holder = assertionHolder(*getDocument(), getItemId(), items))
        return mergeChecks(*holder, std::move(items));
    return ItemHandler::dropItems(ctrl, std::move(items), position);
}

} // namespace ostrel
