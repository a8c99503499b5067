#pragma once
// The page's keyboard over the DevTools Input domain: one key event at a time, with the modifier
// keys held so far. Thread: the page's.

#include "core/browser/KeyStrokes.h"

namespace ostrel {

struct PageChannel;

class PageKeyboard {
public:
    // Sends the event and updates the held modifiers. Throws devtools::DevToolsError.
    void send(const PageChannel& channel, const KeyEvent& event);
    // The DevTools modifier bits held now (Alt 1, Control 2, Shift 8).
    [[nodiscard]] int modifiers() const { return m_modifiers; }

private:
    int m_modifiers = 0;
};

} // namespace ostrel
