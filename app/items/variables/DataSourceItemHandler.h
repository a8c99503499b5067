#pragma once
// The node of a data source item: which ODBC data source it loads variables from.

#include "app/tree/ItemHandler.h"

namespace ostrel {

class DataSourceItem;

class DataSourceItemHandler : public ItemHandler {
public:
    static constexpr Description DESCRIPTION {
        .menuId = itemmenus::DATA_SOURCE, .image = 41, .play = PlayCommand::PlayItem
    };

    DataSourceItemHandler(HandlerFactory& factory, DataSourceItem& item);

    // "Load data from <data source name>".
    void updateLabel() override;

private:
    DataSourceItem& m_item;
};

} // namespace ostrel
