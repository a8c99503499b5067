#pragma once
// Decimal integers read the way the "%d" conversion of the scanf family reads them: optional white
// space, an optional sign, then digits; whatever follows is the caller's.

#include <cstddef>
#include <optional>
#include <string_view>

namespace ostrel {

struct ScannedInteger {
    long long value = 0;
    std::size_t end = 0; // index of the first character after the digits
};

// None when no digit follows the white space and sign. A value beyond +-2^62 saturates there, so
// callers that clamp see the right sign and never an overflow.
[[nodiscard]] std::optional<ScannedInteger> scanInteger(std::wstring_view text);
// The value when it fits an int; none otherwise.
[[nodiscard]] std::optional<int> scanInt(std::wstring_view text);

} // namespace ostrel
