#pragma once
// The X11 display this program runs on ($DISPLAY, and no other): its top-level windows with their
// titles and classes, the window that has the focus, and synthetic key presses (XTest) that go to
// that window; the windows' places and sizes, and the pointer, moved and pressed through XTest. The windows of other
// programs are reached only here; there is no equivalent under Wayland. One connection per object; an object is used by
// one thread at a time (each background key sender opens its own). Calls block for one round trip to the X server.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ostrel::desktop {

using WindowId = std::uint32_t;

// A point of the screen (root window coordinates), or a width and height.
struct DesktopPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const DesktopPoint&, const DesktopPoint&) = default;
};

struct DesktopWindow {
    WindowId id = 0;
    std::wstring title; // _NET_WM_NAME, else WM_NAME
    std::wstring instance; // WM_CLASS, first part
    std::wstring windowClass; // WM_CLASS, second part
};

class DesktopDisplay {
public:
    // The display named by $DISPLAY; null when it is not set or cannot be opened (no desktop: the
    // program runs offscreen or on a console). A display named anywhere else is never opened.
    [[nodiscard]] static std::unique_ptr<DesktopDisplay> open();
    ~DesktopDisplay();
    DesktopDisplay(const DesktopDisplay&) = delete;
    DesktopDisplay& operator=(const DesktopDisplay&) = delete;

    // The mapped top-level windows that have a title or a class, in stacking order (bottom first):
    // the window manager's client list when it keeps one, else the root window's children.
    [[nodiscard]] std::vector<DesktopWindow> topLevelWindows();
    // The windows below the window, all levels, with their titles and classes (unmapped ones too).
    [[nodiscard]] std::vector<DesktopWindow> descendants(WindowId window);
    // The first top-level window whose title is exactly `title`, else whose class or instance is
    // exactly it.
    [[nodiscard]] std::optional<DesktopWindow> findWindow(const std::wstring& titleOrClass);
    // The top-level window that has the keyboard focus (the window manager's active window, else
    // the input focus's top-level window); none when the focus is on no window.
    [[nodiscard]] std::optional<DesktopWindow> focusedWindow();
    // Raises the window, makes it the active one and gives it the keyboard focus.
    void activate(WindowId window);
    // Asks the window to close as its close button would (WM_DELETE_WINDOW, else the window
    // manager's close request); the program that owns it decides.
    void close(WindowId window);
    // Presses (or releases) the key that gives the keysym, as if typed on this display's keyboard.
    // False when no key of the keyboard gives it.
    bool sendKey(std::uint32_t keysym, bool press);
    // The point of the window's own coordinates on the screen; none when the window is gone.
    [[nodiscard]] std::optional<DesktopPoint> toScreen(WindowId window, DesktopPoint point);
    // The window's width and height (x, y); none when it is gone.
    [[nodiscard]] std::optional<DesktopPoint> windowSize(WindowId window);
    // Gives the window that width and height, where it is.
    void resize(WindowId window, DesktopPoint size);
    // Where the pointer is on the screen.
    [[nodiscard]] std::optional<DesktopPoint> pointer();
    // Moves the pointer to the point of the screen, as the mouse would.
    void movePointer(DesktopPoint screen);
    // Presses (or releases) the mouse button (1 left, 2 middle, 3 right) where the pointer is.
    void sendButton(std::uint8_t button, bool press);

private:
    struct Impl;
    explicit DesktopDisplay(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

} // namespace ostrel::desktop
