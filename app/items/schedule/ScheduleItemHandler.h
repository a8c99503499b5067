#pragma once
// The node of a schedule item (and of an aggregate item): what it runs and when, as stored.

#include "app/tree/ItemHandler.h"

namespace ostrel {

class ScheduleItem;

class ScheduleItemHandler : public ItemHandler {
public:
    static constexpr int IMAGE_LATER = 58;
    static constexpr int IMAGE_NOW = 59;
    static constexpr unsigned MENU_ID = 417;

    ScheduleItemHandler(HandlerFactory& factory, ScheduleItem& item);

    [[nodiscard]] int getImageIndex() override;
    [[nodiscard]] unsigned getMenuId() override { return MENU_ID; }
    // Play.
    bool onCommand(unsigned command) override;
    void updateLabel() override;

private:
    ScheduleItem& m_item;
};

} // namespace ostrel
