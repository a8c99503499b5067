#pragma once
// The node of a colour check: "Check Color RGB(r,g,b) [Not ]at x,y"; "~" inverts it.

#include "app/tree/CheckItemHandler.h"

namespace ostrel {

class BitmapCheckItem;

class BitmapCheckItemHandler : public CheckItemHandler {
public:
    static constexpr unsigned COMMAND_INVERT = 33024;
    static constexpr wchar_t INVERT_KEY = L'~';
    static constexpr KeyCommand KEYS[] { { INVERT_KEY, COMMAND_INVERT } };
    static constexpr Description DESCRIPTION {
        .menuId = itemmenus::BITMAP_CHECK, .pageId = 415, .image = 66, .keys = KEYS
    };

    BitmapCheckItemHandler(HandlerFactory& factory, BitmapCheckItem& check);

    // Invert.
    bool onCommand(unsigned command) override;
    void updateLabel() override;

    // "Found" becomes "not found" and back.
    void invert();

private:
    BitmapCheckItem& m_check;
};

} // namespace ostrel
