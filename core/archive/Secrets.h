#pragma once
// Values a script keeps but people must not read off what is made of it (what a tester typed
// into a password field): reports, exports, logs and labels show MASKED_SECRET in their place,
// while the script file, copies of items and the JMeter plan (which must log in) keep the value.

#include <cstdint>
#include <string>
#include <string_view>

namespace ostrel {

enum class Secrets : std::uint8_t {
    Kept, // the value itself (the script, copies, plans that replay it)
    Masked, // MASKED_SECRET instead (what people read)
};

inline constexpr std::wstring_view MASKED_SECRET = L"********";

// The value as it may be shown: masked when it is secret.
[[nodiscard]] inline std::wstring shownValue(const std::wstring& value, bool secret)
{
    return secret ? std::wstring(MASKED_SECRET) : value;
}

} // namespace ostrel
