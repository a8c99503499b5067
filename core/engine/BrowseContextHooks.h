#pragma once
// What play reads and writes of a browse. BrowseContext belongs to the browser layer, which sits
// above the engine, so the engine reaches it through these hooks; the browser layer installs them
// when the library loads (BrowseContext.cpp). Without hooks a browse counts as error-free, without
// duration, state 0 and no quiescence time.

#include "core/model/Forward.h"

#include <functional>

namespace ostrel {

class BrowseContext;

struct BrowseContextHooks {
    std::function<bool(const BrowseContext&)> getErrorFlag;
    // The browse's duration in milliseconds; negative while unset.
    std::function<long(const BrowseContext&)> getDuration;
    std::function<void(BrowseContext&, long)> setDuration;
    // BrowseContext::State as its number (WAIT_QUIESCENCE 3, COMPLETE 4).
    std::function<int(const BrowseContext&)> getState;
    std::function<long(const BrowseContext&)> getQuiescenceTime;

    static constexpr int STATE_WAIT_QUIESCENCE = 3;
    static constexpr int STATE_COMPLETE = 4;

    // Installs the hooks for the process (start-up, before play); null members keep the defaults.
    static void install(BrowseContextHooks hooks);
    // The hooks installed now (tests that install stand-ins put these back afterwards).
    [[nodiscard]] static BrowseContextHooks current();
    [[nodiscard]] static bool errorFlag(const BrowseContext& context);
    [[nodiscard]] static long duration(const BrowseContext& context);
    static void storeDuration(BrowseContext& context, long durationMs);
    [[nodiscard]] static int state(const BrowseContext& context);
    [[nodiscard]] static long quiescenceTime(const BrowseContext& context);
};

} // namespace ostrel
