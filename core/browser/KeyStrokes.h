#pragma once
// The keys a keystroke item types, as key presses and releases. The text is read character by
// character: "{VK_NAME}" is a named virtual key (":UP" only releases it, ":DOWN" only presses it),
// any other character is typed through a US keyboard layout, with Shift, Control and Alt pressed
// around it as the character needs; a line feed is Return. Keys are Windows virtual-key codes,
// which the sinks turn into their own (X11 keysyms, DevTools key events). Pure functions.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

struct KeyEvent {
    std::uint8_t vk = 0;
    bool press = true;
    // The character the key types, for keys that type one (0 for named keys and modifiers).
    wchar_t character = 0;
    bool operator==(const KeyEvent&) const = default;
};

struct ParsedKeys {
    std::vector<KeyEvent> events;
    // Named keys the table does not know ("Unable to map virtual key [%s] to known virtual key").
    std::vector<std::wstring> unknownNames;
    // The text from an unterminated "{VK_" on, which was not sent; empty when all was read.
    std::wstring unterminated;
    // Characters the layout cannot type; they are sent as their text where the sink can (a page),
    // else left out.
    std::vector<wchar_t> untypable;
};

namespace vk {
inline constexpr std::uint8_t BACK = 0x08, TAB = 0x09, RETURN = 0x0D, SHIFT = 0x10, CONTROL = 0x11, MENU = 0x12,
                              ESCAPE = 0x1B, SPACE = 0x20;
} // namespace vk

// The named keys, by their names ("VK_TAB"), each with the Windows code of that name.
[[nodiscard]] const std::map<std::wstring, std::uint8_t>& virtualKeyMap();
// The key and shift state (0x100 Shift, 0x200 Control, 0x400 Alt) that types the character on a
// US keyboard; none when it has no key there.
[[nodiscard]] std::optional<std::uint16_t> keyScan(wchar_t character);
[[nodiscard]] ParsedKeys parseKeys(std::wstring_view text);
// The X11 keysym of the key; 0 for keys without one.
[[nodiscard]] std::uint32_t keysymOf(std::uint8_t vk);
// The DOM key name of a key that types no character ("Enter", "Tab", "ArrowLeft", "Shift");
// empty when unknown.
[[nodiscard]] std::wstring domKeyOf(std::uint8_t vk);

} // namespace ostrel
