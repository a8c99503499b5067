/*
 * Recording needs the document, the item and its playable ancestors to allow it.
 */
#include "core/model/PlayPolicy.h"

#include "core/engine/Playable.h"

namespace ostrel {

bool DefaultResponseRecordingPolicy::recordsResponses(const Playable& item) const
{
    return item.isHierarchyRecordEnabled() && item.getRecordResponses();
}

} // namespace ostrel
