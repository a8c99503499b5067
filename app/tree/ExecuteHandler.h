#pragma once
// The node of a script item that runs JScript in the page: its name is the label, its image the
// one it was made with (the usual script image without one); Play runs it once. Its sheet is
// resizable: the script editor grows with it.

#include "app/tree/ItemHandler.h"

namespace ostrel {

class Execute;

class ExecuteHandler : public ItemHandler {
public:
    static constexpr Description DESCRIPTION { .menuId = itemmenus::EXECUTE,
        .pageId = 183,
        .sheet = Description::Sheet::Resizable,
        .image = 17,
        .play = PlayCommand::PlayItem };

    ExecuteHandler(HandlerFactory& factory, Execute& execute);
    // The item's own image, else the description's.
    [[nodiscard]] int getImageIndex() override;
    [[nodiscard]] const std::wstring& getLabel() override;

private:
    Execute& m_execute;
};

} // namespace ostrel
