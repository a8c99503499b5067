/*
 * Checks text handling for HTTP: header and status lines, headers masked for logging, cookie
 * lines, cookie matching and form bodies. Most tests run a table of cases through one function,
 * with a trace naming the failing row. The parsers return an optional, so a test first settles
 * whether a value came back and only then reads its fields. Time and, where exact bytes are
 * compared, the multipart boundary are passed in, which keeps expected results fixed. Each test
 * builds its own data, so their order does not matter.
 */
#include "platform/http/Cookie.h"
#include "platform/http/Forms.h"
#include "platform/http/Headers.h"

#include "base/GenericException.h"

#include <gtest/gtest.h>

namespace ostrel::http {
namespace {

TEST(HeaderLine, SplitsAtFirstColonOrRejects)
{
    struct Case {
        std::string_view line, name, value;
        bool ok;
    };
    // An empty value is accepted but an empty name is not, and a name may not contain a space.
    // Blanks, tabs and the line end around a value are dropped, so a value of nothing else comes
    // back as "".
    const Case cases[] = {
        { "Content-Type: text/html", "Content-Type", "text/html", true },
        { "X-Empty:", "X-Empty", "", true },
        { "Host: example.org:8080\r\n", "Host", "example.org:8080", true }, // value keeps its colon
        { "X-Pad: \t padded \t", "X-Pad", "padded", true },
        { "no colon", "", "", false },
        { ": value", "", "", false },
        { "Bad Name: value", "", "", false },
        { "X-Blank: \t \r\n", "X-Blank", "", true },
        { "X-Tail:v", "X-Tail", "v", true },
        { "\r\n", "", "", false },
        { "", "", "", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const auto header = parseHeaderLine(c.line);
        // A mismatch here leaves the whole test, so later rows do not run. A line rejected as
        // expected passes with no value, which is why the fields are read only under the check
        // below.
        ASSERT_EQ(header.has_value(), c.ok);
        if (header) {
            EXPECT_EQ(header->name, c.name);
            EXPECT_EQ(header->value, c.value);
        }
    }
}

TEST(StatusLine, ReadsCodeAndReasonOrRejects)
{
    struct Case {
        std::string_view line;
        int status;
        std::string_view reason;
        bool ok;
    };
    // The code must have exactly three digits: 20 and 2000 are both refused. The reason may be
    // missing, and a version without a minor number, as in HTTP/2, is accepted.
    const Case cases[] = {
        { "HTTP/1.1 200 OK\r\n", 200, "OK", true },
        { "HTTP/1.0 404 Not Found", 404, "Not Found", true },
        { "HTTP/2 302", 302, "", true },
        { "HTTP/1.1 20 OK", 0, "", false },
        { "HTTP/1.1 2000 OK", 0, "", false },
        { "Content-Type: text/html", 0, "", false },
        { "HTTP/1.1", 0, "", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const auto status = parseStatusLine(c.line);
        ASSERT_EQ(status.has_value(), c.ok);
        if (status) {
            EXPECT_EQ(status->status, c.status);
            EXPECT_EQ(status->reason, c.reason);
        }
    }
}

TEST(HeaderMask, HidesSecretsAndKeepsTheRest)
{
    struct Case {
        std::string_view name, value, logged;
    };
    // The word before the first space survives as the scheme; without a space the whole value is
    // hidden, since it may itself be the credential. Cookie hides the value of each pair,
    // Set-Cookie only that of the first, keeping attributes such as Path readable. Names match
    // whole and without regard to case, so X-Authorization-Hint stays visible.
    const Case cases[] = {
        { "Authorization", "Basic dXNlcjpwYXNzd2Q=", "Basic ***" },
        { "authorization", "Digest username=\"user\", response=\"abc\"", "Digest ***" },
        { "Proxy-Authorization", "NTLM TlRMTVNTUAAB", "NTLM ***" },
        { "Authorization", "secret-token", "***" },
        { "Cookie", "sid=abc123; theme=dark", "sid=***; theme=***" },
        { "COOKIE", "lonely", "lonely=***" },
        { "Set-Cookie", "sid=abc123; Path=/; HttpOnly", "sid=***; Path=/; HttpOnly" },
        { "Content-Type", "text/html", "text/html" },
        { "X-Authorization-Hint", "visible", "visible" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + std::string(c.value));
        EXPECT_EQ(maskHeaderValue(c.name, c.value), c.logged);
    }
    const Headers headers { { "Accept", "*/*" }, { "Authorization", "Basic dXNlcjpwYXNzd2Q=" }, { "Cookie", "a=1" } };
    const std::string logged = formatHeadersForLog(headers);
    EXPECT_EQ(logged, "Accept: */*\nAuthorization: Basic ***\nCookie: a=***\n");
    EXPECT_EQ(logged.find("dXNlcjpwYXNzd2Q"), std::string::npos);
}

TEST(HeaderLookup, IgnoresCaseAndKeepsOrder)
{
    // The two cookie entries differ in the case of their names and are not adjacent, so the lookup
    // must collect both and keep list order.
    const Headers headers { { "Set-Cookie", "a=1" }, { "Content-Type", "text/plain" }, { "set-cookie", "b=2" } };
    EXPECT_EQ(findHeader(headers, "content-type"), "text/plain");
    EXPECT_EQ(findHeader(headers, "Location"), std::nullopt);
    EXPECT_EQ(headerValues(headers, "SET-COOKIE"), (std::vector<std::string> { "a=1", "b=2" }));
}

TEST(CookieLine, RoundTripsAndRejectsMalformedLines)
{
    Cookie cookie;
    cookie.domain = "example.org";
    cookie.hostOnly = false;
    cookie.path = "/shop";
    cookie.secure = true;
    cookie.httpOnly = true;
    cookie.expires = 2000000000;
    cookie.name = "sid";
    cookie.value = "a\tb"; // a value may hold tabs: it is the rest of the line
    const std::string line = formatCookieLine(cookie);
    // With hostOnly false the domain gains a leading dot and the second field is TRUE. Six tabs
    // separate the seven fields; the seventh tab belongs to the value.
    EXPECT_EQ(line, "#HttpOnly_.example.org\tTRUE\t/shop\tTRUE\t2000000000\tsid\ta\tb");
    // Equality needs the parser to take off both the #HttpOnly_ prefix and the dot, giving back
    // example.org.
    EXPECT_EQ(parseCookieLine(line), cookie);

    // The trailing tab matters: it makes an empty seventh field, where a line without it would
    // have only six.
    const auto empty = parseCookieLine("127.0.0.1\tFALSE\t/\tFALSE\t0\tflag\t");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->name, "flag");
    EXPECT_EQ(empty->value, "");
    EXPECT_TRUE(empty->hostOnly);

    // In order: an empty line, a plain comment, an expiry that is no number, too few fields, an
    // empty domain, and a domain that is empty once prefix and dot are gone.
    for (std::string_view bad : { "", "# Netscape HTTP Cookie File", "host\tFALSE\t/\tFALSE\tsoon\tn\tv",
             "host\tFALSE\t/\tFALSE", "\tFALSE\t/\tFALSE\t0\tn\tv", "#HttpOnly_.\tTRUE\t/\tFALSE\t0\tn\tv" }) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parseCookieLine(bad));
    }
}

TEST(CookieMatch, FollowsDomainPathSecureAndExpiry)
{
    Cookie cookie;
    cookie.domain = "example.org";
    cookie.path = "/shop";
    cookie.name = "n";
    struct Case {
        bool hostOnly, secure;
        std::time_t expires;
        std::string_view scheme, host, path;
        bool sent;
    };
    const Case cases[] = {
        { true, false, 0, "http", "example.org", "/shop", true },
        { true, false, 0, "http", "EXAMPLE.org", "/shop/cart", true },
        { true, false, 0, "http", "example.org", "/shopping", false }, // not a path boundary
        { true, false, 0, "http", "example.org", "/", false },
        { true, false, 0, "http", "www.example.org", "/shop", false }, // host-only
        { false, false, 0, "http", "www.example.org", "/shop", true },
        { false, false, 0, "http", "badexample.org", "/shop", false }, // not a label boundary
        { true, true, 0, "http", "example.org", "/shop", false },
        { true, true, 0, "https", "example.org", "/shop", true },
        { true, false, 999, "http", "example.org", "/shop", false }, // expired
        { true, false, 2000, "http", "example.org", "/shop", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scheme) + "://" + std::string(c.host) + std::string(c.path));
        // Every row sets all three fields, so nothing carries over from the row before.
        cookie.hostOnly = c.hostOnly;
        cookie.secure = c.secure;
        cookie.expires = c.expires;
        // The last argument is the current time: 999 has passed, 2000 is still ahead, and 0 marks
        // a cookie without an expiry.
        EXPECT_EQ(cookie.matches(c.scheme, c.host, c.path, 1000), c.sent);
    }
}

TEST(FormEncoding, EncodesFieldsInOrder)
{
    // Form rules differ from general URL escaping: a space becomes + and ~ is escaped. The é is
    // encoded per UTF-8 byte, C3 then A9.
    EXPECT_EQ(urlEncodeFormComponent("a b&c=d/é*-._~"), "a+b%26c%3Dd%2F%C3%A9*-._%7E");
    // A literal + must become %2B, or it would be read back as a space.
    EXPECT_EQ(encodeUrlEncodedForm({ { "name", "J Doe" }, { "x", "" }, { "q&", "1+1" } }), "name=J+Doe&x=&q%26=1%2B1");
    EXPECT_EQ(encodeUrlEncodedForm({}), "");
}

TEST(FormEncoding, BuildsMultipartWithBoundaryAndQuotedNames)
{
    // Each field gives name, value, file name and content type. A file without a type gets
    // application/octet-stream, while a plain field gets no type line.
    const MultipartBody multipart
        = encodeMultipart({ { "title", "Hello", "", "" }, { "up\"load", "bytes\r\n", "a.txt", "" },
                              { "j", "{}", "", "application/json" } },
            "XyZ");
    EXPECT_EQ(multipart.contentType, "multipart/form-data; boundary=XyZ");
    // The uploaded bytes keep their own line end, so two follow each other before the next
    // boundary.
    EXPECT_EQ(multipart.body,
        "--XyZ\r\nContent-Disposition: form-data; name=\"title\"\r\n\r\nHello\r\n"
        "--XyZ\r\nContent-Disposition: form-data; name=\"up%22load\"; filename=\"a.txt\"\r\n"
        "Content-Type: application/octet-stream\r\n\r\nbytes\r\n\r\n"
        "--XyZ\r\nContent-Disposition: form-data; name=\"j\"\r\nContent-Type: application/json\r\n\r\n{}\r\n"
        "--XyZ--\r\n");

    // A given boundary that occurs in the content is refused, because a reader would end the part
    // there.
    EXPECT_THROW((void)encodeMultipart({ { "f", "has --XyZ inside", "", "" } }, "XyZ"), GenericException);
    const MultipartBody generated = encodeMultipart({ { "f", "v", "", "" } });
    // The generated boundary is not known beforehand, so it is read back from the content type.
    const std::string boundary = generated.contentType.substr(generated.contentType.find('=') + 1);
    EXPECT_GE(boundary.size(), 20u);
    EXPECT_TRUE(generated.body.starts_with("--" + boundary + "\r\n"));
    EXPECT_TRUE(generated.body.ends_with("--" + boundary + "--\r\n"));
}

} // namespace
} // namespace ostrel::http
