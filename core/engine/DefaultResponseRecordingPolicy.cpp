/*
 * Asks the item for both switches at each call and keeps no state.
 */
#include "core/engine/DefaultResponseRecordingPolicy.h"

#include "core/engine/Playable.h"

namespace ostrel {

bool DefaultResponseRecordingPolicy::recordsResponses(const Playable& item) const
{
    return item.isHierarchyRecordEnabled() && item.getRecordResponses();
}

} // namespace ostrel
