#pragma once
// Where the record of a failed assertion was made, for the record's page: the nodes from the
// outermost item below the script down to the item that played, and that item's node in the
// document's script tree.

#include "app/tree/ItemHandler.h"

#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

class AssertionFailure;

// One node of the place where a failure happened: the label and image its item's handler gives.
struct FailureLocation {
    std::wstring label;
    int image = ItemHandler::NO_IMAGE;
};

namespace failurelocation {

inline constexpr std::wstring_view UNRESOLVED_TEXT = L"Unable to resolve item location";
inline constexpr std::wstring_view NO_CONTEXT_TEXT
    = L"No context is available for this Assertion.  The relevant item may have\r\nbeen deleted from the "
      L"script or be otherwise unavailable.";

// The items from the outermost one below the script down to the item that played when the
// failure was recorded; empty when the record has no play position or its item is gone.
[[nodiscard]] std::vector<FailureLocation> getLocation(const AssertionFailure& failure);
// Selects the node of that item in the document's script tree; without one, tells the user so
// and answers false.
bool showInScriptTree(const AssertionFailure& failure);

} // namespace failurelocation

} // namespace ostrel
