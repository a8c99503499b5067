/*
 * Walks the text once with a single index, past white space, one sign and the digits, building the
 * value as it goes; scanInt() narrows that result to an int.
 */
#include "base/NumberScan.h"

#include <climits>
#include <cwctype>

namespace ostrel {

namespace {

constexpr long long SATURATION = 1LL << 62;

} // namespace

std::optional<ScannedInteger> scanInteger(std::wstring_view text)
{
    std::size_t at = 0;
    while (at < text.size() && std::iswspace(static_cast<wint_t>(text[at])))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == L'+' || text[at] == L'-'))
        negative = text[at++] == L'-';
    const std::size_t digits = at;
    long long value = 0;
    // Past this the next digit could overflow: the value saturates instead.
    constexpr long long LAST_SAFE = (SATURATION - 9) / 10;
    // Digits are still consumed once the value has saturated, so the end index lies past the whole
    // number.
    for (; at < text.size() && text[at] >= L'0' && text[at] <= L'9'; ++at)
        value = value <= LAST_SAFE ? value * 10 + (text[at] - L'0') : SATURATION;
    if (at == digits)
        return std::nullopt;
    if (value > SATURATION)
        value = SATURATION;
    // For "  -12px" this gives -12 and 5: the index counts from the start of the text, white space
    // and sign included.
    return ScannedInteger { negative ? -value : value, at };
}

std::optional<int> scanInt(std::wstring_view text)
{
    const std::optional<ScannedInteger> scanned = scanInteger(text);
    if (!scanned || scanned->value < INT_MIN || scanned->value > INT_MAX)
        return std::nullopt;
    return static_cast<int>(scanned->value);
}

} // namespace ostrel
