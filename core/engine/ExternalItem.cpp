#include "core/engine/ExternalItem.h"

#include "core/model/ItemNodes.h"

#include <mutex>

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(ExternalItem, "ExternalItem", 1 | VERSIONABLE_SCHEMA, &Playable::s_runtimeClass)

// Its node: the tool reference's menu ("P&lay", "Expand") and the file chooser page.
OSTREL_DESCRIBE_NODE(ExternalItem,
    { .label = ExternalItem::ITEM_TYPE, .menuId = 428, .pageId = 428, .image = 73, .play = NodePlay::PlayItem })

ExternalItem::ExternalItem() { declareProperties(*this); }

ExternalItem::ExternalItem(ScriptDocument* document)
    : Playable(document)
{
    declareProperties(*this);
}

ExternalItem::~ExternalItem() = default;

void ExternalItem::declareProperties(ExternalItem& first)
{
    // Once per class: the registry holds the class's properties, not each object's.
    static std::once_flag declared;
    std::call_once(declared, [&first] { first.registerItemType(ITEM_TYPE); });
}

} // namespace ostrel
