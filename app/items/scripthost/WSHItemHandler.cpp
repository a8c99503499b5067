#include "app/items/scripthost/WSHItemHandler.h"

#include "app/items/scripthost/WSHItem.h"
#include "app/tree/HandlerRegistry.h"

namespace ostrel {

OSTREL_REGISTER_HANDLER(WSHItem, WSHItemHandler)

WSHItemHandler::WSHItemHandler(HandlerFactory& factory, WSHItem& item)
    : ItemHandler(factory, item, DESCRIPTION)
    , m_item(item)
{
    updateLabel();
}

void WSHItemHandler::updateLabel()
{
    const std::wstring& label = m_item.getLabel();
    m_label = label.empty() ? m_item.getScriptEngineName() : label;
}

} // namespace ostrel
