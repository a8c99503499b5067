#pragma once
// The X11 desktop as it is shown: the root window's pixels of the display the program runs on
// ($DISPLAY; never a display named from elsewhere). Blocks for one round trip to the X server;
// any thread.

#include "platform/screen/Picture.h"

namespace ostrel::screen {

class DesktopGrab {
public:
    // The whole root window. Throws GenericException when there is no X display or the server
    // refuses the image (a visual that is not 24 or 32 bits deep).
    [[nodiscard]] static Picture grabDesktop();
};

} // namespace ostrel::screen
