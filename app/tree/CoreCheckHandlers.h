#pragma once
// The nodes of the library's own checks: the time and size of the latest response, and a check of
// an item's summary figures.

#include "app/tree/CheckItemHandler.h"

namespace ostrel {

class ResponseCheckItem;
class SummaryCheckItem;

class ResponseCheckItemHandler : public CheckItemHandler {
public:
    static constexpr Description DESCRIPTION { .menuId = itemmenus::RESPONSE_CHECK, .pageId = 416, .image = 67 };
    ResponseCheckItemHandler(HandlerFactory& factory, ResponseCheckItem& check);
    // "Check Time < 5 s, Size 1 to 20 KB": the size part only when the check covers the size.
    void updateLabel() override;

private:
    ResponseCheckItem& m_check;
};

class SummaryCheckItemHandler : public CheckItemHandler {
public:
    // The menu's Play entry is not carried out for a check: it plays only inside its assertion.
    static constexpr Description DESCRIPTION { .menuId = itemmenus::SUMMARY_CHECK, .image = 70 };
    SummaryCheckItemHandler(HandlerFactory& factory, SummaryCheckItem& check);
    // "Check " and the located item (relative location or id), then the condition.
    void updateLabel() override;

private:
    SummaryCheckItem& m_check;
};

} // namespace ostrel
