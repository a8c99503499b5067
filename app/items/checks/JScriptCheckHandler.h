#pragma once
// The node of a JScript check: "Check JScript [ <first line> ] returns true".

#include "app/tree/CheckItemHandler.h"

namespace ostrel {

class JScriptCheck;

class JScriptCheckHandler : public CheckItemHandler {
public:
    static constexpr Description DESCRIPTION {
        .menuId = itemmenus::JSCRIPT_CHECK, .pageId = 420, .sheet = Description::Sheet::Resizable, .image = 72
    };

    JScriptCheckHandler(HandlerFactory& factory, JScriptCheck& check);

    void updateLabel() override;

private:
    JScriptCheck& m_check;
};

} // namespace ostrel
