#pragma once
// The table of the desktop module (libostrel_desktop.so, which holds xcb and XTest with the
// libraries they bring): loaded when a display is first opened, so that a program that never
// reaches the desktop's windows or keyboard never maps them.

#include "platform/desktop/DesktopDisplay.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ostrel::desktop {

// One connection to the display, as DesktopDisplay's member functions describe them.
class DisplayConnection {
public:
    DisplayConnection() = default;
    DisplayConnection(const DisplayConnection&) = delete;
    DisplayConnection& operator=(const DisplayConnection&) = delete;
    virtual ~DisplayConnection() = default;

    [[nodiscard]] virtual std::vector<DesktopWindow> topLevelWindows() = 0;
    [[nodiscard]] virtual std::vector<DesktopWindow> descendants(WindowId window) = 0;
    [[nodiscard]] virtual std::optional<DesktopWindow> findWindow(const std::wstring& titleOrClass) = 0;
    [[nodiscard]] virtual std::optional<DesktopWindow> focusedWindow() = 0;
    virtual void activate(WindowId window) = 0;
    virtual void close(WindowId window) = 0;
    virtual bool sendKey(std::uint32_t keysym, bool press) = 0;
    [[nodiscard]] virtual std::optional<DesktopPoint> toScreen(WindowId window, DesktopPoint point) = 0;
    [[nodiscard]] virtual std::optional<DesktopPoint> windowSize(WindowId window) = 0;
    virtual void resize(WindowId window, DesktopPoint size) = 0;
    [[nodiscard]] virtual std::optional<DesktopPoint> pointer() = 0;
    virtual void movePointer(DesktopPoint screen) = 0;
    virtual void sendButton(std::uint8_t button, bool press) = 0;
    virtual void sync() = 0;
};

struct DesktopFunctions {
    // As DesktopDisplay::open.
    std::unique_ptr<DisplayConnection> (*open)();
};

inline constexpr const char* DESKTOP_MODULE_FILE = "libostrel_desktop.so";
inline constexpr const char* DESKTOP_MODULE_ENTRY = "ostrelDesktopFunctions";

} // namespace ostrel::desktop

// The module's entry (DESKTOP_MODULE_ENTRY): its table, as the const void* the loader calls it through.
extern "C" [[gnu::visibility("default")]] const void* ostrelDesktopFunctions();
