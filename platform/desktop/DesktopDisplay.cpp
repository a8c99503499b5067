/*
 * Opens the display by way of the desktop module and passes the calls on to it. open() reads
 * DISPLAY, loads the module's function table and wraps the connection that the table gives. It
 * returns an object only when there is a connection, so the forwarding members use the pointer
 * without a test.
 */
#include "platform/desktop/DesktopDisplay.h"

#include "base/LoadableModule.h"
#include "platform/desktop/DesktopModule.h"

#include <cstdlib>

namespace ostrel::desktop {

struct DesktopDisplay::Impl {
    std::unique_ptr<DisplayConnection> connection;
};

std::unique_ptr<DesktopDisplay> DesktopDisplay::open()
{
    // Without a display there is nothing to load the module for.
    const char* name = std::getenv("DISPLAY");
    // An empty DISPLAY counts as none.
    if (!name || !*name)
        return nullptr;
    // Loaded once, by the first call that gets this far; later calls share the same table, from
    // whatever thread.
    static const DesktopFunctions& module = loadModule<DesktopFunctions>(DESKTOP_MODULE_FILE, DESKTOP_MODULE_ENTRY);
    auto impl = std::make_unique<Impl>(Impl { module.open() });
    // The module loaded but the display did not open: the caller gets null, just as without
    // DISPLAY.
    if (!impl->connection)
        return nullptr;
    // The constructor is private, so std::make_unique cannot reach it.
    return std::unique_ptr<DesktopDisplay>(new DesktopDisplay(std::move(impl)));
}

DesktopDisplay::DesktopDisplay(std::unique_ptr<Impl> impl)
    : m_impl(std::move(impl))
{
}

// Defined here because deleting m_impl needs the complete Impl, which the header only declares.
DesktopDisplay::~DesktopDisplay() = default;

std::vector<DesktopWindow> DesktopDisplay::topLevelWindows() { return m_impl->connection->topLevelWindows(); }

std::vector<DesktopWindow> DesktopDisplay::descendants(WindowId window)
{
    return m_impl->connection->descendants(window);
}

std::optional<DesktopWindow> DesktopDisplay::findWindow(const std::wstring& titleOrClass)
{
    return m_impl->connection->findWindow(titleOrClass);
}

std::optional<DesktopWindow> DesktopDisplay::focusedWindow() { return m_impl->connection->focusedWindow(); }

void DesktopDisplay::activate(WindowId window) { m_impl->connection->activate(window); }

void DesktopDisplay::close(WindowId window) { m_impl->connection->close(window); }

bool DesktopDisplay::sendKey(std::uint32_t keysym, bool press) { return m_impl->connection->sendKey(keysym, press); }

std::optional<DesktopPoint> DesktopDisplay::toScreen(WindowId window, DesktopPoint point)
{
    return m_impl->connection->toScreen(window, point);
}

std::optional<DesktopPoint> DesktopDisplay::windowSize(WindowId window)
{
    return m_impl->connection->windowSize(window);
}

void DesktopDisplay::resize(WindowId window, DesktopPoint size) { m_impl->connection->resize(window, size); }

std::optional<DesktopPoint> DesktopDisplay::pointer() { return m_impl->connection->pointer(); }

void DesktopDisplay::movePointer(DesktopPoint screen) { m_impl->connection->movePointer(screen); }

void DesktopDisplay::sendButton(std::uint8_t button, bool press) { m_impl->connection->sendButton(button, press); }

} // namespace ostrel::desktop
