#pragma once
// What the script editor offers on Ctrl+Space, decided without windows: the expression before the
// caret whose members are wanted, the fixed word lists of the objects every page script knows,
// the page script that lists any other object's members, and the editor's scroll width.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel::scriptcompletion {

// The object whose members complete the line, and how many characters of the member are typed.
struct Target {
    std::wstring expression;
    std::size_t typed = 0;

    friend bool operator==(const Target&, const Target&) = default;
};

// The line up to the caret -> the expression before its last ".", walked back to where it starts
// (brackets balanced, stopped by blanks, operators and punctuation outside brackets), and the
// text after that "." as typed. "window" with nothing typed when the line has no "." or the walk
// leaves nothing.
[[nodiscard]] Target findTarget(std::wstring_view line);

// The words every page knows for the automation object "ostrel", "Math" and "Date"; none for any
// other expression (the page is asked).
[[nodiscard]] std::optional<std::wstring_view> fixedWords(std::wstring_view expression);

// The page script that reports the members of `expression` through the automation object's
// result("getCompletions", status, words): status 0 with the words separated by blanks, 1 when
// the expression throws.
[[nodiscard]] std::wstring completionScript(std::wstring_view expression);

// The editor's horizontal scroll width for the text: 8 pixels per character of its longest line
// (lines split at CR and LF), at least 200.
[[nodiscard]] int scrollWidth(std::wstring_view text);

} // namespace ostrel::scriptcompletion
