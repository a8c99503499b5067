#include "core/browser/CodePage.h"

#include "core/model/CodePage.h"

#include "core/model/Text.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstdint>

namespace ostrel {
namespace {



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

// One iconv descriptor, closed on destruction.
class Converter {
public:
    Converter(const char* to, const char* from)
        : m_cd(::iconv_open(to, from))
    {
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    ~Converter()
    {
        if (isOpen())
            ::iconv_close(m_cd);
    }
    [[nodiscard]] bool isOpen() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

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
template <typename Skip>
std::optional<std::string> convertWithIconv(
    int codePage, Direction direction, std::string_view in, std::string_view replacement, Skip skip)
{
    const char* name = iconvName(codePage);
    if (!name)
        return std::nullopt;
    Converter converter(
        direction == Direction::ToPage ? name : "UTF-8", direction == Direction::ToPage ? "UTF-8" : name);
    if (!converter.isOpen())
        return std::nullopt;
    return converter.run(in, replacement, skip);
}

} // namespace

// One Windows-1252 table serves archives and pages alike.
std::string encodeWindows1252(std::wstring_view text)
{
    return wideToAnsi(text);
}

std::wstring decodeWindows1252(std::string_view bytes)
{
    return ansiToWide(bytes);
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
