#include "app/tree/DescribedItemHandler.h"

namespace ostrel {

DescribedItemHandler::DescribedItemHandler(HandlerFactory& factory, ScriptItem& item, const ItemNode& node)
    : ItemHandler(factory, item, descriptionOf(node))
    , m_text(node.label)
{
    DescribedItemHandler::updateLabel();
}

std::unique_ptr<ItemHandler> DescribedItemHandler::create(HandlerFactory& factory, ScriptItem& item)
{
    for (const RuntimeClass* itemClass = &item.getRuntimeClass(); itemClass; itemClass = itemClass->base)
        if (const ItemNode* node = ItemNodes::find(*itemClass))
            return std::make_unique<DescribedItemHandler>(factory, item, *node);
    return nullptr;
}

void DescribedItemHandler::updateLabel() { m_label = std::wstring(m_text); }

ItemHandler::Description DescribedItemHandler::descriptionOf(const ItemNode& node)
{
    return Description { .menuId = node.menuId,
        .pageId = node.pageId,
        .image = node.image,
        .play = node.play == NodePlay::PlayItem ? PlayCommand::PlayItem : PlayCommand::Nothing };
}

} // namespace ostrel
