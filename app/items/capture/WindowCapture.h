#pragma once
// Pictures of what a browser shows and of the desktop, for the captured image item, the screen
// shot and the colour check. A browser's picture comes from its page (the DevTools capture of the
// view or of the off-screen engine), so it is the page as rendered even when a window covers it.

#include "platform/screen/Picture.h"

#include <optional>

namespace ostrel {

class Browser;

// A picture and the rectangle of the window it shows, in the window's own coordinates.
struct CaptureResult {
    screen::Picture picture;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

class WindowCapture {
public:
    // The visible part of the page, or with wholePage all of it (scrolled). None when the browser
    // cannot render its page (the raw engine) or the capture fails; the failure is logged.
    [[nodiscard]] static std::optional<CaptureResult> captureWindowRegion(Browser& browser, bool wholePage);
    // The whole X11 desktop of this display. Throws GenericException when there is none.
    [[nodiscard]] static CaptureResult captureDesktop();
};

} // namespace ostrel
