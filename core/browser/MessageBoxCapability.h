#pragma once
// Message boxes shown to the tester: the embedded view only. The engines have no screen; the
// message boxes their pages raise are answered and kept (MessageBoxSource), never shown.
// Thread: the browser's (the GUI thread).

#include "core/browser/BrowserCapability.h"

#include <string>

namespace ostrel {

class MessageBoxCapability {
public:
    static constexpr BrowserCapability KIND = BrowserCapability::MessageBoxes;

    MessageBoxCapability() = default;
    MessageBoxCapability(const MessageBoxCapability&) = delete;
    MessageBoxCapability& operator=(const MessageBoxCapability&) = delete;
    virtual ~MessageBoxCapability() = default;

    // Shows text + caption with OK and Cancel and returns the button pressed (1 for OK). Blocks
    // the caller in a nested loop (the GUI thread keeps running).
    virtual unsigned message(const std::wstring& text, const std::wstring& caption) = 0;
    // Message-box responses the playing items expect.
    virtual void AddMessageBoxResponse(long id) = 0;
    virtual void RemoveMessageBoxResponse(long id) = 0;
    // Whether a message box of the page is open now (an alert waiting for its answer).
    [[nodiscard]] virtual bool isShowingMessageBox() const { return false; }
};

} // namespace ostrel
