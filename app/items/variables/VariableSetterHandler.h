#pragma once
// The node of a variable setter: its label says which variable it sets and from what (the stored
// texts, references unexpanded); its image tells whether it cascades to the items after it.

#include "app/tree/ItemHandler.h"

namespace ostrel {

class VariableSetter;

class VariableSetterHandler : public ItemHandler {
public:
    static constexpr int IMAGE_CASCADING = 51;
    static constexpr Description DESCRIPTION {
        .menuId = itemmenus::VARIABLE_SETTER, .pageId = 209, .image = 24, .play = PlayCommand::PlayItem
    };
    // The menu's own Delete entry, beside the tree's common one.
    static constexpr unsigned COMMAND_DELETE = 32816;

    VariableSetterHandler(HandlerFactory& factory, VariableSetter& setter);

    // The description's image, or the cascading one.
    [[nodiscard]] int getImageIndex() override;
    // Delete with undo. Delete destroys this handler; a factory without a tree has no
    // node to delete and leaves the command to others.
    bool onCommand(unsigned command) override;
    void updateLabel() override;

private:
    VariableSetter& m_setter;
};

} // namespace ostrel
