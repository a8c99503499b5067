#include "app/browserhost/JumpActionChoices.h"

#include "app/browserhost/JumpActions.h"
#include "app/browserhost/RetryJumpAction.h"

#include <boost/algorithm/string/predicate.hpp>

namespace ostrel {

JumpActionChoices::JumpActionChoices()
{
    prototypes.push_back(std::make_unique<AbortTestJumpAction>());
    prototypes.push_back(std::make_unique<JumpUpOneAction>());
    prototypes.push_back(std::make_unique<JumpToTopAction>());
    prototypes.push_back(std::make_unique<StopPlayingJumpAction>());
    prototypes.push_back(std::make_unique<RepeatContainigStepJumpAction>());
    prototypes.push_back(std::make_unique<RetryJumpAction>());
}

JumpActionChoices::~JumpActionChoices() = default;

std::wstring JumpActionChoices::describe(const JumpAction& action)
{
    return JumpActions::description(action.getDescriptionResourceId());
}

std::vector<std::wstring> JumpActionChoices::fillList() const
{
    std::vector<std::wstring> entries { std::wstring(CONTINUE) };
    for (const auto& prototype : prototypes)
        entries.push_back(describe(*prototype));
    return entries;
}

std::unique_ptr<JumpAction> JumpActionChoices::getSelectedAction(int entry) const
{
    if (entry <= 0 || static_cast<std::size_t>(entry) > prototypes.size())
        return nullptr;
    std::unique_ptr<Persistent> object
        = ClassRegistry::create(prototypes[static_cast<std::size_t>(entry - 1)]->getRuntimeClass().name);
    auto* action = dynamic_cast<JumpAction*>(object.get());
    if (!action)
        return nullptr;
    (void)object.release();
    return std::unique_ptr<JumpAction>(action);
}

int JumpActionChoices::findEntry(const JumpAction* action) const
{
    if (!action)
        return 0;
    const std::wstring text = describe(*action);
    const std::vector<std::wstring> entries = fillList();
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (boost::iequals(entries[i], text))
            return static_cast<int>(i);
    return -1;
}

} // namespace ostrel
