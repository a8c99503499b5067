#pragma once
// Escaping of values written into hand-built XML (exports, reports, item fragments).

#include <string>
#include <string_view>

namespace ostrel {

// Replaces "&", ">", "<", the double quote and the apostrophe by their entities ("&" first, so
// entities are not escaped twice), and every control character other than 9 to 13 (tab, line
// feed, vertical tab, form feed, carriage return) by "?".
[[nodiscard]] std::wstring replaceXmlEntities(std::wstring_view text);

} // namespace ostrel
