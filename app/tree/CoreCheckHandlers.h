#pragma once
// The nodes of the library's own checks: the time and size of the latest response, and a check of
// an item's summary figures.

#include "app/tree/CheckItemHandler.h"

namespace ostrel {

class ResponseCheckItem;
class SummaryCheckItem;

class ResponseCheckItemHandler : public CheckItemHandler {
public:
    static constexpr int IMAGE = 67;
    static constexpr unsigned MENU_ID = 424;
    static constexpr int PAGE_ID = 416;
    ResponseCheckItemHandler(HandlerFactory& factory, ResponseCheckItem& check);
    [[nodiscard]] int getImageIndex() override { return IMAGE; }
    [[nodiscard]] unsigned getMenuId() override { return MENU_ID; }
    bool onCommand(unsigned /*command*/) override { return false; }
    [[nodiscard]] int createPropertiesPage() override { return PAGE_ID; }
    // "Check Time < 5 s, Size 1 to 20 KB": the size part only when the check covers the size.
    void updateLabel() override;

private:
    ResponseCheckItem& m_check;
};

class SummaryCheckItemHandler : public CheckItemHandler {
public:
    static constexpr int IMAGE = 70;
    static constexpr unsigned MENU_ID = 425;
    SummaryCheckItemHandler(HandlerFactory& factory, SummaryCheckItem& check);
    [[nodiscard]] int getImageIndex() override { return IMAGE; }
    [[nodiscard]] unsigned getMenuId() override { return MENU_ID; }
    // The menu's Play entry is not carried out for a check: it plays only inside its assertion.
    bool onCommand(unsigned /*command*/) override { return false; }
    // "Check " and the located item (relative location or id), then the condition.
    void updateLabel() override;

private:
    SummaryCheckItem& m_check;
};

} // namespace ostrel
