#pragma once
// The node of a content check: "Check for text" or "Check for no text" and the pattern as stored.

#include "app/tree/CheckItemHandler.h"

namespace ostrel {

class ContentCheckItem;

class ContentCheckItemHandler : public CheckItemHandler {
public:
    static constexpr unsigned COMMAND_INVERT = 33024;
    static constexpr wchar_t INVERT_KEY = L'~';
    static constexpr KeyCommand KEYS[] { { INVERT_KEY, COMMAND_INVERT } };
    static constexpr Description DESCRIPTION {
        .menuId = itemmenus::CONTENT_CHECK, .pageId = 414, .image = 65, .keys = KEYS
    };

    ContentCheckItemHandler(HandlerFactory& factory, ContentCheckItem& check);

    // Invert.
    bool onCommand(unsigned command) override;
    void updateLabel() override;

    // "Contains" becomes "does not contain" and back.
    void invert();

private:
    ContentCheckItem& m_check;
};

} // namespace ostrel
