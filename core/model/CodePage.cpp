#include "core/model/CodePage.h"

#include "core/model/GenericException.h"

#include <cerrno>
#include <cstdint>
#include <iconv.h>

namespace ostrel {

namespace {

constexpr const char* ANSI_CODE_PAGE = "WINDOWS-1252";
constexpr const char* WIDE_ENCODING = "WCHAR_T";

// One conversion descriptor, closed on destruction. Descriptors are not shared between threads.
class Iconv {
public:
    Iconv(const char* to, const char* from)
        : m_cd(iconv_open(to, from))
    {
        if (m_cd == reinterpret_cast<iconv_t>(-1))
            throw GenericException(L"Text conversion from %s to %s is not available", from, to);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    ~Iconv() { iconv_close(m_cd); }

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

} // namespace ostrel
