#pragma once
// The 8-bit code page of old script files: Windows-1252, converted through iconv. Every byte maps
// to one character and back, including the five bytes that Windows-1252 leaves undefined (they
// stand for U+0081, U+008D, U+008F, U+0090 and U+009D), so 8-bit text survives a round trip.

#include <string>
#include <string_view>

namespace ostrel {

// 8-bit text in the ANSI code page as model text.
[[nodiscard]] std::wstring ansiToWide(std::string_view bytes);
// Model text in the ANSI code page; characters the code page lacks become "?".
[[nodiscard]] std::string wideToAnsi(std::wstring_view text);

} // namespace ostrel
