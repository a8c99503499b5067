/*
 * Tests the string helpers that take request addresses and form data apart and put them together:
 * splitting and qualifying addresses, encoding and decoding by charset, code pages, hex digits,
 * multipart boundaries, a bounded search and XML escaping. Most tests walk a table of cases under
 * a trace that names the case. Where two helpers must agree, as isFileUrl and getRequestProtocol
 * must, they are checked against each other.
 */
#include "core/browser/RequestUtils.h"
#include "base/CodePage.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <cwctype>
#include <string>

using ostrel::RequestUtils;

TEST(RequestUtils, SplitsUrlsIntoProtocolHostAndPath)
{
    struct Case {
        std::wstring url, protocol, host, hostNoPort, path;
    };
    const Case cases[] = {
        { L"http://user:pw@example.org:8080/a/b?q=1", L"http", L"user:pw@example.org:8080", L"user", L"/a/b" },
        { L"https://example.org", L"https", L"example.org", L"example.org", L"" },
        { L"http://example.org?x=/y", L"http", L"example.org?x=", L"example.org?x=", L"" }, // query before "/"
        { L"javascript:alert(%22hi%22)", L"javascript", L"", L"", L"alert(\"hi\")" },
        { L"JavaScript:void(0)", L"javascript", L"", L"", L"void(0)" },
        { L"about:blank", L"", L"", L"", L"about:blank" },
        { L"C:\\dir\\my%20file.ox", L"file", L"", L"", L"C:/dir/my file.ox" },
        { L"\\\\server\\share\\f.ox", L"file", L"", L"", L"server/share/f.ox" },
        { L"file:///C:/dir/a%20b.html", L"file", L"", L"", L"C:/dir/a b.html" },
        { L"file:///home/u/a%20b.html", L"file", L"", L"", L"/home/u/a%20b.html" },
        { L"page.html?x=1", L"", L"", L"", L"page.html" },
        { L"", L"", L"", L"", L"" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.url.begin(), c.url.end()));
        EXPECT_EQ(RequestUtils::getRequestProtocol(c.url), c.protocol);
        EXPECT_EQ(RequestUtils::getRequestHost(c.url), c.host);
        EXPECT_EQ(RequestUtils::getHostNoPort(RequestUtils::getRequestHost(c.url)), c.hostNoPort);
        EXPECT_EQ(RequestUtils::getRequestPath(c.url), c.path);
    }
}

TEST(RequestUtils, TellsFileUrlsAsTheProtocolDoes)
{
    struct Case {
        std::wstring url;
        bool file;
    };
    const Case cases[] = {
        { L"file:///C:/a.html", true },
        { L"FILE:///home/u/a.html", true },
        { L"File://host/a", true },
        { L"C:\\dir\\a.ox", true },
        { L"\\\\server\\share\\f.ox", true },
        { L"c:", true },
        { L"http://h/file://x", false },
        { L"files://h/a", false },
        { L"fil://h/a", false },
        { L"xfile://h", false },
        { L"file:x", false },
        { L"javascript:file://x", false },
        { L"https://example.org/a.html", false },
        { L"page.html", false },
        { L"", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.url.begin(), c.url.end()));
        EXPECT_EQ(RequestUtils::isFileUrl(c.url), c.file);
        // The same answer as the protocol's name gives.
        std::wstring protocol = RequestUtils::getRequestProtocol(c.url);
        // Folds the protocol's name, so that this comparison ignores letter case as isFileUrl
        // does.
        for (wchar_t& ch : protocol)
            ch = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(ch)));
        EXPECT_EQ(protocol == L"file", c.file);
    }
}

TEST(RequestUtils, QualifiesRelativeLinksAgainstTheBase)
{
    struct Case {
        std::wstring base, url, expected;
    };
    // A complete address or a share passes through unchanged. A leading "//" takes the base's
    // protocol, a leading "/" its protocol and host, and other text goes into the directory of the
    // base's path. The base's query is left out first: "/a/x?q=/z" with "b" gives "/a/b".
    const Case cases[] = {
        { L"http://h/a/x.html", L"https://other/y", L"https://other/y" },
        { L"http://h/a/x.html", L"\\\\srv\\f", L"\\\\srv\\f" },
        { L"http://h/a/x.html", L"/root.html", L"http://h/root.html" },
        { L"http://h/a/x.html", L"b.html", L"http://h/a/b.html" },
        { L"http://h/a/", L"b", L"http://h/a//b" }, // a base path ending in "/" keeps it
        { L"https://h:8443/a/x?q=/z", L"b", L"https://h:8443/a/b" },
        { L"https://h/a/x", L"//cdn.example/lib.js", L"https://cdn.example/lib.js" },
        { L"h/page", L"b", L"http://h/b" }, // no protocol: the path is the whole base
        { L"http://h", L"b", L"http://h/b" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.url.begin(), c.url.end()));
        EXPECT_EQ(RequestUtils::qualifyUrl(c.base, c.url), c.expected);
    }
}

TEST(RequestUtils, EncodesFormValuesInTheCharsetsCodePage)
{
    struct Case {
        std::wstring text, charset;
        std::string expected;
    };
    // A space becomes "+", and bytes that cannot stand as they are go out as %XX in the charset's
    // code page. The euro sign shows the difference: it is %80 in Windows-1252, but Shift_JIS has
    // no place for it, so its character reference, number 8364, is sent with the punctuation
    // escaped in turn.
    const Case cases[] = {
        { L"a b&c@d*e-f.g_h", L"", "a+b%26c@d%2Ae-f.g_h" },
        { L"caf\u00e9 \u20ac", L"", "caf%E9+%80" }, // ANSI is Windows-1252
        { L"caf\u00e9", L"utf-8", "caf%C3%A9" },
        { L"caf\u00e9", L"UTF-8", "caf%C3%A9" }, // names in any letter case
        { L"caf\u00e9", L"windows-1252", "caf%E9" },
        { L"\u65e5\u672c", L"Shift_JIS", "%93%FA%96%7B" }, // code page 932
        { L"\u0416", L"koi8-r", "%C6" }, // the table maps it to 1251
        // What the page cannot hold goes as a character reference, as a browser sends it; the
        // page's own question marks stay; "iso-8859-1" is Windows-1252, as browsers read it.
        { L"\u65e5", L"iso-8859-1", "%26%2326085%3B" },
        { L"a?\u20ac\u00e9", L"iso-8859-1", "a%3F%80%E9" },
        { L"?\u20ac?", L"Shift_JIS", "%3F%26%238364%3B%3F" },
        { L"caf\u00e9", L"x-iscii-de", "caf%E9" }, // no converter: ANSI fallback
        { L"caf\u00e9", L"no-such-charset", "caf%E9" },
        { L"\U0001F600", L"utf-8", "%F0%9F%98%80" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.charset.begin(), c.charset.end()) + " " + c.expected);
        EXPECT_EQ(RequestUtils::URLencode(c.text, c.charset), c.expected);
    }
}

TEST(RequestUtils, UnescapesEscapesAndDecodesByCharset)
{
    struct Case {
        std::wstring text, charset, expected;
    };
    // Escapes give bytes, which are then decoded together by the charset: %C3%A9 is one character
    // in utf-8 and two without a charset. That is why %93%FA can form a single Shift_JIS
    // character.
    const Case cases[] = {
        { L"a+b%26c", L"", L"a b&c" },
        { L"ab%4", L"", L"ab" }, // "%" second to last ends the text
        { L"ab%", L"", L"ab" }, // "%" last ends the text
        { L"%zyx", L"", L"?yx" }, // no hex digit after "%": "?" and go on with the next
        { L"%4zx", L"", L"?x" }, // one hex digit: "?" for all three
        { L"%41%42", L"", L"AB" },
        { L"caf%C3%A9", L"utf-8", L"caf\u00e9" },
        { L"caf%C3%A9", L"Utf-8", L"caf\u00e9" },
        { L"caf%C3%A9", L"", L"caf\u00c3\u00a9" },
        { L"%80%81", L"", L"\u20ac\u0081" }, // undefined 1252 bytes survive
        { L"%93%FA", L"shift_jis", L"\u65e5" },
        { L"%81%20x", L"shift_jis", L"\ufffd x" }, // an invalid pair: one replacement, decoding goes on
        { L"a%81", L"shift_jis", L"a\ufffd" }, // a lead byte cut off at the end
        { L"%FF%FE", L"utf-8", L"\ufffd\ufffd" },
        { L"", L"utf-8", L"" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        std::wstring text = c.text;
        // Works in place, hence the copy of the case's text.
        RequestUtils::unescape(text, c.charset);
        EXPECT_EQ(text, c.expected);
    }
}

TEST(RequestUtils, CharsetTableHoldsItsNamesInAnyLetterCase)
{
    EXPECT_EQ(RequestUtils::getCharsetCount(), 118u);
    struct Case {
        const wchar_t* name;
        int codePage;
    };
    // An unknown or empty name gives 0. The table and the encoder differ on "iso-8859-1": its page
    // here is 28591, while URLencode writes it as Windows-1252.
    const Case cases[] = {
        { L"utf-8", 65001 },
        { L"UTF-8", 65001 },
        { L"iso-8859-1", 28591 },
        { L"ISO-8859-2", 28592 },
        { L"iso-8859-3", 28593 },
        { L"windows-1252", 1252 },
        { L"x-ebcdic-finlandsweden-euro", 1252 },
        { L"ISO-2022-JP", 932 },
        { L"ks_c_5601-1987", 949 },
        { L"johab", 1361 },
        { L"utf-7", 1200 },
        { L"x-iscii-pa", 57011 },
        { L"ansi", 0 },
        { L"latin-9", 0 },
        { L"", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name, c.name + std::wcslen(c.name)));
        EXPECT_EQ(RequestUtils::getCodePage(c.name), c.codePage);
    }
}

TEST(RequestUtils, Windows1252RoundTripsEveryByte)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    // Covers bytes that Windows-1252 leaves undefined, such as 0x81: they must decode to the
    // character of the same number, or they could not be written back.
    EXPECT_EQ(ostrel::encodeWindows1252(ostrel::decodeWindows1252(all)), all);
    // A character outside the page becomes "?" here, not a character reference as in URLencode.
    EXPECT_EQ(ostrel::encodeWindows1252(L"\u20ac\u0153\u4e00"), "\x80\x9c?");
}

TEST(RequestUtils, HexDigitsBoundariesSearchAndXmlEntities)
{
    char low = 0;
    // The high digit is returned and the low one handed out. 0xAF is negative where char is
    // signed, and the sign must not reach the digit.
    EXPECT_EQ(RequestUtils::char2hex('\xAF', low), 'A');
    EXPECT_EQ(low, 'F');
    EXPECT_EQ(RequestUtils::char2hex('\x07', low), '0');
    EXPECT_EQ(low, '7');

    // The word "boundary" is found in any letter case, while its value keeps its own. Quotes, a
    // following parameter and the line end are not part of the value.
    EXPECT_EQ(RequestUtils::parseBoundary("multipart/form-data; boundary=----abc\r\n"), "----abc");
    EXPECT_EQ(RequestUtils::parseBoundary("multipart/form-data; BOUNDARY=\"q\"; charset=x"), "q");
    EXPECT_EQ(RequestUtils::parseBoundary("Boundary=MixedCase"), "MixedCase");
    EXPECT_EQ(RequestUtils::parseBoundary("text/plain"), "");

    const std::string body = "--xy--xyz";
    const char* begin = body.data();
    const char* end = body.data() + body.size();
    // The text has 9 characters and "xyz" fills the last three, from 6 on. With the end one
    // earlier the match no longer fits.
    EXPECT_EQ(RequestUtils::find(begin, "xyz", end), begin + 6);
    EXPECT_EQ(RequestUtils::find(begin, "xyz", end - 1), nullptr); // may not reach past end
    EXPECT_EQ(RequestUtils::find(begin, "x", begin), nullptr);

    // Control characters such as 0x1b and 0x01 become "?", while tab, line feed, 0x0b, 0x0c and
    // carriage return stay. The ampersands of the new entities must not be escaped a second time.
    std::wstring text = L"a&b<c>\"d'\x1b\t\n\x0b\x0c\r\x01";
    RequestUtils::replaceXmlEntities(text);
    EXPECT_EQ(text, L"a&amp;b&lt;c&gt;&quot;d&apos;?\t\n\x0b\x0c\r?");
}
