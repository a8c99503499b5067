/*
 * Keeps one set of hooks for the process and forwards each read or write of a browse to it, using
 * a default where a hook is empty.
 */
#include "core/engine/BrowseContextHooks.h"

namespace ostrel {

namespace {
BrowseContextHooks& installed()
{
    // Built on first use, so installing during static initialization does not depend on the order
    // of files.
    static BrowseContextHooks hooks;
    return hooks;
}
} // namespace

// Replaces the whole set; hooks left empty are not kept from the earlier one.
void BrowseContextHooks::install(BrowseContextHooks hooks) { installed() = std::move(hooks); }

bool BrowseContextHooks::errorFlag(const BrowseContext& context)
{
    return installed().getErrorFlag ? installed().getErrorFlag(context) : false;
}

long BrowseContextHooks::duration(const BrowseContext& context)
{
    return installed().getDuration ? installed().getDuration(context) : -1;
}

void BrowseContextHooks::storeDuration(BrowseContext& context, long durationMs)
{
    if (installed().setDuration)
        installed().setDuration(context, durationMs);
}

int BrowseContextHooks::state(const BrowseContext& context)
{
    return installed().getState ? installed().getState(context) : 0;
}

long BrowseContextHooks::quiescenceTime(const BrowseContext& context)
{
    return installed().getQuiescenceTime ? installed().getQuiescenceTime(context) : 0;
}

} // namespace ostrel
