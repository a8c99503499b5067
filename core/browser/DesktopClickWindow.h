#pragma once
// A top-level window of the X11 display this program runs on, found by its exact title, as a click
// item acts on it: its points converted by the X server, the pointer moved and pressed through
// XTest. Owns its own connection to the display.

#include "core/browser/ClickWindow.h"

#include <memory>
#include <string>

namespace ostrel {

namespace desktop {
class DesktopDisplay;
}

class DesktopClickWindow : public ClickWindow {
public:
    // The first top-level window of the display titled exactly `title`; null without a display or
    // such a window.
    [[nodiscard]] static std::unique_ptr<DesktopClickWindow> findTitled(const std::wstring& title);

    DesktopClickWindow(std::unique_ptr<desktop::DesktopDisplay> display, std::uint32_t window);
    ~DesktopClickWindow() override;

    [[nodiscard]] std::uintptr_t handle() const override { return m_window; }
    [[nodiscard]] std::optional<ScreenPoint> toScreen(ScreenPoint client) override;
    [[nodiscard]] std::optional<ScreenPoint> frameSize() override;
    void resizeFrame(ScreenPoint size) override;
    void raiseFrame() override;
    [[nodiscard]] std::optional<ScreenPoint> cursor() override;
    void moveCursor(ScreenPoint screen) override;
    void sendButton(Button button, bool press) override;

private:
    std::unique_ptr<desktop::DesktopDisplay> m_display;
    const std::uint32_t m_window;
};

} // namespace ostrel
