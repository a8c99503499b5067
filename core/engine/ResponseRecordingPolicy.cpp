// The program's response-recording policy, defined here because it asks the playable item.
#include "core/engine/Playable.h"
#include "core/model/PlayPolicy.h"

namespace ostrel {

bool DefaultResponseRecordingPolicy::recordsResponses(const Playable& item) const
{
    return item.isHierarchyRecordEnabled() && item.getRecordResponses();
}

} // namespace ostrel
