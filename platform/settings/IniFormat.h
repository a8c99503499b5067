#pragma once
// The INI text of the settings files, read and written as the desktop program has always kept
// them (Qt's INI format): "[Section]" lines with keys "name=value", names percent-encoded
// ("Log%20File"), values escaped C-style and quoted where they hold ';', ',' or '=' or start or
// end with a space, UTF-8, a comma-separated value a list, and values starting with '@' typed
// ("@ByteArray(...)", "@Invalid()"; a text starting with '@' is written "@@..."). Values this
// program does not write (lists, typed values) are kept as they are when the file is rewritten.

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::settings::ini {

// A value in its written form, unescaped: a text, or a list of texts (two or more) when the line
// held commas outside quotes. A text starting with '@' is typed; "@@" stands for a plain '@'.
struct Value {
    std::vector<std::wstring> parts;
    bool isList = false;

    bool operator==(const Value&) const = default;
};

// Values by key: "Section/name", or "name" in the general section.
using Keys = std::map<std::wstring, Value>;

// The keys of an INI file's bytes. False in `wellFormed` for a section line without ']' or a key
// line without '=' (the rest is read all the same).
[[nodiscard]] Keys parse(std::string_view bytes, bool& wellFormed);

// The file's bytes for these keys: sections by name (the general section first), keys by name
// within a section.
[[nodiscard]] std::string write(const Keys& keys);

// The value a text is stored as, and the text a value reads as: nothing for "@Invalid()", an
// empty text for a list or a typed value that is no text.
[[nodiscard]] Value fromText(std::wstring_view text);
[[nodiscard]] bool toText(const Value& value, std::wstring& text);

// "Section/name" with runs of '/' made one and none at either end.
[[nodiscard]] std::wstring normalizedKey(std::wstring_view key);

} // namespace ostrel::settings::ini
