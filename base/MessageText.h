#pragma once
// Values as messages quote them. A message (an exception's, a playback warning's, a console
// line) is made again and again and kept under the item: a value of megabytes (a URL, a page)
// copied whole into each makes play cost the square of its size. Messages quote a bounded
// beginning of such values instead; data (XML, URLs sent, files) always keeps every character.

#include <cstddef>
#include <string>
#include <string_view>

namespace ostrel {

// The most characters of one value that a message quotes; a longer one is cut there and ends in
// MESSAGE_CUT_MARK.
inline constexpr std::size_t MESSAGE_ARGUMENT_LIMIT = 2048;
// The most characters of a whole message: room for a few quoted values and their text.
inline constexpr std::size_t MESSAGE_LIMIT = 4 * MESSAGE_ARGUMENT_LIMIT;
inline constexpr std::wstring_view MESSAGE_CUT_MARK = L"...";

// The value as a message quotes it: at most MESSAGE_ARGUMENT_LIMIT characters, then the mark.
// Only what is kept is copied (and, from UTF-8, converted; never cut inside a character).
[[nodiscard]] std::wstring messageArgument(std::wstring_view value);
[[nodiscard]] std::wstring messageArgument(std::string_view utf8);
[[nodiscard]] std::string messageArgumentUtf8(std::string_view utf8);
// A whole message cut to MESSAGE_LIMIT characters, then the mark.
[[nodiscard]] std::wstring boundedMessage(std::wstring message);

} // namespace ostrel
