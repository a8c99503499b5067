#pragma once
// The node of the record a failed assertion leaves: its description.

#include "app/tree/ItemHandler.h"

namespace ostrel {

class AssertionFailure;

class AssertionFailureHandler : public ItemHandler {
public:
    static constexpr int IMAGE = 45;
    static constexpr unsigned MENU_ID = 414;

    AssertionFailureHandler(HandlerFactory& factory, AssertionFailure& failure);

    [[nodiscard]] int getImageIndex() override { return IMAGE; }
    [[nodiscard]] unsigned getMenuId() override { return MENU_ID; }
    bool onCommand(unsigned /*command*/) override { return false; }
    void updateLabel() override;

private:
    AssertionFailure& m_failure;
};

} // namespace ostrel
