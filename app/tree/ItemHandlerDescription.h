#pragma once
// What one item type's tree node is, declared once beside its handler class: its popup menu, its
// property page, its images, what the shared Play command does on it and the keys it answers.
// The ItemHandler base answers getMenuId, createPropertiesPage, getImageIndex,
// getPlayingImageIndex, onCommand and onChar from it, so a handler overrides only what it decides
// at run time (an image that follows the item's state, commands of its own).
//
//     static constexpr Description DESCRIPTION { .menuId = 405, .pageId = 229, .image = 35,
//         .play = PlayCommand::PlayItem };

#include <span>

namespace ostrel {

// A key typed on a selected node and the popup command it gives.
struct KeyCommand {
    wchar_t key = 0;
    unsigned command = 0;
};

struct ItemHandlerDescription {
    static constexpr int NO_IMAGE = -1;
    static constexpr int PLAYING_IMAGE = 1;

    // What the shared Play command (ItemHandler::COMMAND_PLAY) does on the node.
    enum class PlayCommand {
        Nothing, // left to others (a check plays only inside its assertion)
        PlayItem, // plays the item alone
        PlayFromHere, // plays a step at a time from the item on, past its end
    };
    enum class Sheet { Fixed, Resizable };

    // The number of the node's popup menu in the menu table (loadItemMenu); 0: no menu.
    unsigned menuId = 0;
    // The template id of the item's own property page; 0: the item has no sheet.
    int pageId = 0;
    // A resizable sheet grows its page with it (a script editor).
    Sheet sheet = Sheet::Fixed;
    // The node's image, and its image while the engine plays the item.
    int image = NO_IMAGE;
    int playingImage = PLAYING_IMAGE;
    PlayCommand play = PlayCommand::Nothing;
    // Keys of the node; the array must have static storage (a constexpr member of the handler).
    std::span<const KeyCommand> keys {};
};

} // namespace ostrel
