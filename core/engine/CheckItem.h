#pragma once
// The check protocol: a check is a script item that answers one question about the state of play
// when its parent (an assertion, a timer waiting for its checks) asks. Checks never play by
// themselves. The abstract base registers no class of its own: it answers ScriptItem's run-time
// class, and each concrete check registers with ScriptItem as its base.

#include "core/model/ScriptItem.h"

#include <memory>
#include <string>
#include <vector>

namespace ostrel {

class Playable;

// What a check found; made by check, owned by the caller.
struct CheckResult {
    bool passed = false;
    // What was found: the reason when the check failed (the condition that assertions record).
    std::wstring message;

    [[nodiscard]] const std::wstring& condition() const { return message; }
};

class CheckItem : public ScriptItem {
public:
    CheckItem() = default;
    explicit CheckItem(ScriptDocument* document)
        : ScriptItem(document)
    {
    }
    ~CheckItem() override;

    // Evaluates the check on behalf of `context` (normally the asking assertion; may be null).
    [[nodiscard]] virtual std::unique_ptr<CheckResult> check(Playable* context) = 0;

    // The checks in the subtree below `item`, in pre-order (the item itself excluded).
    [[nodiscard]] static std::vector<CheckItem*> checksBelow(const ScriptItem& item);
    // The item before `item` in document order (pre-order over the root): the previous sibling's
    // last descendant, else the parent; null at the root.
    [[nodiscard]] static ScriptItem* previousInDocument(const ScriptItem& item);

protected:
    [[nodiscard]] static std::unique_ptr<CheckResult> result(bool passed, std::wstring message)
    {
        return std::make_unique<CheckResult>(CheckResult { passed, std::move(message) });
    }
};

} // namespace ostrel
