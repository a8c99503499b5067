#pragma once
// The node of a timer: how long it waits (expressions as stored) and for how many checks.

#include "app/tree/ItemHandler.h"

namespace ostrel {

class Timer;

class TimerHandler : public ItemHandler {
public:
    static constexpr int IMAGE_CASCADE = 54;
    static constexpr Description DESCRIPTION {
        .menuId = itemmenus::TIMER, .pageId = 229, .image = 35, .play = PlayCommand::PlayItem
    };

    TimerHandler(HandlerFactory& factory, Timer& timer);

    // The description's image, or the cascading one.
    [[nodiscard]] int getImageIndex() override;
    void updateLabel() override;
    // Checks go into the timer; dropped assertions hand it their content (their checks become
    // the timer's); anything else follows the ordinary rules.
    std::vector<ScriptItem*> dropItems(TreeCtrl& ctrl, ItemList items, DropPosition position) override;

private:
    Timer& m_timer;
};

} // namespace ostrel
