/*
 * Decides where key events go and types them into the browser's page or the desktop window that
 * has the focus. sendNow and sendToCaption work on the caller's thread. A constructed sender goes
 * through run on its own thread: it waits, looks for the caption if one is given, then types on
 * the desktop or leaves the events in m_pageKeys. That thread does not touch the page, so the
 * owner checks result and fetches such keys with takePageKeys. The mutex guards the outcome fields
 * that both threads use.
 */
#include "core/browser/KeySender.h"

#include "core/browser/Browser.h"
#include "core/browser/DesktopWindowCapability.h"
#include "core/browser/PageCapability.h"
#include "platform/desktop/DesktopDisplay.h"
#include "base/Logging.h"

#include <algorithm>
#include <utility>

namespace ostrel {

log4cpp::Category& KeySender::log = logCategory("KeySender");

namespace {

void logEvent(std::size_t index)
{
    // The character itself stays out of the log: keys are often a password from a variable.
    if (KeySender::log.isDebugEnabled())
        logDebug(KeySender::log, L"Sending key stroke %d", static_cast<long>(index));
}

void sendToPage(PageCapability& keyboard, const std::vector<KeyEvent>& events)
{
    for (std::size_t i = 0; i < events.size(); ++i) {
        logEvent(i);
        keyboard.sendKey(events[i]);
    }
}

} // namespace

void KeySender::sendToDesktop(desktop::DesktopDisplay& display, const std::vector<KeyEvent>& events)
{
    for (std::size_t i = 0; i < events.size(); ++i) {
        const KeyEvent& event = events[i];
        // A character no key types (parseKeys lists it) reaches pages only: the owner warns of it.
        if (event.vk == 0)
            continue;
        logEvent(i);
        const std::uint32_t keysym = keysymOf(event.vk);
        // Keysym 0 means that the code has no mapping, and the display is not asked then. A failed
        // key is only logged and the loop goes on, so later releases are still sent.
        if (keysym == 0 || !display.sendKey(keysym, event.press))
            logWarn(log, L"Key %d has no key on the keyboard of this display", static_cast<long>(event.vk));
    }
}

std::optional<std::uint32_t> KeySender::findCaption(desktop::DesktopDisplay& display, const std::wstring& caption)
{
    for (const desktop::DesktopWindow& window : display.topLevelWindows())
        if (window.title == caption)
            return window.id;
    return std::nullopt;
}

bool KeySender::sendToCaption(const std::vector<KeyEvent>& events, const std::wstring& caption)
{
    const std::unique_ptr<desktop::DesktopDisplay> display = desktop::DesktopDisplay::open();
    if (!display)
        return false;
    const std::optional<std::uint32_t> window = findCaption(*display, caption);
    if (!window)
        return false;
    // The keys go to whichever window has the focus, so the window must be activated before they
    // are typed. True afterwards means that the window was found; keys that failed are only in the
    // log.
    display->activate(*window);
    sendToDesktop(*display, events);
    return true;
}

std::vector<std::uint32_t> KeySender::desktopWindowsOf(Browser* browser)
{
    auto* window = browser ? browser->as<DesktopWindowCapability>() : nullptr;
    return window ? window->getDesktopWindowIds() : std::vector<std::uint32_t> {};
}

bool KeySender::hasFocus(desktop::DesktopDisplay& display, const std::vector<std::uint32_t>& windows)
{
    if (windows.empty())
        return false;
    const std::optional<desktop::DesktopWindow> focused = display.focusedWindow();
    if (!focused)
        return false;
    // The focus can be on an outer window that contains the browser's, so the windows inside the
    // focused one are searched as well.
    const auto own = [&](std::uint32_t id) { return std::ranges::find(windows, id) != windows.end(); };
    return own(focused->id)
        || std::ranges::any_of(
            display.descendants(focused->id), [&](const desktop::DesktopWindow& inside) { return own(inside.id); });
}

KeySender::Target KeySender::sendNow(const std::vector<KeyEvent>& events, Browser* browser, bool desktop)
{
    // A page that already has the keyboard gets the keys before any display is opened.
    auto* keyboard = browser ? browser->as<PageCapability>() : nullptr;
    if (keyboard && keyboard->hasKeyboardFocus()) {
        sendToPage(*keyboard, events);
        return Target::Page;
    }
    if (const std::unique_ptr<desktop::DesktopDisplay> display = desktop ? desktop::DesktopDisplay::open() : nullptr) {
        // With no page to type into, the desktop takes the keys whatever has the focus. If the
        // browser's own window has it, control falls through to the page below.
        if (!keyboard || !hasFocus(*display, desktopWindowsOf(browser))) {
            sendToDesktop(*display, events);
            return Target::Desktop;
        }
    }
    if (keyboard) {
        sendToPage(*keyboard, events);
        return Target::Page;
    }
    return Target::Nowhere;
}

// A caption switches the desktop on by itself, since only there can a window be found by its
// title. That test reads the member because the parameter has been moved from by then, so
// m_windowCaption must stay declared before m_desktop.
KeySender::KeySender(std::vector<KeyEvent> events, long delaySeconds, std::wstring windowCaption, bool desktop,
    std::vector<std::uint32_t> ownWindows)
    : m_events(std::move(events))
    , m_delaySeconds(delaySeconds)
    , m_windowCaption(std::move(windowCaption))
    , m_desktop(desktop || !m_windowCaption.empty())
    , m_ownWindows(std::move(ownWindows))
    , m_thread([this](const std::stop_token& stop) { run(stop); })
{
}

KeySender::~KeySender()
{
    // The thread is the last member and so is destroyed, and thereby joined, first, while the
    // mutex and the other fields it uses still exist. The stop request ends a long delay early.
    m_thread.request_stop();
    m_wake.notify_all();
}

// Only asks for the stop and returns without waiting; result stays empty until the thread has
// wound up.
void KeySender::requestStop()
{
    m_thread.request_stop();
    m_wake.notify_all();
}

std::optional<bool> KeySender::result() const
{
    const std::lock_guard lock(m_mutex);
    return m_result;
}

std::vector<KeyEvent> KeySender::takePageKeys()
{
    const std::lock_guard lock(m_mutex);
    // The exchange leaves an empty list behind, so a second call cannot type the same keys again.
    return std::exchange(m_pageKeys, {});
}

bool KeySender::sentToDesktop() const
{
    const std::lock_guard lock(m_mutex);
    return m_sentToDesktop;
}

bool KeySender::waitFor(const std::stop_token& stop, std::chrono::milliseconds time)
{
    std::unique_lock lock(m_mutex);
    // The predicate is constantly false, so a spurious wakeup goes back to waiting and only the
    // end of the time or a stop ends the wait. The wait itself then returns false in both cases;
    // the stop token tells them apart.
    return !m_wake.wait_for(lock, stop, time, [] { return false; }) && !stop.stop_requested();
}

bool KeySender::waitForCaption(const std::stop_token& stop, desktop::DesktopDisplay* display)
{
    while (!stop.stop_requested()) {
        if (display) {
            const std::optional<desktop::DesktopWindow> focused = display->focusedWindow();
            if (focused) {
                // Activating a window is not taken as success: the next round must find the
                // caption on the focused window before the keys may go.
                logDebug(log, FOCUSSED_CAPTION_TEXT, focused->title);
                if (focused->title == m_windowCaption)
                    return true;
            }
            // A window of that caption behind others is brought to the front.
            if (const std::optional<std::uint32_t> window = findCaption(*display, m_windowCaption))
                display->activate(*window);
        }
        if (!waitFor(stop, CAPTION_POLL))
            return false;
    }
    return false;
}

void KeySender::run(const std::stop_token& stop)
{
    bool sent = false;
    try {
        std::unique_ptr<desktop::DesktopDisplay> display = m_desktop ? desktop::DesktopDisplay::open() : nullptr;
        if (waitFor(stop, std::chrono::seconds(m_delaySeconds))
            && (m_windowCaption.empty() || waitForCaption(stop, display.get()))) {
            // Keys without a caption that the browser's own window would take belong to its page.
            if (display && (!m_windowCaption.empty() || !hasFocus(*display, m_ownWindows))) {
                // Typing happens outside the lock, so result and the other readers are not held up
                // while the keys go out.
                sendToDesktop(*display, m_events);
                const std::lock_guard lock(m_mutex);
                m_sentToDesktop = true;
            } else {
                const std::lock_guard lock(m_mutex);
                m_pageKeys = m_events;
            }
            // Also true for keys handed back: this thread has done its part, and takePageKeys
            // holds the rest of the work.
            sent = true;
        }
    } catch (const std::exception& error) {
        // An exception leaving the thread function would end the whole program, so it is logged
        // here and the result stays false, even if some keys had gone out.
        logError(log, L"Keystrokes could not be sent in the background: %s", error.what());
    }
    const std::lock_guard lock(m_mutex);
    // Set last, after the page keys or the desktop flag, so an owner that sees a result finds the
    // other two fields complete.
    m_result = sent;
}

} // namespace ostrel
