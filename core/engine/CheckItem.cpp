/*
 * Walks the script tree through parent links and child lists, gathering the checks below an item
 * or stepping back one item in pre-order.
 */
#include "core/engine/CheckItem.h"

namespace ostrel {

CheckItem::~CheckItem() = default;

namespace {
void collectChecks(const ScriptItem& item, std::vector<CheckItem*>& checks)
{
    for (const auto& child : item.getSubItems()) {
        if (auto* check = dynamic_cast<CheckItem*>(child.get()))
            checks.push_back(check);
        collectChecks(*child, checks);
    }
}
} // namespace

std::vector<CheckItem*> CheckItem::checksBelow(const ScriptItem& item)
{
    std::vector<CheckItem*> checks;
    collectChecks(item, checks);
    return checks;
}

ScriptItem* CheckItem::previousInDocument(const ScriptItem& item)
{
    ScriptItem* parent = item.getParent();
    if (!parent)
        return nullptr;
    const auto position = parent->indexOf(&item);
    if (!position || *position == 0)
        return parent;
    // If the previous sibling holds B and B's last child is C, the answer is C: last children are
    // followed down to a leaf.
    ScriptItem* at = parent->getSubItems()[*position - 1].get();
    while (at->getChildCount() > 0)
        at = at->getSubItems().back().get();
    return at;
}

} // namespace ostrel
