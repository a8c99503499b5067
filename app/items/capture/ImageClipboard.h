#pragma once
// Where a captured image is copied for the user to paste elsewhere: the window system's clipboard,
// which the desktop program installs at start-up. Without one (the console runner, tests without
// windows) nothing can be copied. GUI thread only.

#include "platform/screen/Picture.h"

namespace ostrel {

class ImageClipboard {
public:
    ImageClipboard() = default;
    ImageClipboard(const ImageClipboard&) = delete;
    ImageClipboard& operator=(const ImageClipboard&) = delete;
    virtual ~ImageClipboard() = default;

    // False when the picture could not be put there.
    [[nodiscard]] virtual bool setImage(const screen::Picture& picture) = 0;

    // The installed clipboard (not owned; it outlives every caller), or null.
    [[nodiscard]] static ImageClipboard* instance();
    static void install(ImageClipboard* clipboard);
};

} // namespace ostrel
