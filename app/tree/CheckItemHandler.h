#pragma once
// Base of the nodes of the checks that assertions and timers evaluate. A check's node offers only
// what its concrete handler gives (label, image, menu); the base keeps the menu and the command
// handling abstract so that every check handler names its own.

#include "app/tree/ItemHandler.h"

namespace ostrel {

class CheckItem;

class CheckItemHandler : public ItemHandler {
public:
    CheckItemHandler(HandlerFactory& factory, CheckItem& check);
    ~CheckItemHandler() override;
};

} // namespace ostrel
