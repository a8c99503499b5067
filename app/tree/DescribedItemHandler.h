#pragma once
// The node of an item class that describes its node beside it (OSTREL_DESCRIBE_NODE) instead of
// having a handler class of its own: the description's text (or the text made from the item),
// image (or the image chosen from the item), popup menu, page, sheet and Play. The node of a
// check takes the checks of assertions dropped onto it, as every check's node does.

#include "app/tree/ItemHandler.h"
#include "core/model/ItemNodes.h"

#include <memory>

namespace ostrel {

class DescribedItemHandler : public ItemHandler {
public:
    // The handler class's name in the registry.
    static constexpr const char* CLASS_NAME = "DescribedItemHandler";

    DescribedItemHandler(HandlerFactory& factory, ScriptItem& item, const ItemNode& node);

    // The node described for the item's class or the nearest base class that has one; null when
    // none has.
    [[nodiscard]] static std::unique_ptr<ItemHandler> create(HandlerFactory& factory, ScriptItem& item);

    // The description's text, or the text made from the item as it is now.
    void updateLabel() override;
    [[nodiscard]] const std::wstring& getLabel() override;
    // The description's image, or the one chosen from the item's settings.
    [[nodiscard]] int getImageIndex() override;
    // A sheet of the Playing and Documentation pages alone has no own page.
    void prepareSheet(SheetRequest& request) override;
    // Onto a check: assertions give their checks to the item that holds the check.
    std::vector<ScriptItem*> dropItems(TreeCtrl& ctrl, ItemList items, DropPosition position) override;

private:
    [[nodiscard]] static Description descriptionOf(const ItemNode& node);

    ItemNode m_node;
};

} // namespace ostrel
