#pragma once
// The list from which a tester picks an error, time-out or failure action: "Continue from same
// position" (no action) first, then one prototype of each action in a fixed order. The combo boxes
// of the properties pages show these texts and hand selections through here. Qt-free.

#include "core/engine/JumpAction.h"

#include <memory>
#include <string>
#include <vector>

namespace ostrel {

class JumpActionChoices {
public:
    static constexpr std::wstring_view CONTINUE = L"Continue from same position";

    // AbortTestJumpAction, JumpUpOneAction, JumpToTopAction, StopPlayingJumpAction,
    // RepeatContainigStepJumpAction, RetryJumpAction.
    JumpActionChoices();
    ~JumpActionChoices();

    // The entries: CONTINUE, then each prototype's description.
    [[nodiscard]] std::vector<std::wstring> fillList() const;
    // Entry 0 (or one out of range) gives none; entry n a new action of prototype n-1's class.
    [[nodiscard]] std::unique_ptr<JumpAction> getSelectedAction(int entry) const;
    // The entry to select for an action: 0 for none, else the entry whose text equals the
    // action's description ignoring case; -1 (no selection) when none does.
    [[nodiscard]] int findEntry(const JumpAction* action) const;
    // The action's description text.
    [[nodiscard]] static std::wstring describe(const JumpAction& action);

    [[nodiscard]] const std::vector<std::unique_ptr<JumpAction>>& getPrototypes() const { return prototypes; }

private:
    std::vector<std::unique_ptr<JumpAction>> prototypes;
};

} // namespace ostrel
