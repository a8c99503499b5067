#pragma once
// Types a text into whatever window has the keyboard: the page of the item's target browser when
// its window has the focus (never the tree or address bar beside the page in that window), else
// the focused window of this program's X11 display. That display is
// typed on only from the desktop program's own view in a play the tester attends (or with no
// browser at all): an unattended run, and a browser without a window (the runner's engines), type
// into their own page or warn, never into another program that has the focus. An item that
// names a window caption types into that window only, and fails when no window has it. Named keys go
// in braces ("{VK_TAB}", "{VK_SHIFT:DOWN}"; KeyStrokes). Sending happens at once, or from a
// background sender after a delay and a wait for a window caption, so that keys can reach a
// dialog that play is waiting on; once those keys are sent, the item executing at the next tick
// records a cascade result for this item.

#include "core/engine/Playable.h"

#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace log4cpp {
class Category;
}

namespace ostrel {

class KeySender;

class KeysItem : public Playable {
    OSTREL_DECLARE_SERIAL(KeysItem)
public:
    static constexpr std::uint32_t SCHEMA = 3;
    static constexpr std::wstring_view NO_BRACE_TEXT
        = L"Could not find terminating brace for virtual key in expression %s";
    static constexpr std::wstring_view UNKNOWN_KEY_TEXT = L"Unable to map virtual key [%s] to known virtual key";
    static constexpr std::wstring_view THREAD_FAILED_TEXT
        = L"Failed to create thread for executing background keystrokes";
    static constexpr std::wstring_view SENT_TEXT = L"Notification received that keystrokes were sent in the background";
    static constexpr std::wstring_view NOWHERE_TEXT = L"No window to send the keystrokes to";
    static constexpr std::wstring_view NO_CAPTION_TEXT
        = L"No window has the caption \"%s\": the keystrokes were not sent";
    static constexpr std::wstring_view UNTYPABLE_TEXT
        = L"No key of the keyboard types \"%s\": left out of the keystrokes sent to the window";

    KeysItem();
    explicit KeysItem(ScriptDocument* document);
    ~KeysItem() override;

    [[nodiscard]] const std::wstring& getKeys() const { return m_keys; }
    void setKeys(const std::wstring& keys) { m_keys = keys; }
    [[nodiscard]] bool getRunInBackground() const { return m_runInBackground; }
    void setRunInBackground(bool background) { m_runInBackground = background; }
    [[nodiscard]] std::int32_t getDelaySeconds() const { return m_delaySeconds; }
    void setDelaySeconds(std::int32_t seconds) { m_delaySeconds = seconds; }
    [[nodiscard]] const std::wstring& getWindowCaption() const { return m_windowCaption; }
    void setWindowCaption(const std::wstring& caption) { m_windowCaption = caption; }
    [[nodiscard]] bool getAutoFocus() const { return m_autoFocus; }
    void setAutoFocus(bool autoFocus) { m_autoFocus = autoFocus; }

    bool isActive() override { return true; }
    PlayStatus getStatus() override { return PLAY_STATUS_NONE; }
    // Sends the keys, or starts sending them in the background; always finishes at once.
    bool execute() override;
    // Whether a background sender is still waiting or typing.
    [[nodiscard]] bool isSendingInBackground() const { return m_sender != nullptr; }

    [[nodiscard]] static const PropertyTable<KeysItem>& propertyTable();

    static log4cpp::Category& log;

protected:
    void serializePayload(CXArchive& archive, unsigned version) override;

private:
    // On the document's tick while a background sender runs: hands its page keys to the page and,
    // once it has sent, records the cascade result.
    void onTick();
    void stopBackground();
    // Whether keys without a caption may go to the desktop's focused window.
    [[nodiscard]] bool mayTypeOnDesktop();
    // The warning naming the characters the desktop was not sent (none when all were typable).
    void warnUntypable();

    std::wstring m_keys;
    bool m_runInBackground = false;
    std::int32_t m_delaySeconds = 0;
    std::wstring m_windowCaption;
    bool m_autoFocus = false;
    // The characters of the last keys sent that no key types.
    std::wstring m_untypable;
    std::unique_ptr<KeySender> m_sender;
    boost::signals2::scoped_connection m_tickConnection;
    boost::signals2::scoped_connection m_stateConnection;
};

} // namespace ostrel
