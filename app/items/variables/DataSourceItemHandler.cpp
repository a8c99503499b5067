/*
 * Gives a data source item its tree node, labelled on construction with the source's name.
 */
#include "app/items/variables/DataSourceItemHandler.h"

#include "app/items/variables/DataSourceItem.h"
#include "app/tree/HandlerRegistry.h"
#include "base/Text.h"

namespace ostrel {

OSTREL_REGISTER_HANDLER(DataSourceItem, DataSourceItemHandler)

DataSourceItemHandler::DataSourceItemHandler(HandlerFactory& factory, DataSourceItem& item)
    : ItemHandler(factory, item, DESCRIPTION)
    , m_item(item)
{
    updateLabel();
}

// The label is a copy, so a changed name shows after the next call.
void DataSourceItemHandler::updateLabel() { m_label = format(L"Load data from %s", m_item.getDataSourceName()); }

} // namespace ostrel
