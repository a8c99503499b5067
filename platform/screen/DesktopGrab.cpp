/*
 * Gets the root window's pixels from the screen module, which fills in the size, and makes a
 * Picture of them.
 */
#include "platform/screen/DesktopGrab.h"

#include "platform/screen/ScreenModule.h"

#include <cstdint>
#include <vector>

namespace ostrel::screen {

Picture DesktopGrab::grabDesktop()
{
    int width = 0;
    int height = 0;
    const std::vector<std::uint32_t> pixels = screenModule().grabDesktop(width, height);
    return Picture(width, height, pixels);
}

} // namespace ostrel::screen
