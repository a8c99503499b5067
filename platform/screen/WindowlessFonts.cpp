/*
 * Starts the screen module's offscreen application and holds it for as long as the WindowlessFonts
 * object lives.
 */
#include "platform/screen/WindowlessFonts.h"

#include "base/LoadableModule.h"
#include "platform/screen/ScreenModule.h"

namespace ostrel::screen {

struct WindowlessFonts::Impl {
    std::unique_ptr<GuiApplication> application; // in the screen module, which holds Qt Gui
};

WindowlessFonts::WindowlessFonts()
    : m_impl(std::make_unique<Impl>())
{
}

WindowlessFonts::~WindowlessFonts() = default;

// The qualified name picks the free function; unqualified, this would call itself without end.
void WindowlessFonts::sendQtMessagesToLog() { ostrel::sendQtMessagesToLog(); }

std::unique_ptr<WindowlessFonts> WindowlessFonts::start()
{
    const ScreenFunctions& screen = screenModule();
    if (!screen.offscreenStartable())
        return nullptr;
    // Set first, so that messages from starting the application reach the log.
    sendQtMessagesToLog();
    std::unique_ptr<WindowlessFonts> fonts(new WindowlessFonts());
    fonts->m_impl->application = screen.startOffscreen();
    return fonts;
}

} // namespace ostrel::screen
