/*
 * Works from the item outwards: at each level the fraction done of a child becomes a fraction of
 * its parent, until the scope or the root is reached.
 */
#include "app/shell/PlayProgress.h"

#include "core/engine/Playable.h"
#include "core/engine/Step.h"
#include "core/model/ScriptDocument.h"
#include "core/model/Variable.h"

#include <algorithm>

namespace ostrel {

namespace {

// The passes a step makes in all.
unsigned passesOf(const Step& step, ScriptDocument* document)
{
    if (step.getRepeatType() == Step::REPEAT_FIXED)
        return step.getRepetitions();
    if (step.getRepeatType() == Step::REPEAT_OVER_VALUES) {
        const std::shared_ptr<Variable> variable = document ? document->getVariable(step.getRepeatVariable()) : nullptr;
        return static_cast<unsigned>(std::max<std::size_t>(variable ? variable->getValueCount() : 0, 1));
    }
    return 1;
}

} // namespace

float PlayProgress::compute(const ScriptItem& item, const ScriptItem& scope, ScriptDocument* document, float done)
{
    const ScriptItem* at = &item;
    while (at->getParent() && at != &scope) {
        const ScriptItem& parent = *at->getParent();
        unsigned count = 0;
        unsigned before = 0;
        for (const auto& child : parent.getSubItems()) {
            // Children that cannot play take no share of the progress.
            if (!dynamic_cast<const Playable*>(child.get()))
                continue;
            if (child.get() == at)
                before = count;
            ++count;
        }
        if (const auto* step = dynamic_cast<const Step*>(&parent)) {
            // Uses the count of one pass, so it must run before the multiplication. With three
            // playable children, play halfway through the second, and one of four passes done,
            // before is 1 + 1 * 3 = 4, count is 12, and the result is 4.5 / 12 = 0.375.
            before += step->getCurrentRepetitionCount() * count;
            count *= passesOf(*step, document);
        }
        // The count is zero without playable children or with zero fixed repetitions; the test
        // avoids dividing by it.
        done = count == 0 ? 0.0F : (static_cast<float>(before) + done) / static_cast<float>(count);
        at = &parent;
    }
    return done;
}

} // namespace ostrel
