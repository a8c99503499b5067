#pragma once
// Static helpers for taking URLs apart, joining relative links, encoding and decoding form values
// in a page's character set, finding multipart boundaries and making text safe for XML.
// Thread-safe: no state beyond the charset table, which is built once and only read.

#include <optional>
#include <string>
#include <string_view>

namespace log4cpp {
class Category;
}

namespace ostrel {

class RequestUtils {
public:
    RequestUtils() = delete;

    static log4cpp::Category& log;

    // The text between the first "://" and the next "/" (port, user information and a query
    // before any "/" included); empty for "javascript:" URLs and URLs without "://".
    [[nodiscard]] static std::wstring getRequestHost(std::wstring_view url);
    // The text before the first ":".
    [[nodiscard]] static std::wstring getHostNoPort(std::wstring_view host);
    // "javascript", the scheme before "://" as written, "file" for drive-letter and UNC paths,
    // else empty.
    [[nodiscard]] static std::wstring getRequestProtocol(std::wstring_view url);
    // Whether getRequestProtocol would answer "file" in any letter case, without building it:
    // asked on every request of a play.
    [[nodiscard]] static bool isFileUrl(std::wstring_view url);
    // The path without query; local paths (drive letter, UNC, "file:///C:") come back with
    // forward slashes and their escapes decoded.
    [[nodiscard]] static std::wstring getRequestPath(std::wstring_view url);
    // Joins a link found on the page at `base` to an absolute URL.
    [[nodiscard]] static std::wstring qualifyUrl(std::wstring_view base, std::wstring_view url);

    // Upper-case hex digits of a byte: returns the high digit, stores the low one.
    static char char2hex(char byte, char& low);
    // Form encoding of `text` in the charset's code page: letters, digits and "-.@_" stay, a
    // blank becomes "+", every other byte "%XX". With a charset the bytes are those of
    // encodeFormText; without one (archives) the ANSI page, where a missing character is "?".
    [[nodiscard]] static std::string URLencode(std::wstring_view text, std::wstring_view charset);
    // The bytes a browser submits for form text in a page of the charset: UTF-8 for "utf-8", else
    // the charset's code page ("iso-8859-1" read as Windows-1252, as browsers read that label),
    // a character the page cannot hold as the decimal reference "&#N;". Empty when the charset's
    // code page has no converter here.
    [[nodiscard]] static std::optional<std::string> encodeFormText(std::wstring_view text, std::wstring_view charset);
    // Decodes "+" and "%XX" in place and reads the bytes in the charset's code page. Malformed
    // escapes become "?"; a "%" in the last two characters ends the text. Never throws.
    static void unescape(std::wstring& text, std::wstring_view charset = {});

    // The Windows code page of an HTTP/HTML charset name (letter case ignored); 0 (the ANSI
    // page, Windows-1252 here) for a name not in the table.
    [[nodiscard]] static int getCodePage(std::wstring_view charset);
    // The number of names in the charset table.
    [[nodiscard]] static std::size_t getCharsetCount();

    // The boundary parameter of a multipart Content-Type header, without quotes; empty if none.
    [[nodiscard]] static std::string parseBoundary(std::string_view header);
    // First occurrence of `pattern` in [start, end), or null.
    [[nodiscard]] static const char* find(const char* start, std::string_view pattern, const char* end);
    // Escapes & > < " ' as XML entities and turns control characters other than 9-13 into "?".
    static void replaceXmlEntities(std::wstring& text);
};

} // namespace ostrel
