#pragma once
// The node of an external item: image 73, the label "ExternalItem", the tool reference's menu
// ("P&lay", "Expand") and the file chooser page. Dropped from the toolbox it opens nothing.

#include "app/tree/ItemHandler.h"
#include "app/tree/ItemMenus.h"

#include <string_view>

namespace ostrel {

class ExternalItem;

class ExternalItemHandler : public ItemHandler {
public:
    static constexpr std::wstring_view LABEL = L"ExternalItem";
    static constexpr Description DESCRIPTION {
        .menuId = itemmenus::TOOL_REFERENCE, .pageId = 428, .image = 73, .play = PlayCommand::PlayItem
    };

    ExternalItemHandler(HandlerFactory& factory, ExternalItem& item);

    // The label is the class's name.
    void updateLabel() override;
};

} // namespace ostrel
