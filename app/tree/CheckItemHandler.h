#pragma once
// Base of the nodes of the checks that assertions and timers evaluate. A check's node offers only
// what its concrete handler gives (label, and image and menu in its description); a check plays
// only inside its assertion, so no check's description lets the Play command play it alone.

#include "app/tree/ItemHandler.h"

namespace ostrel {

class CheckItem;

class CheckItemHandler : public ItemHandler {
public:
    CheckItemHandler(HandlerFactory& factory, CheckItem& check, const Description& description);
    ~CheckItemHandler() override;
};

} // namespace ostrel
