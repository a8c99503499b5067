#pragma once
// The node of a variable check: "Check $name matches regex(expression)", both as stored.

#include "app/tree/CheckItemHandler.h"

namespace ostrel {

class VariableCheck;

class VariableCheckHandler : public CheckItemHandler {
public:
    static constexpr int IMAGE = 71;
    static constexpr unsigned MENU_ID = 426;
    static constexpr int PAGE_ID = 419;

    VariableCheckHandler(HandlerFactory& factory, VariableCheck& check);

    [[nodiscard]] int getImageIndex() override { return IMAGE; }
    [[nodiscard]] unsigned getMenuId() override { return MENU_ID; }
    bool onCommand(unsigned /*command*/) override { return false; }
    [[nodiscard]] int createPropertiesPage() override { return PAGE_ID; }
    void updateLabel() override;

private:
    VariableCheck& m_check;
};

} // namespace ostrel
