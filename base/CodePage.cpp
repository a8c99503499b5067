#include "base/CodePage.h"

#include "base/GenericException.h"
#include "base/Text.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <new>

namespace ostrel {

namespace {

constexpr const char* ANSI_CODE_PAGE = "WINDOWS-1252";
constexpr const char* WIDE_ENCODING = "WCHAR_T";

// One conversion descriptor, closed on destruction. Descriptors are not shared between threads.
class Iconv {
public:
    // Throws when the system has no such conversion.
    Iconv(const char* to, const char* from)
        : m_cd(iconv_open(to, from))
    {
        if (!isOpen())
            throw GenericException(L"Text conversion from %s to %s is not available", from, to);
    }
    // Leaves the descriptor closed when the system has no such conversion.
    Iconv(const char* to, const char* from, std::nothrow_t)
        : m_cd(iconv_open(to, from))
    {
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    ~Iconv()
    {
        if (isOpen())
            iconv_close(m_cd);
    }
    [[nodiscard]] bool isOpen() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // Converts one step; returns false on a unit it cannot convert (input stays on it).
    bool convert(char*& in, std::size_t& inLeft, char*& out, std::size_t& outLeft)
    {
        while (inLeft > 0) {
            if (iconv(m_cd, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1))
                continue;
            if (errno == E2BIG)
                throw GenericException(L"Text conversion ran out of room");
            return false; // EILSEQ or EINVAL: the caller decides what the unit becomes
        }
        return true;
    }

    // Converts all of `in`; a sequence the target cannot take (or the source does not define)
    // is replaced by `replacement` and skipped by `skip(in)` bytes.
    template <typename Skip> std::string run(std::string_view in, std::string_view replacement, Skip skip)
    {
        std::string out;
        char buffer[256];
        auto* src = const_cast<char*>(in.data());
        std::size_t left = in.size();
        while (left > 0) {
            char* dst = buffer;
            std::size_t room = sizeof buffer;
            const std::size_t rc = ::iconv(m_cd, &src, &left, &dst, &room);
            out.append(buffer, static_cast<std::size_t>(dst - buffer));
            if (rc != static_cast<std::size_t>(-1) || errno == E2BIG)
                continue;
            // EILSEQ or EINVAL (an incomplete sequence at the end): replace and move on.
            out.append(replacement);
            const std::size_t n = std::min(left, skip(std::string_view(src, left)));
            src += n;
            left -= n;
        }
        char* dst = buffer;
        std::size_t room = sizeof buffer;
        ::iconv(m_cd, nullptr, nullptr, &dst, &room); // shift back to the initial state
        out.append(buffer, static_cast<std::size_t>(dst - buffer));
        return out;
    }

private:
    iconv_t m_cd;
};

// The code page agrees with Unicode below 0x80: ASCII text (most of what a page, a header or a
// URL holds) converts unit by unit without a conversion descriptor.
template <typename From> bool isAscii(From text)
{
    for (const auto unit : text)
        if (static_cast<std::uint32_t>(unit) >= 0x80)
            return false;
    return true;
}

// The iconv name of a Windows code page; null when glibc has no converter for it.
const char* iconvName(int codePage)
{
    switch (codePage) {
    case 874:
        return "CP874";
    case 932:
        return "CP932";
    case 936:
        return "CP936";
    case 949:
        return "CP949";
    case 950:
        return "CP950";
    case 1250:
        return "CP1250";
    case 1251:
        return "CP1251";
    case 1253:
        return "CP1253";
    case 1254:
        return "CP1254";
    case 1255:
        return "CP1255";
    case 1256:
        return "CP1256";
    case 1257:
        return "CP1257";
    case 1258:
        return "CP1258";
    case 1361:
        return "JOHAB";
    case 28591:
        return "ISO-8859-1";
    case 28592:
        return "ISO-8859-2";
    case 28593:
        return "ISO-8859-3";
    default:
        return nullptr; // 1200 cannot be a multibyte target on Windows either; no ISCII here
    }
}

std::size_t utf8SequenceLength(std::string_view s)
{
    const auto lead = static_cast<unsigned char>(s.front());
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

enum class Direction { ToPage, FromPage };

// UTF-8 to the page or back; empty when the page has no converter here.
template <typename Skip> std::optional<std::string> convertWithIconv(
    int codePage, Direction direction, std::string_view in, std::string_view replacement, Skip skip)
{
    const char* name = iconvName(codePage);
    if (!name)
        return std::nullopt;
    Iconv converter(
        direction == Direction::ToPage ? name : "UTF-8", direction == Direction::ToPage ? "UTF-8" : name, std::nothrow);
    if (!converter.isOpen())
        return std::nullopt;
    return converter.run(in, replacement, skip);
}

} // namespace

std::wstring ansiToWide(std::string_view bytes)
{
    if (isAscii(bytes))
        return std::wstring(bytes.begin(), bytes.end());
    Iconv iconv(WIDE_ENCODING, ANSI_CODE_PAGE);
    std::wstring text(bytes.size(), L'\0'); // one character per byte at most
    std::string input(bytes);
    char* in = input.data();
    std::size_t inLeft = input.size();
    char* out = reinterpret_cast<char*>(text.data());
    std::size_t outLeft = text.size() * sizeof(wchar_t);
    while (!iconv.convert(in, inLeft, out, outLeft)) {
        // A byte the code page leaves undefined stands for the control character of its value.
        *reinterpret_cast<wchar_t*>(out) = static_cast<wchar_t>(static_cast<unsigned char>(*in));
        out += sizeof(wchar_t);
        outLeft -= sizeof(wchar_t);
        ++in;
        --inLeft;
    }
    text.resize(text.size() - outLeft / sizeof(wchar_t));
    return text;
}

std::string wideToAnsi(std::wstring_view text)
{
    if (isAscii(text))
        return std::string(text.begin(), text.end());
    Iconv iconv(ANSI_CODE_PAGE, WIDE_ENCODING);
    std::string bytes(text.size(), '\0');
    std::wstring input(text);
    char* in = reinterpret_cast<char*>(input.data());
    std::size_t inLeft = input.size() * sizeof(wchar_t);
    char* out = bytes.data();
    std::size_t outLeft = bytes.size();
    while (!iconv.convert(in, inLeft, out, outLeft)) {
        const auto ch = static_cast<std::uint32_t>(*reinterpret_cast<const wchar_t*>(in));
        const bool undefinedByte = ch == 0x81 || ch == 0x8D || ch == 0x8F || ch == 0x90 || ch == 0x9D;
        *out++ = undefinedByte ? static_cast<char>(ch) : '?';
        --outLeft;
        in += sizeof(wchar_t);
        inLeft -= sizeof(wchar_t);
    }
    bytes.resize(bytes.size() - outLeft);
    return bytes;
}

std::optional<std::string> encodeCodePage(std::wstring_view text, int codePage)
{
    if (codePage == CODE_PAGE_ANSI || codePage == CODE_PAGE_WINDOWS_1252)
        return encodeWindows1252(text);
    if (codePage == CODE_PAGE_UTF8)
        return toUtf8(text);
    return convertWithIconv(codePage, Direction::ToPage, toUtf8(text), "?", utf8SequenceLength);
}

std::optional<std::wstring> decodeCodePage(std::string_view bytes, int codePage)
{
    if (codePage == CODE_PAGE_ANSI || codePage == CODE_PAGE_WINDOWS_1252)
        return decodeWindows1252(bytes);
    if (codePage == CODE_PAGE_UTF8)
        return fromUtf8(bytes);
    const auto utf8 = convertWithIconv(
        codePage, Direction::FromPage, bytes, "\xEF\xBF\xBD", [](std::string_view) { return std::size_t { 1 }; });
    if (!utf8)
        return std::nullopt;
    return fromUtf8(*utf8);
}

} // namespace ostrel
