// Capture of a page's HTTP exchanges through DevTools, against headless Chromium and loopback
// servers: bodies of POSTs, redirects, the capture limit, cache hits, the capture switch.
#include "core/browser/NetworkCapture.h"
#include "base/Text.h"
#include "platform/devtools/HeadlessChromium.h"
#include "tests/support/ChromiumTestSupport.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/TestLabels.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <ctime>
#include <set>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// A fresh page of the shared browser for each test.
class CapturePage : public ::testing::Test {
protected:
    // Must stay ahead of channel, which refers into it: members are initialised in the order of
    // declaration.
    SharedBrowserPage page;
    const PageChannel& channel = page.channel;
};

} // namespace

OSTREL_TEST_LABEL(CapturePage, browser);

TEST_F(CapturePage, FormAndFetchPostsAreCapturedWithTheirBodies) { checkPostCapture(channel); }

TEST_F(CapturePage, TwoHopRedirectKeepsFirstUrlAndListsHops)
{
    // Created before the page is loaded, because the first request of the chain has to be seen for
    // its address to be kept.
    NetworkCapture capture(channel, {});
    loadPage(channel, httpbinUrl("/redirect/2"));
    ASSERT_TRUE(
        pumpUntil(channel, [&] { return completeRecord(capture.getRecords(), httpbinUrl("/redirect/2")) != nullptr; }));
    const RequestInfo::Ptr chain = completeRecord(capture.getRecords(), httpbinUrl("/redirect/2"));
    ASSERT_EQ(chain->redirects.size(), 2u);
    EXPECT_EQ(toUtf8(chain->redirects[0]), httpbinUrl("/relative-redirect/1"));
    EXPECT_EQ(toUtf8(chain->redirects[1]), httpbinUrl("/get"));
    // The stored headers begin with the first address, then one line per hop, then the final
    // status line. Only this prefix is compared, as the headers after it vary.
    const std::string expectedHead = "Response: " + httpbinUrl("/redirect/2") + "\r\nRedirected to "
        + httpbinUrl("/relative-redirect/1") + "\r\nRedirected to " + httpbinUrl("/get") + "\r\nHTTP/1.1 200 OK\r\n";
    EXPECT_EQ(toUtf8(chain->responseHeaders).substr(0, expectedHead.size()), expectedHead);
    EXPECT_EQ(chain->responseCode, 200u);
    EXPECT_EQ(jsonBodyOf(*chain).value("url", ""), httpbinUrl("/get")) << bodyOf(*chain);
}

TEST_F(CapturePage, LargeBodyIsCutAtTheCaptureLimit)
{
    TempDir folder;
    // Every 1000th byte is a letter that moves on with its position (a at 0, b at 1000, a again at
    // 26000), so a piece that is missing or out of place shows up, which a uniform body would
    // hide.
    std::string body(2 * 1024 * 1024, 'x');
    for (std::size_t i = 0; i < body.size(); i += 1000)
        body[i] = static_cast<char>('a' + i / 1000 % 26);
    writeFileBytes(folder.file("big.txt"), body);
    HttpFixtureServer server(HttpFixtureServer::Kind::StaticFiles, folder.path());
    struct Case {
        std::int32_t limit;
        std::size_t expected;
    };
    // The body has 2097152 bytes. The default limit keeps 1572863 of them, one less than 1.5 MiB;
    // a limit of 1000 keeps exactly 1000, and 4 MiB is more than the body, which is kept whole.
    const Case cases[]
        = { { RequestInfo::DEFAULT_MAX_CAPTURE_SIZE, 1572863 }, { 1000, 1000 }, { 4 * 1024 * 1024, body.size() } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        RequestInfo::setMaxCaptureSize(c.limit);
        NetworkCapture capture(channel, {});
        loadPage(channel, server.url("/big.txt"));
        ASSERT_TRUE(pumpUntil(
            channel, [&] { return completeRecord(capture.getRecords(), server.url("/big.txt")) != nullptr; }));
        const RequestInfo::Ptr record = completeRecord(capture.getRecords(), server.url("/big.txt"));
        EXPECT_EQ(record->content.size(), c.expected);
        EXPECT_EQ(bodyOf(*record), body.substr(0, c.expected)); // the start of the body, unchanged
    }
    // The limit is static and would otherwise carry over into later tests in the same process.
    RequestInfo::setMaxCaptureSize(RequestInfo::DEFAULT_MAX_CAPTURE_SIZE);
}

TEST_F(CapturePage, SecondLoadOfCacheableResourceComesFromTheCache)
{
    NetworkCapture capture(channel, {});
    const std::string target = httpbinUrl("/cache/60");
    loadPage(channel, fixturePage("fetch-twice.html?target=" + target));
    // The comparison binds before &&, so each record adds 1 only if it is complete and has the
    // target's address. Waiting for both matters because the checks below read the content of
    // each.
    const auto both = [&] {
        int count = 0;
        for (const auto& record : capture.getRecords())
            count += record->complete && toUtf8(record->url) == target;
        return count == 2;
    };
    ASSERT_TRUE(pumpUntil(channel, both));
    std::vector<RequestInfo::Ptr> loads;
    for (const auto& record : capture.getRecords())
        if (toUtf8(record->url) == target)
            loads.push_back(record);
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_FALSE(loads[0]->fromCache);
    EXPECT_TRUE(loads[1]->fromCache);
    EXPECT_EQ(loads[0]->content, loads[1]->content); // the cached body is captured as well
    EXPECT_FALSE(loads[1]->content.empty());
}

TEST_F(CapturePage, CaptureOffLeavesNoRecordsButMovesTheQuiescenceClock)
{
    int activity = 0;
    // Only the first callback is set; it counts activity, which must still be reported while
    // recording is off.
    NetworkCapture capture(channel, { [&] { ++activity; }, {}, {}, {} });
    // The snapshot is not tied to this capture and may already hold records, so the test compares
    // counts instead of expecting none.
    const auto before = RequestInfo::snapshot().size();
    const auto start = std::chrono::steady_clock::now();
    {
        // Recording is off for as long as this object lives. Pending events are delivered inside
        // the same block, so that late ones don't arrive after it is on again.
        const RequestInfo::Disabler off;
        loadPage(channel, httpbinUrl("/delay/1"));
        channel.deliverEvents();
    }
    const long elapsed = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    EXPECT_TRUE(capture.getRecords().empty());
    EXPECT_EQ(RequestInfo::snapshot().size(), before);
    EXPECT_GT(activity, 0);
    // The answer came a second after the start: the clock was touched after it.
    EXPECT_LT(RequestInfo::quiescenceTimeMs(), elapsed - 900);
}

TEST_F(CapturePage, ClearCookiesMatchesDomainsAtADotAndDropsSessionCookies)
{
    NetworkCapture capture(channel, {});
    const double nextYear = static_cast<double>(std::time(nullptr) + 365 * 24 * 3600);
    struct Cookie {
        const char* name;
        const char* domain;
        bool session;
        bool kept;
    };
    const Cookie cookies[] = {
        { "exact", "www.shop.test", false, false },
        { "parent", ".shop.test", false, false }, // a domain the host ends with at a dot
        { "lookalike", "myshop.test", false, true }, // ends with "shop.test", but not at a dot
        { "other", "other.test", false, true },
        { "otherSession", "other.test", true, false }, // the browsing run ends: session cookies go
    };
    for (const Cookie& cookie : cookies) {
        nlohmann::json params { { "name", cookie.name }, { "value", "1" }, { "domain", cookie.domain },
            { "path", "/" } };
        // A cookie set without an expiry is a session cookie, so leaving the field out is what
        // makes otherSession one.
        if (!cookie.session)
            params["expires"] = nextYear;
        (void)channel.call("Network.setCookie", params);
    }
    capture.clearCookies(L"www.shop.test");
    std::set<std::string> left;
    for (const BrowserCookie& cookie : capture.getCookies())
        if (toUtf8(cookie.host).ends_with(".test"))
            left.insert(toUtf8(cookie.name));
    std::set<std::string> expected;
    for (const Cookie& cookie : cookies)
        if (cookie.kept)
            expected.insert(cookie.name);
    EXPECT_EQ(left, expected);
    (void)channel.call("Network.clearBrowserCookies");
}
