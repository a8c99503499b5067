#pragma once
// The node of a data source item: which ODBC data source it loads variables from.

#include "app/tree/ItemHandler.h"

namespace ostrel {

class DataSourceItem;

class DataSourceItemHandler : public ItemHandler {
public:
    static constexpr int IMAGE = 41;
    static constexpr unsigned MENU_ID = 411;

    DataSourceItemHandler(HandlerFactory& factory, DataSourceItem& item);

    [[nodiscard]] int getImageIndex() override { return IMAGE; }
    [[nodiscard]] unsigned getMenuId() override { return MENU_ID; }
    // Play.
    bool onCommand(unsigned command) override;
    // "Load data from <data source name>".
    void updateLabel() override;

private:
    DataSourceItem& m_item;
};

} // namespace ostrel
