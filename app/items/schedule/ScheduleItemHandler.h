#pragma once
// The node of a schedule item (and of an aggregate item): what it runs and when, as stored.

#include "app/tree/ItemHandler.h"

namespace ostrel {

class ScheduleItem;

class ScheduleItemHandler : public ItemHandler {
public:
    static constexpr int IMAGE_LATER = 58;
    static constexpr int IMAGE_NOW = 59;
    static constexpr Description DESCRIPTION {
        .menuId = itemmenus::SCHEDULE, .image = IMAGE_NOW, .play = PlayCommand::PlayItem
    };

    ScheduleItemHandler(HandlerFactory& factory, ScheduleItem& item);

    // Later or now, as the item is scheduled.
    [[nodiscard]] int getImageIndex() override;
    void updateLabel() override;

private:
    ScheduleItem& m_item;
};

} // namespace ostrel
