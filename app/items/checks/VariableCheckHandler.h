#pragma once
// The node of a variable check: "Check $name matches regex(expression)", both as stored.

#include "app/tree/CheckItemHandler.h"

namespace ostrel {

class VariableCheck;

class VariableCheckHandler : public CheckItemHandler {
public:
    static constexpr Description DESCRIPTION { .menuId = itemmenus::VARIABLE_CHECK, .pageId = 419, .image = 71 };

    VariableCheckHandler(HandlerFactory& factory, VariableCheck& check);

    void updateLabel() override;

private:
    VariableCheck& m_check;
};

} // namespace ostrel
