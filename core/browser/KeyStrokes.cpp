/*
 * Translates keystroke text into key press and release events, and virtual key codes into X11
 * keysyms and DOM key names. parseKeys walks the text once: it looks up names in braces in
 * virtualKeyMap and asks keyScan about single characters, which answers with key code and modifier
 * bits in one number. keysymOf and domKeyOf start from the bare key code, without modifiers or
 * character. The tables do not change once built, so calls share no changing state.
 */
#include "core/browser/KeyStrokes.h"

#include <array>
#include <utility>

namespace ostrel {

namespace {

// A brace that does not start this prefix is an ordinary character: "{a}" types the two braces and
// the letter.
constexpr std::wstring_view VK_PREFIX = L"{VK_";
// The modifier bits lie above the low byte, which holds the virtual key code, so both fit in one
// number and a mask with 0xFF gets the key back.
constexpr std::uint16_t SHIFT_STATE = 0x100;
constexpr std::uint16_t CONTROL_STATE = 0x200;
constexpr std::uint16_t ALT_STATE = 0x400;

// Shifted and unshifted punctuation of a US keyboard: the character, its key, whether it needs Shift.
struct Punctuation {
    wchar_t character;
    // For the shifted digits this is the character code of the digit, since the virtual key codes
    // of the digit keys equal it.
    std::uint8_t vk;
    bool shift;
};
// Characters on the same key differ only in the Shift flag, as ";" and ":" on 0xBA. The closing
// parenthesis is handled in keyScan instead. The array size must match the number of entries: a
// larger size would add zeroed entries, and a NUL character would then match key 0.
constexpr std::array<Punctuation, 32> PUNCTUATION { {
    { L' ', 0x20, false },
    { L';', 0xBA, false },
    { L':', 0xBA, true },
    { L'=', 0xBB, false },
    { L'+', 0xBB, true },
    { L',', 0xBC, false },
    { L'<', 0xBC, true },
    { L'-', 0xBD, false },
    { L'_', 0xBD, true },
    { L'.', 0xBE, false },
    { L'>', 0xBE, true },
    { L'/', 0xBF, false },
    { L'?', 0xBF, true },
    { L'`', 0xC0, false },
    { L'~', 0xC0, true },
    { L'[', 0xDB, false },
    { L'{', 0xDB, true },
    { L'\\', 0xDC, false },
    { L'|', 0xDC, true },
    { L']', 0xDD, false },
    { L'}', 0xDD, true },
    { L'\'', 0xDE, false },
    { L'"', 0xDE, true },
    { L'!', '1', true },
    { L'@', '2', true },
    { L'#', '3', true },
    { L'$', '4', true },
    { L'%', '5', true },
    { L'^', '6', true },
    { L'&', '7', true },
    { L'*', '8', true },
    { L'(', '9', true },
} };

} // namespace

// The table is built on the first call, which the language makes thread-safe, and the returned
// reference stays valid for the rest of the run. Keys include "VK_" but no braces, and lookup is
// case-sensitive. Some codes have two names, as 0x15 for VK_KANA and VK_HANGUL, so a code does not
// lead back to a single name.
const std::map<std::wstring, std::uint8_t>& virtualKeyMap()
{
    static const std::map<std::wstring, std::uint8_t> table = [] {
        std::map<std::wstring, std::uint8_t> names {
            { L"VK_LBUTTON", 0x01 },
            { L"VK_RBUTTON", 0x02 },
            { L"VK_CANCEL", 0x03 },
            { L"VK_MBUTTON", 0x04 },
            { L"VK_XBUTTON1", 0x05 },
            { L"VK_XBUTTON2", 0x06 },
            { L"VK_BACK", 0x08 },
            { L"VK_TAB", 0x09 },
            { L"VK_CLEAR", 0x0C },
            { L"VK_RETURN", 0x0D },
            { L"VK_SHIFT", 0x10 },
            { L"VK_CONTROL", 0x11 },
            { L"VK_MENU", 0x12 },
            { L"VK_PAUSE", 0x13 },
            { L"VK_CAPITAL", 0x14 },
            { L"VK_KANA", 0x15 },
            { L"VK_HANGUL", 0x15 },
            { L"VK_JUNJA", 0x17 },
            { L"VK_FINAL", 0x18 },
            { L"VK_HANJA", 0x19 },
            { L"VK_KANJI", 0x19 },
            { L"VK_ESCAPE", 0x1B },
            { L"VK_CONVERT", 0x1C },
            { L"VK_NONCONVERT", 0x1D },
            { L"VK_ACCEPT", 0x1E },
            { L"VK_MODECHANGE", 0x1F },
            { L"VK_SPACE", 0x20 },
            { L"VK_PRIOR", 0x21 },
            { L"VK_NEXT", 0x22 },
            { L"VK_END", 0x23 },
            { L"VK_HOME", 0x24 },
            { L"VK_LEFT", 0x25 },
            { L"VK_UP", 0x26 },
            { L"VK_RIGHT", 0x27 },
            { L"VK_DOWN", 0x28 },
            { L"VK_SELECT", 0x29 },
            { L"VK_PRINT", 0x2A },
            { L"VK_EXECUTE", 0x2B },
            { L"VK_SNAPSHOT", 0x2C },
            { L"VK_INSERT", 0x2D },
            { L"VK_DELETE", 0x2E },
            { L"VK_HELP", 0x2F },
            { L"VK_LWIN", 0x5B },
            { L"VK_RWIN", 0x5C },
            { L"VK_APPS", 0x5D },
            { L"VK_SLEEP", 0x5F },
            { L"VK_MULTIPLY", 0x6A },
            { L"VK_ADD", 0x6B },
            { L"VK_SEPARATOR", 0x6C },
            { L"VK_SUBTRACT", 0x6D },
            { L"VK_DECIMAL", 0x6E },
            { L"VK_DIVIDE", 0x6F },
            { L"VK_NUMLOCK", 0x90 },
            { L"VK_SCROLL", 0x91 },
            { L"VK_LSHIFT", 0xA0 },
            { L"VK_RSHIFT", 0xA1 },
            { L"VK_LCONTROL", 0xA2 },
            { L"VK_RCONTROL", 0xA3 },
            { L"VK_LMENU", 0xA4 },
            { L"VK_RMENU", 0xA5 },
            { L"VK_BROWSER_BACK", 0xA6 },
            { L"VK_BROWSER_FORWARD", 0xA7 },
            { L"VK_BROWSER_REFRESH", 0xA8 },
            { L"VK_BROWSER_STOP", 0xA9 },
            { L"VK_BROWSER_SEARCH", 0xAA },
            { L"VK_BROWSER_FAVORITES", 0xAB },
            { L"VK_BROWSER_HOME", 0xAC },
            { L"VK_VOLUME_MUTE", 0xAD },
            { L"VK_VOLUME_DOWN", 0xAE },
            { L"VK_VOLUME_UP", 0xAF },
            { L"VK_MEDIA_NEXT_TRACK", 0xB0 },
            { L"VK_MEDIA_PREV_TRACK", 0xB1 },
            { L"VK_MEDIA_STOP", 0xB2 },
            { L"VK_MEDIA_PLAY_PAUSE", 0xB3 },
            { L"VK_LAUNCH_MAIL", 0xB4 },
            { L"VK_LAUNCH_MEDIA_SELECT", 0xB5 },
            { L"VK_LAUNCH_APP1", 0xB6 },
            { L"VK_LAUNCH_APP2", 0xB7 },
            { L"VK_OEM_1", 0xBA },
            { L"VK_OEM_PLUS", 0xBB },
            { L"VK_OEM_COMMA", 0xBC },
            { L"VK_OEM_MINUS", 0xBD },
            { L"VK_OEM_PERIOD", 0xBE },
            { L"VK_OEM_2", 0xBF },
            { L"VK_OEM_3", 0xC0 },
            { L"VK_OEM_4", 0xDB },
            { L"VK_OEM_5", 0xDC },
            { L"VK_OEM_6", 0xDD },
            { L"VK_OEM_7", 0xDE },
            { L"VK_OEM_8", 0xDF },
            { L"VK_OEM_102", 0xE2 },
            { L"VK_PROCESSKEY", 0xE5 },
            { L"VK_PACKET", 0xE7 },
            { L"VK_ATTN", 0xF6 },
            { L"VK_CRSEL", 0xF7 },
            { L"VK_EXSEL", 0xF8 },
            { L"VK_EREOF", 0xF9 },
            { L"VK_PLAY", 0xFA },
            { L"VK_ZOOM", 0xFB },
            { L"VK_NONAME", 0xFC },
            { L"VK_PA1", 0xFD },
            { L"VK_OEM_CLEAR", 0xFE },
        };
        // The digits of the number pad follow each other: VK_NUMPAD0 is 0x60 and VK_NUMPAD9 is
        // 0x69.
        for (int i = 0; i <= 9; ++i)
            names.emplace(L"VK_NUMPAD" + std::to_wstring(i), static_cast<std::uint8_t>(0x60 + i));
        // Counting starts at 1, hence the base one below the first key: VK_F1 is 0x6F + 1 = 0x70
        // and VK_F24 is 0x6F + 24 = 0x87.
        for (int i = 1; i <= 24; ++i)
            names.emplace(L"VK_F" + std::to_wstring(i), static_cast<std::uint8_t>(0x6F + i));
        return names;
    }();
    return table;
}

// The low byte of the answer is the key, the bits above it the modifiers to hold. Letter keys have
// the code of the capital letter, so "a" gives 0x41 and "A" gives 0x141. The mapping follows a US
// keyboard, whatever layout is in use.
std::optional<std::uint16_t> keyScan(wchar_t character)
{
    if (character >= L'a' && character <= L'z')
        return static_cast<std::uint16_t>(character - L'a' + 'A');
    if (character >= L'A' && character <= L'Z')
        return static_cast<std::uint16_t>(SHIFT_STATE | static_cast<std::uint16_t>(character));
    if (character >= L'0' && character <= L'9')
        return static_cast<std::uint16_t>(character);
    // The shifted 0 key: 0x100 with 0x30 gives 0x130.
    if (character == L')')
        return static_cast<std::uint16_t>(SHIFT_STATE | '0');
    // These control characters have keys of their own and need no modifier. A line feed is not
    // among them: parseKeys turns it into Return before it would ask here.
    if (character == L'\t')
        return vk::TAB;
    if (character == L'\r')
        return vk::RETURN;
    if (character == L'\b')
        return vk::BACK;
    if (character == L'\x1b')
        return vk::ESCAPE;
    for (const Punctuation& key : PUNCTUATION)
        if (key.character == character)
            return static_cast<std::uint16_t>((key.shift ? SHIFT_STATE : 0) | key.vk);
    // Other characters, such as accented letters, have no key here; parseKeys then lists them as
    // untypable.
    return std::nullopt;
}

// Each plain character becomes a press and a release, wrapped in Shift events where needed. "aB"
// gives A down, A up, Shift down, B down, B up, Shift up. Problems in the text do not throw: they
// are collected in the result beside the events, and the caller decides what to make of them.
ParsedKeys parseKeys(std::wstring_view text)
{
    ParsedKeys parsed;
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool pressOnly = false;
        bool releaseOnly = false;
        std::uint16_t key = 0;
        wchar_t character = 0;
        if (text.substr(i).starts_with(VK_PREFIX)) {
            const std::size_t close = text.find(L'}', i);
            if (close == std::wstring_view::npos) {
                // Without a closing brace the end of the name is unknown, so the rest of the text
                // is kept for the report and parsing ends. Events from the text before it stay in
                // the result.
                parsed.unterminated = std::wstring(text.substr(i));
                break;
            }
            // For "{VK_TAB:UP}" at position 0 the closing brace is at 10, so nine characters are
            // taken: "VK_TAB:UP". Cutting three more leaves "VK_TAB".
            std::wstring name(text.substr(i + 1, close - i - 1));
            // The loop's own increment then steps past the closing brace. This must come before
            // the exit for unknown names, or their text would be typed character by character.
            i = close;
            if (name.ends_with(L":UP")) {
                releaseOnly = true;
                name.resize(name.size() - 3);
            } else if (name.ends_with(L":DOWN")) {
                pressOnly = true;
                name.resize(name.size() - 5);
            }
            const auto found = virtualKeyMap().find(name);
            if (found == virtualKeyMap().end()) {
                // Reported without braces and suffix. The item adds no events, and parsing goes on
                // behind it.
                parsed.unknownNames.push_back(name);
                continue;
            }
            // A named key brings no modifier bits and leaves the character at 0, so "{VK_SPACE}"
            // is the key alone while a typed blank also carries its character.
            key = found->second;
        } else if (text[i] == L'\n') {
            key = vk::RETURN;
            // Return carries a carriage return as its character, the same as when the text itself
            // holds one.
            character = L'\r';
        } else if (const std::optional<std::uint16_t> scanned = keyScan(text[i])) {
            key = *scanned;
            character = text[i];
        } else {
            // No key types it: the sinks that can take text do (a page), the others leave it out.
            parsed.untypable.push_back(text[i]);
            // Key 0 marks an event that has only a character. It is a single press with no release
            // to match, and sendToDesktop skips it by that 0.
            parsed.events.push_back({ 0, true, text[i] });
            continue;
        }
        const auto vkCode = static_cast<std::uint8_t>(key & 0xFF);
        // Modifiers go down before the key and come up after it. Only named keys can be press-only
        // or release-only, and those have no modifier bits, so a modifier pressed here is also
        // released in the same round.
        if (!releaseOnly) {
            if (key & SHIFT_STATE)
                parsed.events.push_back({ vk::SHIFT, true, 0 });
            if (key & CONTROL_STATE)
                parsed.events.push_back({ vk::CONTROL, true, 0 });
            if (key & ALT_STATE)
                parsed.events.push_back({ vk::MENU, true, 0 });
            parsed.events.push_back({ vkCode, true, character });
        }
        // "{VK_SHIFT:DOWN}a{VK_SHIFT:UP}" thus holds Shift around the letter: Shift down, A down,
        // A up, Shift up. The event for the letter still carries the character "a", because the
        // parser does not track keys held this way.
        if (!pressOnly) {
            parsed.events.push_back({ vkCode, false, character });
            if (key & SHIFT_STATE)
                parsed.events.push_back({ vk::SHIFT, false, 0 });
            if (key & CONTROL_STATE)
                parsed.events.push_back({ vk::CONTROL, false, 0 });
            if (key & ALT_STATE)
                parsed.events.push_back({ vk::MENU, false, 0 });
        }
    }
    return parsed;
}

// The result is the keysym of the unshifted key, because Shift arrives as an event of its own: ":"
// is Shift and then the key of ";". A code without a mapping, such as that of a mouse button,
// gives 0, which sendToDesktop reports as a missing key.
std::uint32_t keysymOf(std::uint8_t vkCode)
{
    if (vkCode >= 'A' && vkCode <= 'Z')
        return static_cast<std::uint32_t>(vkCode - 'A' + 'a'); // the unshifted letter
    // For digits the virtual key code, the character code and the keysym are the same number.
    if (vkCode >= '0' && vkCode <= '9')
        return vkCode;
    // Both ranges run in step, so the offset carries over: 0x65, the 5 of the number pad, gives
    // 0xFFB5.
    if (vkCode >= 0x60 && vkCode <= 0x69)
        return 0xFFB0u + (vkCode - 0x60u); // KP_0 ..
    // F24 at 0x87 is 0x17 above the first key and gives 0xFFD5.
    if (vkCode >= 0x70 && vkCode <= 0x87)
        return 0xFFBEu + (vkCode - 0x70u); // F1 ..
    // Shift, Control and Alt without a side share the keysym of the left key: 0x10 and 0xA0 both
    // give 0xFFE1. Only the codes for the right side differ.
    static const std::map<std::uint8_t, std::uint32_t> keys {
        { 0x08, 0xFF08 },
        { 0x09, 0xFF09 },
        { 0x0C, 0xFF0B },
        { 0x0D, 0xFF0D },
        { 0x10, 0xFFE1 },
        { 0x11, 0xFFE3 },
        { 0x12, 0xFFE9 },
        { 0x13, 0xFF13 },
        { 0x14, 0xFFE5 },
        { 0x1B, 0xFF1B },
        { 0x20, 0x0020 },
        { 0x21, 0xFF55 },
        { 0x22, 0xFF56 },
        { 0x23, 0xFF57 },
        { 0x24, 0xFF50 },
        { 0x25, 0xFF51 },
        { 0x26, 0xFF52 },
        { 0x27, 0xFF53 },
        { 0x28, 0xFF54 },
        { 0x29, 0xFF60 },
        { 0x2A, 0xFF61 },
        { 0x2B, 0xFF62 },
        { 0x2C, 0xFF61 },
        { 0x2D, 0xFF63 },
        { 0x2E, 0xFFFF },
        { 0x2F, 0xFF6A },
        { 0x5B, 0xFFEB },
        { 0x5C, 0xFFEC },
        { 0x5D, 0xFF67 },
        { 0x6A, 0xFFAA },
        { 0x6B, 0xFFAB },
        { 0x6C, 0xFFAC },
        { 0x6D, 0xFFAD },
        { 0x6E, 0xFFAE },
        { 0x6F, 0xFFAF },
        { 0x90, 0xFF7F },
        { 0x91, 0xFF14 },
        { 0xA0, 0xFFE1 },
        { 0xA1, 0xFFE2 },
        { 0xA2, 0xFFE3 },
        { 0xA3, 0xFFE4 },
        { 0xA4, 0xFFE9 },
        { 0xA5, 0xFFEA },
        { 0xBA, ';' },
        { 0xBB, '=' },
        { 0xBC, ',' },
        { 0xBD, '-' },
        { 0xBE, '.' },
        { 0xBF, '/' },
        { 0xC0, '`' },
        { 0xDB, '[' },
        { 0xDC, '\\' },
        { 0xDD, ']' },
        { 0xDE, '\'' },
    };
    const auto found = keys.find(vkCode);
    return found == keys.end() ? 0 : found->second;
}

// Gives names only to keys that type no character, plus Tab and Enter. Letters, digits,
// punctuation and the space bar give an empty string, so a caller has to be ready for that.
std::wstring domKeyOf(std::uint8_t vkCode)
{
    static const std::map<std::uint8_t, std::wstring> keys {
        { 0x08, L"Backspace" },
        { 0x09, L"Tab" },
        { 0x0D, L"Enter" },
        { 0x10, L"Shift" },
        { 0x11, L"Control" },
        { 0x12, L"Alt" },
        { 0x13, L"Pause" },
        { 0x14, L"CapsLock" },
        { 0x1B, L"Escape" },
        { 0x21, L"PageUp" },
        { 0x22, L"PageDown" },
        { 0x23, L"End" },
        { 0x24, L"Home" },
        { 0x25, L"ArrowLeft" },
        { 0x26, L"ArrowUp" },
        { 0x27, L"ArrowRight" },
        { 0x28, L"ArrowDown" },
        { 0x2D, L"Insert" },
        { 0x2E, L"Delete" },
        { 0xA0, L"Shift" },
        { 0xA1, L"Shift" },
        { 0xA2, L"Control" },
        { 0xA3, L"Control" },
        { 0xA4, L"Alt" },
        { 0xA5, L"Alt" },
    };
    if (vkCode >= 0x70 && vkCode <= 0x87)
        return L"F" + std::to_wstring(vkCode - 0x6F);
    const auto found = keys.find(vkCode);
    return found == keys.end() ? std::wstring {} : found->second;
}

} // namespace ostrel
