#pragma once
// Browsers whose pages' message boxes (alert, confirm, prompt) a playing script answers: the
// embedded view and the off-screen engine. Message-box items register here what they expect;
// the browser tells of every box its page raises (for the recorder) and answers the boxes the
// registered items match (MessageBoxAnswers). Thread: the browser's.

#include <boost/signals2/signal.hpp>

#include <cstdint>
#include <string>

namespace ostrel {

// A message box a page raised, as the script knows it: its text and the style flags a message-box
// item stores (MessageStyle numbers: ALERT_TYPE for alerts, CONFIRM_TYPE for confirms and prompts).
struct PageMessageBox {
    static constexpr std::uint32_t ALERT_TYPE = 0x30; // exclamation icon, OK
    static constexpr std::uint32_t CONFIRM_TYPE = 0x21; // question icon, OK and Cancel
    std::wstring text;
    std::uint32_t type = ALERT_TYPE;
};

class MessageBoxResponses {
public:
    MessageBoxResponses() = default;
    MessageBoxResponses(const MessageBoxResponses&) = delete;
    MessageBoxResponses& operator=(const MessageBoxResponses&) = delete;
    virtual ~MessageBoxResponses() = default;

    // The page raised a box; fires before it is answered, on the browser's thread.
    boost::signals2::signal<void(const PageMessageBox& box)> messageBoxSignal;

    // The message-box item of that id expects a box of this browser's page from now on.
    virtual void AddMessageBoxResponse(long id) = 0;
    virtual void RemoveMessageBoxResponse(long id) = 0;
};

} // namespace ostrel
