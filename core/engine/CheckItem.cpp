#include "core/engine/CheckItem.h"

namespace ostrel {

CheckItem::~CheckItem() = default;

ScriptItem* CheckItem::previousInDocument(const ScriptItem& item)
{
    ScriptItem* parent = item.getParent();
    if (!parent)
        return nullptr;
    const auto position = parent->indexOf(&item);
    if (!position || *position == 0)
        return parent;
    ScriptItem* at = parent->getSubItems()[*position - 1].get();
    while (at->getChildCount() > 0)
        at = at->getSubItems().back().get();
    return at;
}

} // namespace ostrel
