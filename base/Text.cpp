/*
 * Converts between wide text and UTF-8, trims text, and formats printf-like patterns from typed
 * arguments. The converters put U+FFFD in place of what is not valid Unicode instead of failing.
 * formatArgs() parses a pattern and takes arguments from the list in order; it sends text
 * conversions to formatText() and numbers to formatNumber(), which writes plain integers itself
 * and leaves the rest to printNumber(). An argument carries its own type, so a conversion that
 * does not match it converts the value rather than misreading memory.
 */
#include "base/Text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cwchar>
#include <cwctype>
#include <iterator>

namespace ostrel {

std::string toUtf8(std::wstring_view text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        auto cp = static_cast<std::uint32_t>(wc);
        // Surrogates and values above U+10FFFF have no valid UTF-8 form. The unsigned cast above
        // makes a negative wchar_t a large value, so it is caught here too.
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            cp = 0xFFFD;
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            // The lead byte takes the top 4 bits and the two others 6 each: U+20AC becomes E2 82
            // AC.
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// Strips characters of the set `space` from both ends; text made up of nothing else gives an empty
// string.
std::wstring trimmed(std::wstring_view text, std::wstring_view space)
{
    const auto first = text.find_first_not_of(space);
    if (first == std::wstring_view::npos)
        return {};
    // A character outside the set exists by now, so the second search cannot fail. With blanks as
    // the set, "  a b " has first 2 and last 4, hence length 3: "a b".
    return std::wstring(text.substr(first, text.find_last_not_of(space) - first + 1));
}

// The result points into the caller's text and must not outlive it.
std::string_view trimmedView(std::string_view text, std::string_view space)
{
    const std::size_t first = text.find_first_not_of(space);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// Decodes strictly. A bad sequence yields one U+FFFD and skips one byte only, so decoding picks up
// again at the next byte that can start a character: C3 41 gives U+FFFD and then "A".
std::wstring fromUtf8(std::string_view text)
{
    std::wstring out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        std::uint32_t cp = 0;
        std::size_t len = 0;
        if (c < 0x80) {
            cp = c;
            len = 1;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            len = 2;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            len = 3;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            len = 4;
        } else {
            // A continuation byte without a lead, or F8 and above, cannot start a sequence.
            out += L'\uFFFD';
            ++i;
            continue;
        }
        // Checked before the loop below reads the continuation bytes, which would otherwise run
        // past the end. A text ending in E2 82 gives two U+FFFD, one for each byte.
        if (i + len > n) {
            out += L'\uFFFD';
            ++i;
            continue;
        }
        bool ok = true;
        for (std::size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // A longer form than the value needs is refused, so a character has one accepted encoding:
        // C0 80 would decode to 0, which fits in one byte.
        const bool overlong = (len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
        if (!ok || overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out += L'\uFFFD';
            ++i;
            continue;
        }
        out += static_cast<wchar_t>(cp);
        i += len;
    }
    return out;
}

namespace {

// The value an integer conversion prints: always 64-bit, whatever length modifier the text
// carried. Hex and octal of a negative 32-bit value print as the 32-bit pattern, as on the
// platform whose files and logs we keep compatible with.
long long integerValue(const FormatArg& arg, wchar_t conv)
{
    // Stays 0 for a text argument. A double loses its fraction: 2.9 gives 2.
    long long value = 0;
    if (const auto* i = std::get_if<std::int64_t>(&arg))
        value = *i;
    else if (const auto* u = std::get_if<std::uint64_t>(&arg))
        value = static_cast<long long>(*u);
    else if (const auto* d = std::get_if<double>(&arg))
        value = static_cast<long long>(*d);
    else if (const auto* ptr = std::get_if<const void*>(&arg))
        value = static_cast<long long>(reinterpret_cast<std::uintptr_t>(*ptr));
    // With %x, -1 prints as ffffffff, while -2147483649, below the 32-bit range, keeps all 64
    // bits: ffffffff7fffffff. %u is not narrowed, so -1 prints there as 18446744073709551615.
    if (conv == L'x' || conv == L'X' || conv == L'o')
        value = (value < 0 && value >= INT32_MIN) ? static_cast<long long>(static_cast<std::uint32_t>(value)) : value;
    return value;
}

// Through the wide printf, whose frames take some 6 KB of stack with the buffer: below a load-test
// session's waiting frames that is a page more of every session's stack kept resident.
[[gnu::noinline]] std::wstring printNumber(const std::wstring& spec, const FormatArg& arg, wchar_t conv)
{
    // Large enough for the limits formatArgs() sets, width 400 and precision 100: the largest
    // double in %f has 309 digits before the point, so sign, point and 100 decimals bring it to
    // 411.
    wchar_t buffer[512];
    std::wstring fmt = spec;
    int written = -1;
    const bool isFloat = conv == L'f' || conv == L'F' || conv == L'g' || conv == L'G' || conv == L'e' || conv == L'E';
    if (isFloat) {
        double value = 0;
        if (const auto* d = std::get_if<double>(&arg))
            value = *d;
        else if (const auto* i = std::get_if<std::int64_t>(&arg))
            value = static_cast<double>(*i);
        else if (const auto* u = std::get_if<std::uint64_t>(&arg))
            value = static_cast<double>(*u);
        fmt += conv;
        written = std::swprintf(buffer, std::size(buffer), fmt.c_str(), value);
    } else if (conv == L'c') {
        std::int64_t value = 0;
        if (const auto* i = std::get_if<std::int64_t>(&arg))
            value = *i;
        else if (const auto* u = std::get_if<std::uint64_t>(&arg))
            value = static_cast<std::int64_t>(*u);
        // The l makes the conversion take a wide character, matching the wint_t passed.
        fmt += L"lc";
        written = std::swprintf(buffer, std::size(buffer), fmt.c_str(), static_cast<wint_t>(value));
    } else {
        const long long value = integerValue(arg, conv);
        const bool isUnsigned = conv == L'u' || conv == L'x' || conv == L'X' || conv == L'o';
        // The value passed is 64 bits wide, so the length modifier must be ll, whatever the
        // pattern said.
        fmt += L"ll";
        fmt += conv == L'i' ? L'd' : conv;
        written = isUnsigned
            ? std::swprintf(buffer, std::size(buffer), fmt.c_str(), static_cast<unsigned long long>(value))
            : std::swprintf(buffer, std::size(buffer), fmt.c_str(), value);
    }
    return written < 0 ? std::wstring() : std::wstring(buffer, static_cast<std::size_t>(written));
}

// A plain integer conversion ("%d", "%x": no flags, width or precision), the form of nearly every
// number a played request formats, is written without the wide printf.
std::wstring formatNumber(const std::wstring& spec, const FormatArg& arg, wchar_t conv)
{
    // The spec comes without its conversion letter, so a size of 1 means just the "%".
    const bool plainInteger = spec.size() == 1 && std::wstring_view(L"diuxXo").find(conv) != std::wstring_view::npos;
    if (!plainInteger)
        return printNumber(spec, arg, conv);
    const long long value = integerValue(arg, conv);
    std::array<char, 24> digits {}; // a 64-bit value in octal takes 22
    const std::to_chars_result written = conv == L'd' || conv == L'i'
        ? std::to_chars(digits.data(), digits.data() + digits.size(), value)
        : std::to_chars(digits.data(), digits.data() + digits.size(), static_cast<unsigned long long>(value),
            conv == L'o' ? 8 : (conv == L'u' ? 10 : 16));
    std::wstring text(digits.data(), written.ptr);
    // to_chars writes hex digits in lower case.
    if (conv == L'X')
        for (wchar_t& digit : text)
            digit = static_cast<wchar_t>(std::towupper(digit));
    return text;
}

// Accepts numbers for %s as well; a double shows six decimals, so 2.5 becomes 2.500000. A pointer
// gives empty text.
std::wstring formatText(const std::wstring& flags, int width, int precision, const FormatArg& arg)
{
    std::wstring text;
    if (const auto* s = std::get_if<std::wstring>(&arg))
        text = *s;
    else if (const auto* i = std::get_if<std::int64_t>(&arg))
        text = std::to_wstring(*i);
    else if (const auto* u = std::get_if<std::uint64_t>(&arg))
        text = std::to_wstring(*u);
    else if (const auto* d = std::get_if<double>(&arg))
        text = std::to_wstring(*d);
    // The cut comes before the padding, so the width applies to what is left: "%5.2s" with "abc"
    // gives three blanks and "ab".
    if (precision >= 0 && static_cast<std::size_t>(precision) < text.size())
        text.resize(static_cast<std::size_t>(precision));
    if (width > 0 && static_cast<std::size_t>(width) > text.size()) {
        const std::wstring pad(static_cast<std::size_t>(width) - text.size(), L' ');
        text = flags.find(L'-') != std::wstring::npos ? text + pad : pad + text;
    }
    return text;
}

} // namespace

// `i` stands at the "%" while `j` runs ahead over flags, width, precision and length modifiers to
// the conversion letter, so the original text can still be copied when the conversion is unknown
// or cut short. `next` is the argument to use next.
std::wstring formatArgs(std::wstring_view format, const std::vector<FormatArg>& args)
{
    std::wstring out;
    out.reserve(format.size() + 16 * args.size());
    std::size_t next = 0;
    const std::size_t n = format.size();
    for (std::size_t i = 0; i < n; ++i) {
        const wchar_t c = format[i];
        if (c != L'%') {
            out += c;
            continue;
        }
        if (i + 1 < n && format[i + 1] == L'%') {
            out += L'%';
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        std::wstring flags;
        // A leading 0 is taken as a flag here, not as part of the width: "%05d" with 42 has flag 0
        // and width 5 and prints 00042.
        while (j < n && std::wstring_view(L"-+ #0").find(format[j]) != std::wstring_view::npos)
            flags += format[j++];
        int width = -1;
        int precision = -1;
        // Reads digits or a "*", which takes its value from the argument list. The target keeps
        // its earlier value when neither is there.
        auto readNumber = [&](int& target) {
            if (j < n && format[j] == L'*') {
                ++j;
                if (next < args.size()) {
                    if (const auto* v = std::get_if<std::int64_t>(&args[next]))
                        target = static_cast<int>(*v);
                    // The argument is used up even when it is not a signed integer, so that the
                    // later conversions stay in step.
                    ++next;
                }
                return;
            }
            if (j < n && format[j] >= L'0' && format[j] <= L'9') {
                target = 0;
                // The bound stops the number at six digits, 999999 at most, well before an int
                // could overflow.
                while (j < n && format[j] >= L'0' && format[j] <= L'9' && target < 100000)
                    target = target * 10 + (format[j++] - L'0');
            }
        };
        readNumber(width);
        if (j < n && format[j] == L'.') {
            ++j;
            // A point without digits means precision 0, as in printf; -1 stands for no precision
            // given.
            precision = 0;
            readNumber(precision);
        }
        // Length modifiers are skipped because the argument knows its own type. The 6 and 4 in the
        // set belong to I64, so "%I64d" reads as "%d".
        while (j < n && std::wstring_view(L"hlLqjztI64").find(format[j]) != std::wstring_view::npos)
            ++j;
        // The pattern ends inside a conversion: its text is copied as it stands, so "100%" stays
        // "100%".
        if (j >= n) {
            out.append(format.substr(i));
            break;
        }
        const wchar_t conv = format[j];
        // Stands in for a missing argument of %s, which then prints only its padding. The numeric
        // conversions print nothing in that case.
        const FormatArg empty { std::wstring() };
        const FormatArg& arg = next < args.size() ? args[next] : empty;
        if (std::wstring_view(L"sS").find(conv) != std::wstring_view::npos) {
            out += formatText(flags, width, precision, arg);
            ++next;
        } else if (std::wstring_view(L"diuxXocfFgGeE").find(conv) != std::wstring_view::npos) {
            if (next < args.size()) {
                std::wstring spec = L"%" + flags;
                // These limits keep the output within the buffer of printNumber().
                if (width >= 0)
                    spec += std::to_wstring(std::min(width, 400));
                if (precision >= 0)
                    spec += L"." + std::to_wstring(std::min(precision, 100));
                out += formatNumber(spec, arg, conv);
            }
            ++next;
        } else if (conv == L'p') {
            // Printed as hex with a 0x prefix, which printf leaves off for zero. The "#" makes the
            // spec longer than a bare "%", so this goes through printNumber().
            if (next < args.size())
                out += formatNumber(L"%#", arg, L'x');
            ++next;
        } else {
            // Unknown conversion: keep the text as it stands.
            out.append(format.substr(i, j - i + 1));
        }
        // The loop's own increment then steps past the conversion letter.
        i = j;
    }
    return out;
}

} // namespace ostrel
