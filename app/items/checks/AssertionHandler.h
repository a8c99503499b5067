#pragma once
// The node of an assertion: its image tells whether it ran and passed, its label sums up its
// checks, its menu plays it or inverts its content and colour checks.

#include "app/tree/ItemHandler.h"

namespace ostrel {

class Assertion;

class AssertionHandler : public ItemHandler {
public:
    static constexpr unsigned COMMAND_INVERT_CHECKS = 33026;
    static constexpr wchar_t INVERT_KEY = L'~';
    enum Image : int {
        IMAGE_PASSED = 19,
        IMAGE_FAILED = 20,
        IMAGE_NOT_RUN = 21,
        IMAGE_CASCADE_NOT_RUN = 55,
    };
    static constexpr KeyCommand KEYS[] { { INVERT_KEY, COMMAND_INVERT_CHECKS } };
    static constexpr Description DESCRIPTION { .menuId = itemmenus::ASSERTION,
        .pageId = 187,
        .image = IMAGE_NOT_RUN,
        .play = PlayCommand::PlayItem,
        .keys = KEYS };

    AssertionHandler(HandlerFactory& factory, Assertion& assertion);

    [[nodiscard]] int getImageIndex() override;
    // Invert Checks.
    bool onCommand(unsigned command) override;
    // The label of its only check, else "Perform %d Checks".
    void updateLabel() override;
    // "Invert Checks" is offered only while every child is a content or colour check.
    [[nodiscard]] std::optional<MenuEntries> createPopupMenu(const std::vector<long>& multiSelection) override;
    // Checks go into the assertion; dropped assertions give it their checks; anything else
    // follows the ordinary rules.
    std::vector<ScriptItem*> dropItems(TreeCtrl& ctrl, ItemList items, DropPosition position) override;

    // Added from the toolbox holding checks (from the Checks list): the first check's own sheet
    // opens, where its pattern is typed; an empty assertion opens its own.
    void onInserted() override;

    // Turns every content check directly under the assertion into its opposite.
    void invertChecks();

private:
    Assertion& m_assertion;
};

} // namespace ostrel
