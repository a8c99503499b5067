/*
 * Two undo records that create each other: each restores its snapshot, finds the step again by id,
 * switches its state and returns the opposite record.
 */
#include "app/tree/OverrideUndo.h"

#include "core/engine/Step.h"
#include "core/model/ScriptDocument.h"
#include "core/model/ScriptItem.h"

namespace ostrel {

namespace {

// Null when there is no script, the id is not found or the item is not a Step.
Step* findStep(ScriptDocument& document, long id)
{
    ScriptItem* root = document.getScript();
    return dynamic_cast<Step*>(root ? root->find(id) : nullptr);
}

} // namespace

UnOveride::UnOveride(ScriptItem* step)
    : RestoreUndo(step, Chained::No)
{
}

std::shared_ptr<Undo> UnOveride::apply(CXArchive& archive, ScriptDocument& document)
{
    static_cast<void>(RestoreUndo::apply(archive, document));
    Step* step = findStep(document, getItemId());
    if (!step)
        return nullptr;
    step->setIsInherited(true);
    // Made after the flag is set, so that its snapshot holds the inherited state.
    return std::make_shared<Overide>(step);
}

Overide::Overide(ScriptItem* step)
    : RestoreUndo(step, Chained::No)
{
}

std::shared_ptr<Undo> Overide::apply(CXArchive& archive, ScriptDocument& document)
{
    static_cast<void>(RestoreUndo::apply(archive, document));
    Step* step = findStep(document, getItemId());
    if (!step)
        return nullptr;
    step->override();
    return std::make_shared<UnOveride>(step);
}

} // namespace ostrel
