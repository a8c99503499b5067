#include "app/tree/CheckItemHandler.h"

#include "core/engine/CheckItem.h"

namespace ostrel {

CheckItemHandler::CheckItemHandler(HandlerFactory& factory, CheckItem& check)
    : ItemHandler(factory, check)
{
}

CheckItemHandler::~CheckItemHandler() = default;

} // namespace ostrel
