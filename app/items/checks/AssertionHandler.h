#pragma once
// The node of an assertion: its image tells whether it ran and passed, its label sums up its
// checks, its menu plays it or inverts its content checks.

#include "app/tree/ItemHandler.h"

namespace ostrel {

class Assertion;

class AssertionHandler : public ItemHandler {
public:
    static constexpr unsigned MENU_ID = 168;
    static constexpr int PAGE_ID = 187;
    static constexpr unsigned COMMAND_INVERT_CHECKS = 33026;
    static constexpr wchar_t INVERT_KEY = L'~';
    enum Image : int {
        IMAGE_PASSED = 19,
        IMAGE_FAILED = 20,
        IMAGE_NOT_RUN = 21,
        IMAGE_CASCADE_NOT_RUN = 55,
    };

    AssertionHandler(HandlerFactory& factory, Assertion& assertion);

    [[nodiscard]] int getImageIndex() override;
    [[nodiscard]] unsigned getMenuId() override { return MENU_ID; }
    [[nodiscard]] int createPropertiesPage() override { return PAGE_ID; }
    // Play and Invert Checks.
    bool onCommand(unsigned command) override;
    void onChar(wchar_t character) override;
    // The label of its only check, else "Perform %d Checks".
    void updateLabel() override;

    // Turns every content check directly under the assertion into its opposite.
    void invertChecks();

private:
    Assertion& m_assertion;
};

} // namespace ostrel
