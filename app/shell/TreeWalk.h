#pragma once
// Pre-order walks over an item tree, without recursion (trees of files can be deep).

#include "core/model/ScriptItem.h"

#include <string_view>
#include <type_traits>
#include <vector>

namespace ostrel {

// Calls visit(item) for the root and every descendant, parents before children, in child order.
// A visitor that returns bool passes over the children of an item it answers false for. The
// visitor must not change the tree.
template <typename Visit> void walkTree(ScriptItem& root, Visit visit)
{
    std::vector<ScriptItem*> pending { &root };
    while (!pending.empty()) {
        ScriptItem* item = pending.back();
        pending.pop_back();
        if constexpr (std::is_same_v<decltype(visit(*item)), bool>) {
            if (!visit(*item))
                continue;
        } else {
            visit(*item);
        }
        const auto& children = item->getSubItems();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            pending.push_back(it->get());
    }
}

// The first item, in pre-order, for which the test holds; null when none does.
template <typename Test> ScriptItem* findInTree(ScriptItem& root, Test test)
{
    ScriptItem* found = nullptr;
    std::vector<ScriptItem*> pending { &root };
    while (!pending.empty() && !found) {
        ScriptItem* item = pending.back();
        pending.pop_back();
        if (test(*item)) {
            found = item;
            break;
        }
        const auto& children = item->getSubItems();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            pending.push_back(it->get());
    }
    return found;
}

// Custom tool items: what lies inside one plays through without pausing, and recording never
// goes into one.
inline constexpr std::string_view CUSTOM_ITEM_CLASS = "Custom";

// Whether an ancestor of the item (not the item itself) is of that run-time class.
inline bool hasAncestorOfClass(const ScriptItem& item, std::string_view className)
{
    for (const ScriptItem* parent = item.getParent(); parent; parent = parent->getParent())
        if (parent->isKindOf(className))
            return true;
    return false;
}

} // namespace ostrel
