/*
 * Sends one key press or release to the page as a DevTools key event. The modifiers held down are
 * remembered between calls, so events must come in typing order, with a release for each press.
 */
#include "core/browser/PageKeyboard.h"

#include "core/browser/PageChannel.h"
#include "base/Text.h"

#include <nlohmann/json.hpp>

namespace ostrel {

namespace {

// Bits of the protocol's modifiers field, combined by or: Control with Shift is 10.
constexpr int ALT = 1;
constexpr int CONTROL = 2;
constexpr int SHIFT = 8;

int modifierOf(std::uint8_t vk)
{
    switch (vk) {
    case vk::SHIFT:
    case 0xA0:
    case 0xA1:
        return SHIFT;
    case vk::CONTROL:
    case 0xA2:
    case 0xA3:
        return CONTROL;
    case vk::MENU:
    case 0xA4:
    case 0xA5:
        return ALT;
    default:
        return 0;
    }
}

} // namespace

void PageKeyboard::send(const PageChannel& channel, const KeyEvent& event)
{
    // Read before the update below: pressing Shift first sends 0, the next key sends 8, and
    // Shift's own release still sends 8.
    nlohmann::json params { { "modifiers", m_modifiers } };
    if (event.vk != 0)
        params["windowsVirtualKeyCode"] = event.vk;
    std::wstring key = domKeyOf(event.vk);
    // A key that types: its character is the text (a line feed types Return's "\r").
    const bool types = event.character != 0 && !(m_modifiers & (CONTROL | ALT));
    if (key.empty() && event.character != 0)
        key = std::wstring(1, event.character);
    if (!key.empty())
        params["key"] = toUtf8(key);
    if (event.press) {
        // With Control or Alt held no text is sent, so the page sees a shortcut instead of typed
        // input.
        params["type"] = types ? "keyDown" : "rawKeyDown";
        if (types)
            params["text"] = toUtf8(std::wstring(1, event.character));
        m_modifiers |= modifierOf(event.vk);
    } else {
        params["type"] = "keyUp";
        m_modifiers &= ~modifierOf(event.vk);
    }
    (void)channel.call("Input.dispatchKeyEvent", params);
}

} // namespace ostrel
