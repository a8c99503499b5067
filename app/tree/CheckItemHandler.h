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
    // Assertions dropped onto a check give their checks to the item that holds the check; any
    // other drop follows the ordinary rules.
    std::vector<ScriptItem*> dropItems(TreeCtrl& ctrl, ItemList items, DropPosition position) override;

    // Whether every item is an assertion (named by class: assertions live above the tree).
    [[nodiscard]] static bool allAssertions(const ItemList& items);
    // Whether every item is a check.
    [[nodiscard]] static bool allChecks(const ItemList& items);
    // The item that takes the checks of the items dropped onto the check with that id: the
    // check's parent when every dropped item is an assertion; null when the drop follows the
    // ordinary rules.
    [[nodiscard]] static ScriptItem* assertionHolder(ScriptDocument& document, long checkId, const ItemList& items);
    // Moves the checks of every dropped item, in pre-order, to the end of the holder's children
    // and destroys the emptied items; gives the first check moved out of each item.
    static std::vector<ScriptItem*> mergeChecks(ScriptItem& holder, ItemList items);
};

} // namespace ostrel
