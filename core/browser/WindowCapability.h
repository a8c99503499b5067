#pragma once
// The browser's own window: closing it, its name and whether a page opened it. Browsers with
// windows (the embedded view and its popups, the off-screen engine and its popup engines); the raw
// engine has none and so can neither name a window nor tell who opened it. Thread: the browser's.

#include "core/browser/BrowserCapability.h"

#include <string>

namespace ostrel {

class WindowCapability {
public:
    static constexpr BrowserCapability KIND = BrowserCapability::Windows;

    WindowCapability() = default;
    WindowCapability(const WindowCapability&) = delete;
    WindowCapability& operator=(const WindowCapability&) = delete;
    virtual ~WindowCapability() = default;

    // Closes the browser's window when it is a popup; a popup showing a message box stays open
    // and the playing item gets the warning "Cannot close window because it is displaying a
    // message box". The off-screen engine's popups close with their page's own window.close().
    virtual void close() = 0;
    // Whether the name of the browser's top window (window.name) equals the name exactly (an
    // unnamed window matches only the empty name). False, after the warning "Error while matching
    // window name: %s", when the page cannot be read. Blocks (one round trip).
    [[nodiscard]] virtual bool matchWindowName(const std::wstring& name) = 0;
    // True for a browser whose window a page opened (window.open, a link with a target), the
    // off-screen engine's popup engines included; false for the windows the program opened.
    // Never blocks.
    [[nodiscard]] virtual bool isPopup() = 0;
};

} // namespace ostrel
