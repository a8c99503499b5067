#pragma once
// Keys typed into the page of a browser, as a tester's keyboard would type them (trusted events to
// the page's focused element): the embedded view and the off-screen engine. Asked for with
// Browser::as. Thread: the browser's.

#include "core/browser/KeyStrokes.h"

namespace ostrel {

class KeyboardCapability {
public:
    KeyboardCapability() = default;
    KeyboardCapability(const KeyboardCapability&) = delete;
    KeyboardCapability& operator=(const KeyboardCapability&) = delete;
    virtual ~KeyboardCapability() = default;

    // Whether keys typed now belong to this browser's page: its window has the keyboard focus, or
    // it has no window on the desktop (the off-screen engine, a view shown offscreen).
    [[nodiscard]] virtual bool hasKeyboardFocus() = 0;
    // Presses or releases one key in the page. Modifier keys pressed before stay held for the
    // keys after them until released. Blocks (one round trip).
    virtual void sendKey(const KeyEvent& event) = 0;
};

} // namespace ostrel
