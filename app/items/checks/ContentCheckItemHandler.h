#pragma once
// The node of a content check: "Check for text" or "Check for no text" and the pattern as stored.

#include "app/tree/CheckItemHandler.h"

namespace ostrel {

class ContentCheckItem;

class ContentCheckItemHandler : public CheckItemHandler {
public:
    static constexpr int IMAGE = 65;
    static constexpr unsigned MENU_ID = 422;
    static constexpr int PAGE_ID = 414;
    static constexpr unsigned COMMAND_INVERT = 33024;
    static constexpr wchar_t INVERT_KEY = L'~';

    ContentCheckItemHandler(HandlerFactory& factory, ContentCheckItem& check);

    [[nodiscard]] int getImageIndex() override { return IMAGE; }
    [[nodiscard]] unsigned getMenuId() override { return MENU_ID; }
    // Invert.
    bool onCommand(unsigned command) override;
    void onChar(wchar_t character) override;
    void updateLabel() override;
    [[nodiscard]] int createPropertiesPage() override { return PAGE_ID; }

    // "Contains" becomes "does not contain" and back.
    void invert();

private:
    ContentCheckItem& m_check;
};

} // namespace ostrel
