#pragma once
// The string-table texts the toolkit's own windows show (tool tips, questions). Looked up after
// the program's and the library's tables, so either can override them. Kept byte for byte.

#include <map>
#include <string>

namespace ostrel {

[[nodiscard]] const std::map<unsigned, std::wstring>& toolkitStrings();
// StringTable::find, then the toolkit's texts; empty when neither has the id.
[[nodiscard]] std::wstring toolkitString(unsigned id);

} // namespace ostrel
