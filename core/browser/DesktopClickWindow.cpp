/*
 * Carries out ClickWindow operations on a top-level window of the X11 display, found by its exact
 * title. Each object owns the display connection it was found through and forwards its calls there
 * with the window's id, converting between the two point types.
 */
#include "core/browser/DesktopClickWindow.h"

#include "platform/desktop/DesktopDisplay.h"

namespace ostrel {

namespace {

// Keeps "none" as none, so callers can still tell a vanished window from the point (0,0).
std::optional<ScreenPoint> fromDesktop(const std::optional<desktop::DesktopPoint>& point)
{
    if (!point)
        return std::nullopt;
    return ScreenPoint { point->x, point->y };
}

} // namespace

// The first window with the title wins. Its object takes over the display connection; without a
// match the connection closes on return. The other methods use m_display unchecked, so it must not
// be null.
std::unique_ptr<DesktopClickWindow> DesktopClickWindow::findTitled(const std::wstring& title)
{
    std::unique_ptr<desktop::DesktopDisplay> display = desktop::DesktopDisplay::open();
    if (!display)
        return nullptr;
    // By title only: a click names the window by its caption, never by its class.
    for (const desktop::DesktopWindow& window : display->topLevelWindows())
        if (window.title == title)
            return std::make_unique<DesktopClickWindow>(std::move(display), window.id);
    return nullptr;
}

DesktopClickWindow::DesktopClickWindow(std::unique_ptr<desktop::DesktopDisplay> display, std::uint32_t window)
    : m_display(std::move(display))
    , m_window(window)
{
}

DesktopClickWindow::~DesktopClickWindow() = default;

std::optional<ScreenPoint> DesktopClickWindow::toScreen(ScreenPoint client)
{
    return fromDesktop(m_display->toScreen(m_window, { client.x, client.y }));
}

std::optional<ScreenPoint> DesktopClickWindow::frameSize() { return fromDesktop(m_display->windowSize(m_window)); }

void DesktopClickWindow::resizeFrame(ScreenPoint size) { m_display->resize(m_window, { size.x, size.y }); }

void DesktopClickWindow::raiseFrame() { m_display->activate(m_window); }

std::optional<ScreenPoint> DesktopClickWindow::cursor() { return fromDesktop(m_display->pointer()); }

void DesktopClickWindow::moveCursor(ScreenPoint screen) { m_display->movePointer({ screen.x, screen.y }); }

void DesktopClickWindow::sendButton(Button button, bool press)
{
    // X11 numbers the buttons 1 for left, 2 for middle and 3 for right.
    m_display->sendButton(button == Button::Right ? 3 : 1, press);
}

} // namespace ostrel
