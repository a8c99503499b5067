#pragma once
// Text helpers shared by every layer. Model text is std::wstring; conversions happen at the edges.

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace ostrel {

[[nodiscard]] std::string toUtf8(std::wstring_view text);
// Invalid UTF-8 sequences become U+FFFD; nothing is dropped silently.
[[nodiscard]] std::wstring fromUtf8(std::string_view text);
// The text without the leading and trailing characters of that set.
[[nodiscard]] std::wstring trimmed(std::wstring_view text, std::wstring_view space = L" \t\r\n");
// The same for bytes (protocol text), as a view into the text given.
[[nodiscard]] std::string_view trimmedView(std::string_view text, std::string_view space = " \t\r\n");

// One argument of format(): integers, floating point, text (wide or UTF-8) or a pointer.
using FormatArg = std::variant<std::int64_t, std::uint64_t, double, std::wstring, const void*>;

namespace detail {
template <typename T> FormatArg toFormatArg(const T& value)
{
    using D = std::decay_t<T>;
    if constexpr (std::is_same_v<D, bool>)
        return FormatArg { std::int64_t { value ? 1 : 0 } };
    else if constexpr (std::is_same_v<D, wchar_t>)
        return FormatArg { std::int64_t { static_cast<std::int64_t>(value) } };
    else if constexpr (std::is_integral_v<D> && std::is_signed_v<D>)
        return FormatArg { std::int64_t { value } };
    else if constexpr (std::is_integral_v<D>)
        return FormatArg { std::uint64_t { value } };
    else if constexpr (std::is_enum_v<D>)
        return FormatArg { static_cast<std::int64_t>(value) };
    else if constexpr (std::is_floating_point_v<D>)
        return FormatArg { double { value } };
    else if constexpr (std::is_convertible_v<const T&, std::wstring_view>)
        return FormatArg { std::wstring(std::wstring_view(value)) };
    else if constexpr (std::is_convertible_v<const T&, std::string_view>)
        return FormatArg { fromUtf8(std::string_view(value)) };
    else if constexpr (std::is_pointer_v<D>)
        return FormatArg { static_cast<const void*>(value) };
    else
        static_assert(sizeof(T) == 0, "unsupported format argument");
}
} // namespace detail

// printf-style formatting of the system's message texts ("%s", "%d", "%x", "%5.2f", "%%" ...).
// Each argument is formatted by its own type, so "%s" takes wide or UTF-8 text alike and a
// mismatched or missing argument can never read garbage: a missing one prints as nothing.
[[nodiscard]] std::wstring formatArgs(std::wstring_view format, const std::vector<FormatArg>& args);

template <typename... Args> [[nodiscard]] std::wstring format(std::wstring_view fmt, const Args&... args)
{
    return formatArgs(fmt, std::vector<FormatArg> { detail::toFormatArg(args)... });
}

} // namespace ostrel
