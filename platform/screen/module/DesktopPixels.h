#pragma once
// Internal to the screen module: the X11 desktop's pixels over xcb, for DesktopGrab.

#include <cstdint>
#include <vector>

namespace ostrel::screen {

// The root window of $DISPLAY as ARGB pixels, row by row, with its size. Throws GenericException
// when there is no X display or the server refuses the image.
[[nodiscard]] std::vector<std::uint32_t> grabDesktopPixels(int& width, int& height);

} // namespace ostrel::screen
