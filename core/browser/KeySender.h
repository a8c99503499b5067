#pragma once
// Sends a keystroke item's keys: at once on the playing thread, or from a thread of its own after
// a delay and, when a window caption is given, once the window in front has that caption (raising
// a window of that caption meanwhile). Keys go to the target browser's page when its window has
// the keyboard (or when there is no desktop), else, where the owner allows it, to the window that
// has the focus on this program's own X11 display; no other display is ever opened. Keys without
// a caption that the browser's own window would receive there go to its page all the same: typed
// on the desktop they would land in the script tree or the address bar beside it. Keys sent at
// once for a window caption go to that window only: none is typed when no window has the caption.
// A character without a key on the layout is typed into pages only: the desktop leaves it out.
//
// Threads: sendNow on the browser's thread. A background sender belongs to the thread that made
// it; its thread only waits and types on the desktop, and hands keys meant for the page back to
// the owner (takePageKeys on the owner's thread). Destroying the sender stops and joins its thread.

#include "core/browser/KeyStrokes.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace log4cpp {
class Category;
}

namespace ostrel {

class Browser;

namespace desktop {
class DesktopDisplay;
}

class KeySender {
public:
    static constexpr std::chrono::milliseconds CAPTION_POLL { 500 };
    static constexpr std::wstring_view FOCUSSED_CAPTION_TEXT = L"Focussed window has caption %s";

    enum class Target { Page, Desktop, Nowhere };

    // Sends the events now: to the browser's page when it has the keyboard or its window is the
    // display's focused one, else (when `desktop`) to this display's focused window, else to the
    // page if there is one. Where they went.
    static Target sendNow(const std::vector<KeyEvent>& events, Browser* browser, bool desktop);
    // Gives the window of this display titled `caption` the focus and sends the events to it. False
    // (nothing sent) when there is no display or no window has that title.
    static bool sendToCaption(const std::vector<KeyEvent>& events, const std::wstring& caption);
    // The first top-level window of the display titled exactly `caption`.
    [[nodiscard]] static std::optional<std::uint32_t> findCaption(
        desktop::DesktopDisplay& display, const std::wstring& caption);
    // Sends the events to this display's focused window, leaving out the characters no key types.
    static void sendToDesktop(desktop::DesktopDisplay& display, const std::vector<KeyEvent>& events);
    // The ids of the browser's own windows on this display (DesktopWindowCapability); none without
    // one (offscreen, no browser).
    [[nodiscard]] static std::vector<std::uint32_t> desktopWindowsOf(Browser* browser);
    // Whether the display's focused window is one of `windows` (or holds one, as a window manager's
    // frame does).
    [[nodiscard]] static bool hasFocus(desktop::DesktopDisplay& display, const std::vector<std::uint32_t>& windows);

    // Starts the background thread at once. Without a caption the keys reach the desktop only when
    // `desktop` allows it and none of `ownWindows` (the browser's) has the focus; else they are
    // handed back for the page (takePageKeys).
    KeySender(std::vector<KeyEvent> events, long delaySeconds, std::wstring windowCaption, bool desktop,
        std::vector<std::uint32_t> ownWindows);
    KeySender(const KeySender&) = delete;
    KeySender& operator=(const KeySender&) = delete;
    ~KeySender();

    // Any thread: the sender gives up unless it has started typing already.
    void requestStop();
    // The thread has ended: having sent its keys (true), or stopped before (false). Nothing while
    // it runs.
    [[nodiscard]] std::optional<bool> result() const;
    // Keys the thread could not type on a desktop (there is none): the owner sends them to its
    // page. Given once; empty otherwise.
    [[nodiscard]] std::vector<KeyEvent> takePageKeys();
    // The thread typed its keys on the desktop (once result() says they were sent).
    [[nodiscard]] bool sentToDesktop() const;

    static log4cpp::Category& log;

private:
    void run(const std::stop_token& stop);
    // False when stopped during the wait.
    bool waitFor(const std::stop_token& stop, std::chrono::milliseconds time);
    bool waitForCaption(const std::stop_token& stop, desktop::DesktopDisplay* display);

    const std::vector<KeyEvent> m_events;
    const long m_delaySeconds;
    const std::wstring m_windowCaption;
    const bool m_desktop;
    const std::vector<std::uint32_t> m_ownWindows;
    mutable std::mutex m_mutex;
    std::condition_variable_any m_wake;
    std::optional<bool> m_result; // guarded by m_mutex
    std::vector<KeyEvent> m_pageKeys; // guarded by m_mutex
    bool m_sentToDesktop = false; // guarded by m_mutex
    std::jthread m_thread; // last: it starts once the rest is in place
};

} // namespace ostrel
