#include "core/browser/HeaderText.h"

#include <gtest/gtest.h>

using ostrel::HeaderText;

namespace {
std::string narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }
} // namespace

TEST(HeaderText, ContentTypeIsTheValueOfItsOwnLineOnly)
{
    struct Case {
        std::wstring block, contentType;
    };
    const Case cases[] = {
        { L"Response: http://h/\r\nContent-Type: text/html\r\n", L"text/html" },
        // Lower case, three blanks, last header.
        { L"HTTP/1.1 200 OK\r\ncontent-type:   x\r\n", L"x" },
        // Followed by other headers: they stay out of the value.
        { L"HTTP/1.1 200 OK\r\ncontent-type:   x\r\nContent-Length: 3\r\nServer: s\r\n\r\n", L"x" },
        { L"CONTENT-TYPE: application/pdf; charset=\"UTF-8\"\nX: y\n", L"application/pdf; charset=\"UTF-8\"" },
        { L"X-Content-Type: wrong\r\nContent-Type: right\r\n", L"right" },
        { L"Content-Type: first\r\nContent-Type: second\r\n", L"first" },
        { L"Content-Type:\r\n", L"" },
        { L"Content-Typo: x\r\n", L"" },
        { L"", L"" },
        { L"Content-Type: no line end", L"no line end" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.block));
        EXPECT_EQ(HeaderText::contentTypeOf(c.block), c.contentType);
    }
}

TEST(HeaderText, CharsetAndMediaTypeIgnoreLetterCaseWhereHttpDoes)
{
    struct Case {
        std::wstring contentType, mediaType, charset;
    };
    const Case cases[] = {
        { L"text/html; charset=UTF-8", L"text/html", L"UTF-8" },
        { L"Text/HTML;CHARSET=\"iso-8859-1\"", L"text/html", L"iso-8859-1" },
        { L"text/plain; format=flowed; Charset = windows-1252 ", L"text/plain", L"windows-1252" },
        { L"application/pdf", L"application/pdf", L"" },
        { L"text/html; charsetx=utf-8", L"text/html", L"" },
        { L"", L"", L"" },
        { L";charset=", L"", L"" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.contentType));
        EXPECT_EQ(HeaderText::mediaTypeOf(c.contentType), c.mediaType);
        EXPECT_EQ(HeaderText::charsetOf(c.contentType), c.charset);
    }
    EXPECT_TRUE(HeaderText::sameCharset(L"UTF-8", L"utf-8"));
    EXPECT_TRUE(HeaderText::sameCharset(L"Windows-1252", L"windows-1252"));
    EXPECT_FALSE(HeaderText::sameCharset(L"utf-8", L"utf-16"));
}

TEST(HeaderText, EnsureCrlfEndsEveryBlockWithExactlyOneLineEnd)
{
    struct Case {
        std::wstring in, out;
    };
    const Case cases[] = {
        { L"", L"\r\n" },
        { L"A", L"A\r\n" },
        { L"A\r\n", L"A\r\n" },
        { L"A\r\n\r\n", L"A\r\n" },
        { L"\r\n\r\n", L"\r\n" },
        { L"A\n", L"A\n\r\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.in));
        std::wstring block = c.in;
        HeaderText::ensureCrlf(block);
        EXPECT_EQ(block, c.out);
    }
}

TEST(HeaderText, MaskSecretsHidesCookieAndCredentialValuesOnly)
{
    const std::wstring block = L"Request: http://h/login\r\n"
                               L"Cookie: session=s3cr3t; theme=dark\r\n"
                               L"authorization: Basic dXNlcjpwYXNzd29yZA==\r\n"
                               L"Proxy-Authorization: Digest abc\n"
                               L"Set-Cookie: token=t0k3n; Path=/\r\n"
                               L"Accept: text/html\r\n";
    const std::wstring masked = HeaderText::maskSecrets(block);
    for (const wchar_t* secret : { L"s3cr3t", L"dark", L"dXNlcjpwYXNzd29yZA==", L"abc", L"t0k3n" }) {
        SCOPED_TRACE(narrow(secret));
        EXPECT_EQ(masked.find(secret), std::wstring::npos);
    }
    // What tells a reader what happened stays: names, schemes, other headers, line ends.
    for (const wchar_t* kept : { L"Request: http://h/login\r\n", L"session=", L"authorization: Basic ", L"Digest",
             L"token=", L"Accept: text/html\r\n", L"\n" }) {
        SCOPED_TRACE(narrow(kept));
        EXPECT_NE(masked.find(kept), std::wstring::npos);
    }
    EXPECT_EQ(std::count(masked.begin(), masked.end(), L'\n'), std::count(block.begin(), block.end(), L'\n'));
    EXPECT_EQ(HeaderText::maskSecrets(L"Accept: */*\r\n"), L"Accept: */*\r\n");
}
