#pragma once
// Browsers that are windows of the desktop (the embedded view and its popups, not the off-screen
// engine): the captions of their window and of the windows and controls in it, for the window
// caption check, and bringing their window to the front. Thread: the browser's.

#include <cstdint>
#include <string>
#include <vector>

namespace ostrel {

class DesktopWindowCapability {
public:
    DesktopWindowCapability() = default;
    DesktopWindowCapability(const DesktopWindowCapability&) = delete;
    DesktopWindowCapability& operator=(const DesktopWindowCapability&) = delete;
    virtual ~DesktopWindowCapability() = default;

    // The caption of the browser's window, then those of its controls and of the dialogs it
    // shows, in no particular order. Never blocks.
    [[nodiscard]] virtual std::vector<std::wstring> getWindowCaptions() = 0;
    // Raises the browser's top-level window, activates it and gives the browser the focus.
    virtual void bringWindowToFront() = 0;
    // The ids on this program's X11 display of the browser's top-level window and of the panes and
    // tool bars floated out of it (its dialogs are not among them); none when it shows no window
    // there (offscreen). Never blocks.
    [[nodiscard]] virtual std::vector<std::uint32_t> getDesktopWindowIds() = 0;
};

} // namespace ostrel
