#include "app/browserhost/BrowseHooks.h"

#include "core/browser/BrowseContext.h"
#include "core/engine/BrowseContextHooks.h"

namespace ostrel {

void BrowseHooks::install()
{
    BrowseContextHooks hooks;
    hooks.getErrorFlag = [](const BrowseContext& context) { return context.getErrorFlag(); };
    hooks.getDuration = [](const BrowseContext& context) { return context.getDurationMs(); };
    hooks.setDuration = [](BrowseContext& context, long ms) { context.setDurationMs(ms); };
    hooks.getState = [](const BrowseContext& context) { return static_cast<int>(context.getState()); };
    hooks.getQuiescenceTime = [](const BrowseContext& context) { return context.quiescenceTimeMs(); };
    BrowseContextHooks::install(std::move(hooks));
}

} // namespace ostrel
