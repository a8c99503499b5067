/*
 * Takes URLs apart and joins them by searching for markers such as "://", "/" and "?", and
 * converts form values between wide text and bytes. Path extraction first settles what kind of URL
 * it has, then either cuts the text at those markers or hands local and script forms to the
 * decoder. Encoding runs from characters to code page bytes to "%XX"; decoding runs the same road
 * backwards, with Windows-1252 as the fallback in both directions. Absent parts come back as empty
 * strings or null rather than as errors.
 */
#include "core/browser/RequestUtils.h"

#include "core/model/XmlText.h"

#include "base/CodePage.h"
#include "base/Logging.h"

#include <algorithm>
#include <cwctype>

namespace ostrel {

using namespace std::string_view_literals;

log4cpp::Category& RequestUtils::log = logCategory("RequestUtils");

namespace {

// substr clamps to the text's length, so a text shorter than the prefix simply compares unequal.
bool startsWith(std::wstring_view text, std::wstring_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Whatever character precedes the colon counts as a drive letter; the size test keeps url[1] in
// range.
bool isLocalPath(std::wstring_view url) { return (url.size() >= 2 && url[1] == L':') || startsWith(url, L"\\\\"sv); }

// Drive-letter and UNC paths: forward slashes, no leading "//", escapes decoded.
std::wstring localPath(std::wstring_view url)
{
    std::wstring path(url);
    // Must come before the "//" test, so that a UNC path loses its prefix too: "\\srv\a%20b"
    // becomes "//srv/a%20b", then "srv/a b".
    std::replace(path.begin(), path.end(), L'\\', L'/');
    if (startsWith(path, L"//"))
        path.erase(0, 2);
    RequestUtils::unescape(path);
    return path;
}

int hexValue(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

// The bytes of a form-encoded text: "+" is a blank, "%XX" a byte, malformed escapes "?".
std::string decodeEscapes(std::wstring_view text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c == L'+') {
            bytes += ' ';
        } else if (c == L'%') {
            // "%41" at the very end still fits (i + 2 is the last index); "ab%4" yields "ab".
            if (i + 2 >= text.size())
                break; // a "%" without room for two digits ends the text
            const int high = hexValue(text[i + 1]);
            if (high < 0) {
                bytes += '?';
                // Only the "%" and the bad first digit are consumed, so "%zz1" gives "?z1"; a bad
                // second digit consumes all three characters, so "%4z1" gives "?1".
                i += 1;
                continue;
            }
            const int low = hexValue(text[i + 2]);
            bytes += low < 0 ? '?' : static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            bytes += static_cast<char>(c & 0xFF);
        }
    }
    return bytes;
}

} // namespace

std::wstring RequestUtils::getRequestHost(std::wstring_view url)
{
    const std::size_t scheme = url.find(L"://"sv);
    if (startsWith(url, L"javascript:"sv) || scheme == std::wstring_view::npos)
        return {};
    const std::wstring_view rest = url.substr(scheme + 3);
    return std::wstring(rest.substr(0, rest.find(L'/')));
}

std::wstring RequestUtils::getHostNoPort(std::wstring_view host)
{
    return std::wstring(host.substr(0, host.find(L':')));
}

std::wstring RequestUtils::getRequestProtocol(std::wstring_view url)
{
    if (url.empty())
        return {};
    if (url.size() >= 10) {
        std::wstring head(url.substr(0, 10));
        for (wchar_t& c : head)
            c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
        if (head == L"javascript")
            return L"javascript";
    }
    const std::size_t scheme = url.find(L"://"sv);
    if (scheme != std::wstring_view::npos)
        return std::wstring(url.substr(0, scheme));
    if (isLocalPath(url))
        return L"file";
    return {};
}

bool RequestUtils::isFileUrl(std::wstring_view url)
{
    // A scheme of four letters before "://" cannot be "javascript", which getRequestProtocol
    // tells apart first; nor can a local path.
    if (const std::size_t scheme = url.find(L"://"sv); scheme != std::wstring_view::npos)
        return scheme == 4 && std::equal(url.begin(), url.begin() + 4, L"file", [](wchar_t a, wchar_t b) {
            return std::towlower(static_cast<wint_t>(a)) == static_cast<wint_t>(b);
        });
    return isLocalPath(url);
}

std::wstring RequestUtils::getRequestPath(std::wstring_view url)
{
    if (isLocalPath(url))
        return localPath(url);
    const std::wstring protocol = getRequestProtocol(url);
    if (protocol == L"javascript") {
        // 11 is the length of "javascript:"; the size test keeps substr from throwing when nothing
        // follows the name.
        std::wstring script(url.size() > 11 ? url.substr(11) : std::wstring_view());
        unescape(script);
        return script;
    }
    // A URL without a scheme is taken as a path from its first character: "a/b?c" gives "a/b".
    std::size_t start = 0;
    if (!protocol.empty()) {
        const std::size_t scheme = url.find(L"://");
        if (scheme == std::wstring_view::npos)
            return {}; // "javascript" in other letter case without "://"
        if (url.substr(scheme, 4) == L":///") {
            const std::wstring_view local = url.substr(scheme + 4);
            if (local.size() >= 2 && local[1] == L':')
                return localPath(local);
        }
        // For ":///" the third slash is the first "/" after "://": the path is the local one.
        start = url.find(L'/', scheme + 3);
        if (start == std::wstring_view::npos)
            return {};
    }
    const std::size_t end = std::min(url.find(L'?'), url.size());
    if (end <= start)
        return {};
    return std::wstring(url.substr(start, end - start));
}

std::wstring RequestUtils::qualifyUrl(std::wstring_view base, std::wstring_view url)
{
    for (std::wstring_view absolute : { L"http://", L"https://", L"file://", L"\\\\" })
        if (startsWith(url, absolute))
            return std::wstring(url);
    std::wstring protocol = getRequestProtocol(base);
    if (protocol.empty())
        protocol = L"http";
    // A scheme-relative link names its own host; it must not be appended to the base's.
    if (startsWith(url, L"//"))
        return protocol + L":" + std::wstring(url);
    const std::wstring host = getRequestHost(base);
    if (startsWith(url, L"/"))
        return protocol + L"://" + host + std::wstring(url);
    std::wstring directory = getRequestPath(base);
    if (directory.empty() || directory.back() != L'/') {
        const std::size_t slash = directory.rfind(L'/');
        directory.resize(slash == std::wstring::npos ? 0 : slash);
    }
    return protocol + L"://" + host + directory + L"/" + std::wstring(url);
}

char RequestUtils::char2hex(char byte, char& low)
{
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    // Unsigned, so that the shift below cannot index the table negatively for bytes above 0x7F:
    // 0xE9 returns "E" and stores "9".
    const auto value = static_cast<unsigned char>(byte);
    low = DIGITS[value & 0x0F];
    return DIGITS[value >> 4];
}

std::optional<std::string> RequestUtils::encodeFormText(std::wstring_view text, std::wstring_view charset)
{
    int codePage = getCodePage(charset);
    // Applied in this direction only; unescape passes the number from getCodePage on unchanged.
    if (codePage == 28591)
        codePage = CODE_PAGE_WINDOWS_1252;
    std::optional<std::string> whole = encodeCodePage(text, codePage);
    // The converter writes "?" for a character the page lacks: only when the text gained a "?"
    // is each character encoded alone, to tell those from the text's own question marks.
    if (!whole || std::count(whole->begin(), whole->end(), '?') == std::count(text.begin(), text.end(), L'?'))
        return whole;
    std::string bytes;
    for (const wchar_t c : text) {
        const std::optional<std::string> one = encodeCodePage(std::wstring_view(&c, 1), codePage);
        // In Windows-1252 the text "?" followed by U+2603 encodes to two "?" against one in the
        // text, so this loop runs: the first stays "?", the second becomes "&#9731;".
        if (c != L'?' && one && *one == "?")
            bytes += "&#" + std::to_string(static_cast<std::uint32_t>(c)) + ";";
        else if (one)
            bytes += *one;
    }
    return bytes;
}

std::string RequestUtils::URLencode(std::wstring_view text, std::wstring_view charset)
{
    std::string bytes;
    if (charset.empty()) {
        bytes = encodeWindows1252(text);
    } else if (auto encoded = encodeFormText(text, charset)) {
        // References written by encodeFormText are escaped below like other bytes: "&#9731;"
        // leaves as "%26%239731%3B".
        bytes = std::move(*encoded);
    } else {
        logError(log, L"Unable to convert wide char string to page encoding: error %d (0x%x)", EINVAL, EINVAL);
        bytes = encodeWindows1252(text);
    }
    std::string out;
    // Three characters per byte is the worst case, so the loop never reallocates.
    out.reserve(bytes.size() * 3);
    for (char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' || b == '.'
            || b == '@' || b == '_') {
            out += byte;
        } else if (b == ' ') {
            out += '+';
        } else {
            char low = 0;
            const char high = char2hex(byte, low);
            out += '%';
            out += high;
            out += low;
        }
    }
    return out;
}

void RequestUtils::unescape(std::wstring& text, std::wstring_view charset)
{
    if (text.empty())
        return;
    // All escapes become bytes before any character is decoded, since one character may span
    // several escapes: in UTF-8 "%C3%A9" is two bytes but a single letter.
    const std::string bytes = decodeEscapes(text);
    const int codePage = charset.empty() ? 0 : getCodePage(charset);
    if (auto decoded = decodeCodePage(bytes, codePage)) {
        text = std::move(*decoded);
        return;
    }
    logError(log, L"Unable to convert to characters due to error %d (0x%x) dropping back to ANSI conversion", EINVAL,
        EINVAL);
    // Starts again from the same bytes; the text has not been altered by the failed attempt.
    text = decodeWindows1252(bytes);
}

std::string RequestUtils::parseBoundary(std::string_view header)
{
    // The upper-case copy serves only the search. It changes ASCII letters one for one, so its
    // positions hold in the header, from which the boundary is cut with its letter case intact.
    std::string upper(header);
    std::transform(upper.begin(), upper.end(), upper.begin(),
        [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; });
    constexpr std::string_view KEY = "BOUNDARY=";
    const std::size_t at = upper.find(KEY);
    if (at == std::string::npos)
        return {};
    const std::string_view rest = header.substr(at + KEY.size());
    constexpr std::string_view DELIMITERS = "\r\n;";
    const std::size_t begin = rest.find_first_not_of(DELIMITERS);
    if (begin == std::string_view::npos)
        return {};
    // With no closing delimiter the count is npos - begin, which substr clamps to the end. From
    // "boundary="aB1"; x=y" the token is "aB1" still in its quotes, which the loops below strip.
    std::string_view token = rest.substr(begin, rest.find_first_of(DELIMITERS, begin) - begin);
    while (!token.empty() && token.front() == '"')
        token.remove_prefix(1);
    while (!token.empty() && token.back() == '"')
        token.remove_suffix(1);
    return std::string(token);
}

const char* RequestUtils::find(const char* start, std::string_view pattern, const char* end)
{
    // The null and order tests come first, so the subtraction and its unsigned cast see a valid,
    // positive distance. An empty range gives null even for an empty pattern.
    if (!start || !end || start >= end || static_cast<std::size_t>(end - start) < pattern.size())
        return nullptr;
    // The range needs no terminating zero and may contain zero bytes; a hit points into the
    // caller's own buffer.
    const std::string_view haystack(start, static_cast<std::size_t>(end - start));
    const std::size_t at = haystack.find(pattern);
    return at == std::string_view::npos ? nullptr : start + at;
}

// The namespace must be spelled out: inside the class the plain name finds this member and hides
// the free function.
void RequestUtils::replaceXmlEntities(std::wstring& text) { text = ostrel::replaceXmlEntities(text); }

} // namespace ostrel
