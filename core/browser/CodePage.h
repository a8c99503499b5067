#pragma once
// Conversions between wide text and the bytes of a Windows code page, as pages and form data
// recorded on Windows expect them. Code page 0 stands for the Windows "ANSI" page, which is
// Windows-1252 here.

#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

constexpr int CODE_PAGE_ANSI = 0;
constexpr int CODE_PAGE_WINDOWS_1252 = 1252;
constexpr int CODE_PAGE_UTF8 = 65001;

// Wide text to bytes. A character the page cannot hold becomes "?", as the Windows conversion
// does. Empty when the page itself is not supported here (for example the ISCII pages).
[[nodiscard]] std::optional<std::string> encodeCodePage(std::wstring_view text, int codePage);
// Bytes to wide text. A byte sequence the page does not define becomes U+FFFD. Empty when the
// page itself is not supported here.
[[nodiscard]] std::optional<std::wstring> decodeCodePage(std::string_view bytes, int codePage);

// Windows-1252 never fails: unmappable characters become "?", and the five bytes the page leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) decode to the control characters of the same value,
// so every byte string round-trips.
[[nodiscard]] std::string encodeWindows1252(std::wstring_view text);
[[nodiscard]] std::wstring decodeWindows1252(std::string_view bytes);

} // namespace ostrel
