/*
 * Serves item classes that have an ItemNode description in place of a handler of their own.
 * create() finds the description, the constructor turns it into the base class's Description and
 * keeps a copy, and the label and image functions then consult its optional callbacks before its
 * fixed values.
 */
#include "app/tree/DescribedItemHandler.h"

#include "app/tree/CheckItemHandler.h"
#include "core/engine/CheckItem.h"

#include <algorithm>

namespace ostrel {

DescribedItemHandler::DescribedItemHandler(HandlerFactory& factory, ScriptItem& item, const ItemNode& node)
    : ItemHandler(factory, item, descriptionOf(node))
    , m_node(node)
{
    DescribedItemHandler::updateLabel();
}

std::unique_ptr<ItemHandler> DescribedItemHandler::create(HandlerFactory& factory, ScriptItem& item)
{
    // The walk starts at the item's own class, so a description there wins over one of a base
    // class.
    for (const RuntimeClass* itemClass = &item.getRuntimeClass(); itemClass; itemClass = itemClass->base)
        if (const ItemNode* node = ItemNodes::find(*itemClass))
            return std::make_unique<DescribedItemHandler>(factory, item, *node);
    return nullptr;
}

void DescribedItemHandler::updateLabel()
{
    m_label = m_node.labelOf ? m_node.labelOf(getItem()) : std::wstring(m_node.label);
}

const std::wstring& DescribedItemHandler::getLabel()
{
    // A computed label is made again at each request, as the item may have changed; a fixed one
    // stays as the constructor set it.
    if (m_node.labelOf)
        updateLabel();
    return m_label;
}

int DescribedItemHandler::getImageIndex()
{
    return m_node.imageOf ? m_node.imageOf(getItem()) : ItemHandler::getImageIndex();
}

void DescribedItemHandler::prepareSheet(SheetRequest& request)
{
    if (m_node.sheet != NodeSheet::PlayingPagesOnly)
        return;
    request.ownPage = 0;
    std::erase(request.pages, SheetPage::Own);
}

std::vector<ScriptItem*> DescribedItemHandler::dropItems(TreeCtrl& ctrl, ItemList items, DropPosition position)
{
    // Items for which assertionHolder() finds no holder fall through to the ordinary drop.
    if (dynamic_cast<CheckItem*>(&getItem()))
        if (ScriptItem* holder = CheckItemHandler::assertionHolder(*getDocument(), getItemId(), items))
            return CheckItemHandler::mergeChecks(*holder, std::move(items));
    return ItemHandler::dropItems(ctrl, std::move(items), position);
}

ItemHandler::Description DescribedItemHandler::descriptionOf(const ItemNode& node)
{
    // PlayingPagesOnly maps to a fixed sheet here; prepareSheet() later takes its own page out.
    return Description { .menuId = node.menuId,
        .pageId = node.pageId,
        .sheet = node.sheet == NodeSheet::Resizable ? Description::Sheet::Resizable : Description::Sheet::Fixed,
        .image = node.image,
        .play = node.play == NodePlay::PlayItem ? PlayCommand::PlayItem : PlayCommand::Nothing };
}

} // namespace ostrel
