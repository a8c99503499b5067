// The texts of capture records built from Network event fields.
#include "core/browser/CaptureText.h"
#include "base/Text.h"

#include <gtest/gtest.h>

using namespace ostrel;
using nlohmann::json;

TEST(CaptureText, HeaderLinesSplitRepeatedValuesAndTolerateOtherTypes)
{
    // A newline inside one value separates repeats of that header, so "x=1\ny=2" becomes two lines
    // under the same name.
    EXPECT_EQ(CaptureText::headerLines(json { { "A", "1" }, { "Set-Cookie", "x=1\ny=2" } }),
        L"A: 1\r\nSet-Cookie: x=1\r\nSet-Cookie: y=2\r\n");
    EXPECT_EQ(CaptureText::headerLines(json { { "N", 5 } }), L"N: 5\r\n");
    // Input that is not an object gives no lines instead of throwing.
    EXPECT_EQ(CaptureText::headerLines(json::array({ 1, 2 })), L"");
    EXPECT_EQ(CaptureText::headerLines(json { { "E", "" } }), L"E: \r\n");
}

TEST(CaptureText, RequestLineTakesPathAndQueryWithoutFragment)
{
    struct Case {
        const char* url;
        const wchar_t* line;
    };
    // The host, port and fragment are left out. An address with no path and text that is no URL
    // both fall back to "/".
    const Case cases[] = {
        { "http://h:8/a/b?q=1#frag", L"GET /a/b?q=1 HTTP/1.1\r\n" },
        { "https://host", L"GET / HTTP/1.1\r\n" },
        { "not a url", L"GET / HTTP/1.1\r\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(CaptureText::requestLine("GET", c.url), c.line);
    }
}

TEST(CaptureText, PostDataPrefersBase64EntriesOverText)
{
    // Each entry is decoded on its own and the bytes are joined in order: "AAE=" gives 0, 1 and
    // "Ag==" gives 2.
    const json entries { { "postData", "ignored" },
        { "postDataEntries", json::array({ { { "bytes", "AAE=" } }, { { "bytes", "Ag==" } } }) } };
    EXPECT_EQ(CaptureText::postData(entries), (std::vector<std::uint8_t> { 0, 1, 2 }));
    EXPECT_EQ(CaptureText::postData(json { { "postData", "a=1" } }), (std::vector<std::uint8_t> { 'a', '=', '1' }));
    // A number as post data, or a value that is not an object, means an empty body.
    EXPECT_TRUE(CaptureText::postData(json { { "postData", 12 } }).empty());
    EXPECT_TRUE(CaptureText::postData(json("text")).empty());
}
