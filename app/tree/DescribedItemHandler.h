#pragma once
// The node of an item class that describes its node beside it (OSTREL_DESCRIBE_NODE) instead of
// having a handler class of its own: the description's text, image, popup menu, page and Play.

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

    // The description's text.
    void updateLabel() override;

private:
    [[nodiscard]] static Description descriptionOf(const ItemNode& node);

    std::wstring_view m_text;
};

} // namespace ostrel
