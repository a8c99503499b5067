#pragma once
// The page as rendered: browsers that render (the embedded view, the off-screen engine).
// Thread: the browser's.

#include "core/browser/BrowserCapability.h"
#include "core/browser/BrowserHandles.h"

#include <cstdint>
#include <vector>

namespace ostrel {

class ScreenshotCapability {
public:
    static constexpr BrowserCapability KIND = BrowserCapability::Screenshots;

    ScreenshotCapability() = default;
    ScreenshotCapability(const ScreenshotCapability&) = delete;
    ScreenshotCapability& operator=(const ScreenshotCapability&) = delete;
    virtual ~ScreenshotCapability() = default;

    // PNG bytes of the page as rendered (the viewport, or the whole scrollable page). Blocks.
    [[nodiscard]] virtual std::vector<std::uint8_t> captureScreenshot(ScreenshotArea area) = 0;
};

} // namespace ostrel
