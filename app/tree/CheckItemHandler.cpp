#include "app/tree/CheckItemHandler.h"

#include "core/engine/CheckItem.h"

namespace ostrel {

CheckItemHandler::CheckItemHandler(HandlerFactory& factory, CheckItem& check, const Description& description)
    : ItemHandler(factory, check, description)
{
}

CheckItemHandler::~CheckItemHandler() = default;

} // namespace ostrel
