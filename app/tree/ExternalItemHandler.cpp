/*
 * Gives an external item's node a fixed label, set once at construction; everything else comes
 * from the description and the base class.
 */
#include "app/tree/ExternalItemHandler.h"

#include "app/tree/HandlerRegistry.h"
#include "core/engine/ExternalItem.h"

namespace ostrel {

OSTREL_REGISTER_HANDLER(ExternalItem, ExternalItemHandler)

ExternalItemHandler::ExternalItemHandler(HandlerFactory& factory, ExternalItem& item)
    : ItemHandler(factory, item, DESCRIPTION)
{
    ExternalItemHandler::updateLabel();
}

void ExternalItemHandler::updateLabel() { m_label = std::wstring(LABEL); }

} // namespace ostrel
