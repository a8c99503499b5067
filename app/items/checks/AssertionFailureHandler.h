#pragma once
// The node of the record a failed assertion leaves: its description.

#include "app/tree/ItemHandler.h"

#include <string_view>
#include <vector>

namespace ostrel {

class AssertionFailure;

// One node of the place where a failure happened: the label and image its item's handler gives.
struct FailureLocation {
    std::wstring label;
    int image = ItemHandler::NO_IMAGE;
};

class AssertionFailureHandler : public ItemHandler {
public:
    static constexpr Description DESCRIPTION { .menuId = itemmenus::ASSERTION_FAILURE, .pageId = 409, .image = 45 };
    static constexpr std::wstring_view UNRESOLVED_TEXT = L"Unable to resolve item location";
    static constexpr std::wstring_view NO_CONTEXT_TEXT
        = L"No context is available for this Assertion.  The relevant item may have\r\nbeen deleted from the "
          L"script or be otherwise unavailable.";

    AssertionFailureHandler(HandlerFactory& factory, AssertionFailure& failure);

    void updateLabel() override;

    // The items from the outermost one below the script down to the item that played when the
    // failure was recorded; empty when the record has no play position or its item is gone.
    [[nodiscard]] static std::vector<FailureLocation> getLocation(const AssertionFailure& failure);
    // Selects the node of that item in the document's script tree; without one, tells the user
    // so and answers false.
    static bool showInScriptTree(const AssertionFailure& failure);

private:
    AssertionFailure& m_failure;
};

} // namespace ostrel
