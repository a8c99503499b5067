#pragma once
// A window a click item acts on, other than a browser's page: the mouse goes to a point of the
// window's own (client) coordinates, converted to the screen, and its buttons act wherever the
// pointer is, as a tester's would. The desktop program's own windows are reached through Qt
// (ProgramWindows), other programs' through the X11 display (DesktopClickWindow). Used on the
// thread that plays the item.

#include <cstdint>
#include <optional>

namespace ostrel {

// A point of the screen, or a width and height.
struct ScreenPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

class ClickWindow {
public:
    enum class Button { Left, Right };

    ClickWindow() = default;
    ClickWindow(const ClickWindow&) = delete;
    ClickWindow& operator=(const ClickWindow&) = delete;
    virtual ~ClickWindow() = default;

    // What names the window in the log.
    [[nodiscard]] virtual std::uintptr_t handle() const = 0;
    // The point of the window's coordinates on the screen; none once the window is gone.
    [[nodiscard]] virtual std::optional<ScreenPoint> toScreen(ScreenPoint client) = 0;
    // The size of the window's frame (the top-level window it is in); none once it is gone.
    [[nodiscard]] virtual std::optional<ScreenPoint> frameSize() = 0;
    // Gives the frame that width and height, where it is.
    virtual void resizeFrame(ScreenPoint size) = 0;
    // Raises the frame above the other windows.
    virtual void raiseFrame() = 0;
    // Where the pointer is; none when it cannot be told.
    [[nodiscard]] virtual std::optional<ScreenPoint> cursor() = 0;
    virtual void moveCursor(ScreenPoint screen) = 0;
    // Presses or releases the button where the pointer is.
    virtual void sendButton(Button button, bool press) = 0;
};

} // namespace ostrel
