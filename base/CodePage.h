#pragma once
// Conversions between wide text and the bytes of Windows code pages, over iconv. Old script files
// hold 8-bit text in the "ANSI" page, Windows-1252 here; pages and form data recorded on Windows
// name other pages by number. Code page 0 stands for the ANSI page.

#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

constexpr int CODE_PAGE_ANSI = 0;
constexpr int CODE_PAGE_WINDOWS_1252 = 1252;
constexpr int CODE_PAGE_UTF8 = 65001;

// 8-bit text in the ANSI code page as model text. Every byte maps to one character and back,
// including the five bytes that Windows-1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D stand
// for the control characters of the same value), so 8-bit text survives a round trip.
[[nodiscard]] std::wstring ansiToWide(std::string_view bytes);
// Model text in the ANSI code page; characters the code page lacks become "?".
[[nodiscard]] std::string wideToAnsi(std::wstring_view text);

// The same conversions under the names the page code uses.
[[nodiscard]] inline std::string encodeWindows1252(std::wstring_view text) { return wideToAnsi(text); }
[[nodiscard]] inline std::wstring decodeWindows1252(std::string_view bytes) { return ansiToWide(bytes); }

// Wide text to bytes. A character the page cannot hold becomes "?", as the Windows conversion
// does. Empty when the page itself is not supported here (for example the ISCII pages).
[[nodiscard]] std::optional<std::string> encodeCodePage(std::wstring_view text, int codePage);
// Bytes to wide text. A byte sequence the page does not define becomes U+FFFD. Empty when the
// page itself is not supported here.
[[nodiscard]] std::optional<std::wstring> decodeCodePage(std::string_view bytes, int codePage);

} // namespace ostrel
