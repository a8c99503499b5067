#pragma once
// How far play has come through an item: the fraction of the item's playable items (counting the
// passes of repeating steps) that lie before the item at the play position.

#include <optional>

namespace ostrel {

class ScriptDocument;
class ScriptItem;

class PlayProgress {
public:
    // The fraction of `scope` done when play stands at `item` (inside `scope`, or the scope itself,
    // which gives `done`). A step that repeats a fixed number of times counts that many passes, one
    // repeating over a variable's values one pass per value (at least one); the step's passes so
    // far count as done. `document` gives the variables' values (null: one pass).
    [[nodiscard]] static float compute(
        const ScriptItem& item, const ScriptItem& scope, ScriptDocument* document, float done = 0.0F);
};

} // namespace ostrel
