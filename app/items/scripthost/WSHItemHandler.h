#pragma once
// The node of a script host item: the script's scriptTreeLabel, or the engine name without one;
// the picture of the plug-in tool it was made from, when that tool has one.

#include "app/tree/ItemHandler.h"

namespace ostrel {

class WSHItem;

class WSHItemHandler : public ItemHandler {
public:
    static constexpr Description DESCRIPTION { .menuId = itemmenus::SCRIPT_HOST,
        .pageId = 431,
        .sheet = Description::Sheet::Resizable,
        .image = 30,
        .play = PlayCommand::PlayItem };

    WSHItemHandler(HandlerFactory& factory, WSHItem& item);

    void updateLabel() override;
    int getImageIndex() override;

private:
    WSHItem& m_item;
};

} // namespace ostrel
