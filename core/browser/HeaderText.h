#pragma once
// Rules for raw HTTP header blocks as the capture receives them from the browser ("Name: value"
// lines separated by CR LF or LF): the content type and its charset, the line endings of a block
// written to the request log, and the masking of secrets before a block is logged or shown.
// Pure functions over outside input; thread-safe.

#include <string>
#include <string_view>

namespace ostrel {

class HeaderText {
public:
    HeaderText() = delete;

    // The value of the first line that starts with "Content-Type:" (name compared without case),
    // up to the end of that line, trimmed of white space; empty when there is none. Only that
    // line: a value never runs on into the headers that follow it.
    [[nodiscard]] static std::wstring contentTypeOf(std::wstring_view headerBlock);
    // The media type of a Content-Type value: the text before the first ";", trimmed and in
    // lower case ("text/html").
    [[nodiscard]] static std::wstring mediaTypeOf(std::wstring_view contentType);
    // The charset parameter of a Content-Type value (parameter name compared without case), its
    // quotes removed; empty when there is none.
    [[nodiscard]] static std::wstring charsetOf(std::wstring_view contentType);
    // Whether two charset names name the same charset: names compare without letter case
    // ("UTF-8" and "utf-8"), as HTTP and HTML define them.
    [[nodiscard]] static bool sameCharset(std::wstring_view a, std::wstring_view b);

    // Normalises the end of a header block: a block ending in a blank line (CR LF CR LF) loses
    // its last CR LF; a block not ending in CR LF gains one. So every block ends in exactly one.
    static void ensureCrlf(std::wstring& block);
    // The block with the values of secret headers (Cookie, Set-Cookie, Authorization,
    // Proxy-Authorization) masked line by line; every other line, and the line endings, as given.
    [[nodiscard]] static std::wstring maskSecrets(std::wstring_view block);
};

} // namespace ostrel
