#pragma once
// The node of a timer: how long it waits (expressions as stored) and for how many checks.

#include "app/tree/ItemHandler.h"

namespace ostrel {

class Timer;

class TimerHandler : public ItemHandler {
public:
    static constexpr int IMAGE = 35;
    static constexpr int IMAGE_CASCADE = 54;
    static constexpr unsigned MENU_ID = 405;
    static constexpr int PAGE_ID = 229;

    TimerHandler(HandlerFactory& factory, Timer& timer);

    [[nodiscard]] int getImageIndex() override;
    [[nodiscard]] unsigned getMenuId() override { return MENU_ID; }
    // Play.
    bool onCommand(unsigned command) override;
    [[nodiscard]] int createPropertiesPage() override { return PAGE_ID; }
    void updateLabel() override;

private:
    Timer& m_timer;
};

} // namespace ostrel
