/*
 * Tests the request records of the browser layer: a cache with eviction by count and age, lookup
 * by time, matching by address, a bounded log with masked headers, capture switched per thread,
 * the quiescence clock and archiving. Cache, log, clock and limits are static state of
 * RequestInfo, so the fixture clears the cache and log and installs its own clock around each
 * test. Record times come from that clock, while the quiescence test waits on real time.
 */
#include "core/browser/RequestInfo.h"
#include "core/archive/ByteStream.h"
#include "core/archive/CXMLArchive.h"
#include "tests/support/ArchiveRoundTrip.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>
#include <utility>
#include <vector>

using namespace ostrel;

namespace {

// Every test starts with an empty cache and log and a clock it moves itself.
class RequestInfoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RequestInfo::clearCache();
        RequestInfo::clearLog();
        RequestInfo::setClock([this] { return m_now.load(); });
    }
    void TearDown() override
    {
        // Takes out the lambda that holds this fixture's pointer; a record made later would
        // otherwise read a destroyed m_now. The two thresholds below are writable statics, so they
        // are put back for the next test as well.
        RequestInfo::setClock({});
        RequestInfo::clearCache();
        RequestInfo::clearLog();
        RequestInfo::CACHE_SIZE_EVICTION_THRESHOLD = 30;
        RequestInfo::CACHE_AGE_MS_EVICTION_THRESHOLD = 60000;
    }
    // Overwrites the time the constructor took from the clock, so a test can place the record at
    // any age. The record is not cached until the test does so.
    RequestInfo::Ptr record(std::wstring url, long timeMs)
    {
        auto info = std::make_shared<RequestInfo>();
        info->url = std::move(url);
        info->timeMs = static_cast<std::int32_t>(timeMs);
        return info;
    }
    std::atomic<long> m_now { 1000000 };
};

std::vector<std::wstring> urls(const RequestInfo::List& records)
{
    std::vector<std::wstring> result;
    for (const auto& record : records)
        result.push_back(record->url);
    return result;
}

} // namespace

TEST_F(RequestInfoTest, NewRecordTakesTheClockAndTheCaptureLimit)
{
    m_now = 4242;
    // The limit is read at construction: the record keeps 1000 although the default is back before
    // the checks run.
    RequestInfo::setMaxCaptureSize(1000);
    const RequestInfo fresh;
    RequestInfo::setMaxCaptureSize(RequestInfo::DEFAULT_MAX_CAPTURE_SIZE);
    EXPECT_EQ(fresh.timeMs, 4242);
    EXPECT_EQ(fresh.endTimeMs, 0);
    EXPECT_EQ(fresh.maxCaptureSize, 1000);
    EXPECT_NE(fresh.timeStamp, 0);
    EXPECT_EQ(RequestInfo().maxCaptureSize, 1572863);
}

TEST_F(RequestInfoTest, EvictsOnlyPastThirtyRecordsAndSixtySecondsStrictlyFromTheFront)
{
    struct Case {
        long frontAgeMs;
        std::size_t sizeAfter;
    };
    // Both conditions must hold: more than 30 records and a front older than 60000 ms. The 31st
    // record meets the count; with a front aged exactly 60000 all 31 stay, at 60001 the front goes
    // and 30 remain.
    for (const Case& c : { Case { 60000, 31 }, Case { 60001, 30 } }) {
        SCOPED_TRACE(c.frontAgeMs);
        RequestInfo::clearCache();
        RequestInfo::cache(record(L"front", m_now - c.frontAgeMs));
        for (int i = 1; i < 30; ++i)
            RequestInfo::cache(record(L"r" + std::to_wstring(i), m_now));
        EXPECT_EQ(RequestInfo::snapshot().size(), 30u);
        RequestInfo::cache(record(L"new", m_now));
        EXPECT_EQ(RequestInfo::snapshot().size(), c.sizeAfter);
        EXPECT_EQ(RequestInfo::last()->url, L"new");
    }

    // An old record behind a young front record stays until the front goes.
    RequestInfo::clearCache();
    RequestInfo::cache(record(L"young", m_now));
    RequestInfo::cache(record(L"old", m_now - 100000));
    // The count passes the threshold here, but eviction looks at the front, whose age is 0, and
    // stops there. The record aged 100000 ms behind it therefore stays second.
    for (int i = 0; i < 30; ++i)
        RequestInfo::cache(record(L"r", m_now));
    const auto cached = RequestInfo::snapshot();
    ASSERT_EQ(cached.size(), 32u);
    EXPECT_EQ(cached[1]->url, L"old");
}

TEST_F(RequestInfoTest, SinceAppendsRecordsFromTheTimeOnOldestFirstAndLastIsTheNewest)
{
    EXPECT_EQ(RequestInfo::last(), nullptr);
    RequestInfo::cache(record(L"a", 100));
    RequestInfo::cache(record(L"b", 200));
    RequestInfo::cache(record(L"c", 300));

    // The list is appended to, not replaced, so a record already in it stays first. The time is
    // inclusive: 200 finds the record of time 200, while 301 finds nothing after the last one at
    // 300.
    RequestInfo::List list { record(L"kept", 0) };
    RequestInfo::since(list, 200);
    EXPECT_EQ(urls(list), (std::vector<std::wstring> { L"kept", L"b", L"c" }));

    RequestInfo::List none;
    RequestInfo::since(none, 301);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(RequestInfo::last()->url, L"c");
}

// Records reach the cache out of the order of their times, and a clear starts it anew: the records
// since a time are every one of them, whatever order they came in.
TEST_F(RequestInfoTest, SinceFindsRecordsCachedOutOfTheirTimesOrderAndNoneAfterAClear)
{
    struct Case {
        const char* name;
        std::vector<std::pair<const wchar_t*, long>> cached; // after a clear
        long sinceMs;
        std::vector<std::wstring> found;
    };
    const std::vector<Case> cases {
        { "nothing cached", {}, 0, {} },
        { "the younger first", { { L"young", 300 }, { L"old", 100 } }, 300, { L"young" } },
        { "the younger first, all", { { L"young", 300 }, { L"old", 100 } }, 100, { L"young", L"old" } },
        { "the younger last", { { L"old", 100 }, { L"young", 300 } }, 200, { L"young" } },
        { "past the youngest", { { L"young", 300 }, { L"old", 100 } }, 301, {} },
        { "older than any before the clear", { { L"older", 50 } }, 0, { L"older" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last case caches time 50, below each time used before it, so a bound on the times
        // left over from before the clear could hide it.
        RequestInfo::clearCache();
        for (const auto& [url, timeMs] : c.cached)
            RequestInfo::cache(record(url, timeMs));
        RequestInfo::List found;
        RequestInfo::since(found, c.sinceMs);
        // The result keeps the order of caching, not of time: "young" at 300 comes before "old" at
        // 100.
        EXPECT_EQ(urls(found), c.found);
    }
}

TEST_F(RequestInfoTest, UrlMatchersSkipLeadingSlashesAndDotsAndNeedPostData)
{
    auto withPost = record(L"http://h/app/login.do?x=1", 0);
    withPost->postData = { 'a', '=', '1' };
    withPost->requestHeaders = L"Content-Type: multipart/form-data; boundary=XyZ\r\n";
    auto withoutPost = record(L"http://h/app/login.do", 0);

    struct Case {
        std::wstring text;
        bool matchesWith, matchesWithout;
    };
    // "../../app/login.do" is searched for as "app/login.do", so a relative link matches whatever
    // host and directory stand before it.
    const Case cases[] = {
        { L"login.do", true, true },
        { L"../../app/login.do", true, true },
        { L"/./app", true, true },
        { L"//..", true, true }, // nothing left: matches every record
        { L"LOGIN.DO", false, false }, // case-sensitive
        { L"x=1", true, false },
        { L"other", false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        const RequestInfoUrlMatch match(c.text);
        EXPECT_EQ(match(withPost), c.matchesWith);
        EXPECT_EQ(match(withoutPost), c.matchesWithout);
        RequestInfoUrlMatchWithPostData post(c.text);
        EXPECT_EQ(post(withPost), c.matchesWith);
        // This record has no body, so the post matcher refuses it even where the plain matcher
        // accepts its address.
        EXPECT_FALSE(post(withoutPost));
        // With headerText set, the address must match and the request headers must contain the
        // text. "XyZ" is the boundary and changes nothing; "other" is absent and refuses even a
        // matching address.
        post.headerText = L"XyZ";
        EXPECT_EQ(post(withPost), c.matchesWith);
        post.headerText = L"other";
        EXPECT_FALSE(post(withPost));
    }
    // The matcher keeps its own text: the caller's may go away.
    std::optional<RequestInfoUrlMatch> match;
    {
        std::wstring temporary = L"/login";
        match.emplace(temporary);
    }
    EXPECT_TRUE((*match)(withPost));
}

TEST_F(RequestInfoTest, RequestLogIsCutAtALineFeedAndKeepsItsAbsoluteStart)
{
    int updates = 0;
    boost::signals2::scoped_connection connection = RequestInfo::logUpdated.connect([&] {
        ++updates;
        // Slots may read the log: the lock is not held while the signal fires.
        (void)RequestInfo::logSnapshot();
    });
    const std::uint64_t start = RequestInfo::logSnapshot().start;

    // 32760 characters stay whole; 100 more make 32860 and trigger the cut. It is made at the
    // first line feed past 1024, so the one at 1500 is taken and not the one at 2000, and that
    // line feed stays as the first character.
    std::wstring first(32760, L'a');
    first[1500] = L'\n';
    first[2000] = L'\n';
    RequestInfo::logRequest(first);
    EXPECT_EQ(RequestInfo::logSnapshot().text.size(), 32760u);
    RequestInfo::logRequest(std::wstring(100, L'b'));
    auto snapshot = RequestInfo::logSnapshot();
    // The start moves by the number of characters dropped, so a reader holding an absolute
    // position can still find its place in the text.
    EXPECT_EQ(snapshot.start, start + 1500);
    EXPECT_EQ(snapshot.text.front(), L'\n');
    EXPECT_EQ(snapshot.text.size(), 32860u - 1500u);
    EXPECT_EQ(updates, 2);

    // No line feed past 1024: cut there all the same, so the log stays bounded.
    RequestInfo::clearLog();
    const std::uint64_t before = RequestInfo::logSnapshot().start;
    // The first 1024 of 40000 characters go and 38976 remain: the cut takes a piece off the front
    // and does not trim the log to a fixed size.
    RequestInfo::logRequest(std::wstring(40000, L'c'));
    snapshot = RequestInfo::logSnapshot();
    EXPECT_EQ(snapshot.start, before + 1024);
    EXPECT_EQ(snapshot.text.size(), 40000u - 1024u);
}

TEST_F(RequestInfoTest, RequestLogMasksSecretHeaders)
{
    // The credentials go, while the request line, the header's name and the word "Basic" stay
    // readable.
    RequestInfo::logRequest(L"Request: http://h/\r\nCookie: sid=abc123\r\nAuthorization: Basic dTpw\r\n\r\n");
    const std::wstring text = RequestInfo::logSnapshot().text;
    EXPECT_EQ(text.find(L"abc123"), std::wstring::npos);
    EXPECT_EQ(text.find(L"dTpw"), std::wstring::npos);
    EXPECT_NE(text.find(L"Request: http://h/\r\n"), std::wstring::npos);
    EXPECT_NE(text.find(L"Authorization: Basic "), std::wstring::npos);
}

TEST_F(RequestInfoTest, ContentAsStringKeepsZeroBytesAndFollowsAGrowingBody)
{
    RequestInfo info;
    EXPECT_EQ(info.getContentAsString(), "");
    info.content = { 'a', 0, 'b' };
    EXPECT_EQ(info.getContentAsString(), std::string("a\0b", 3));
    // A body read while it was still arriving is not kept short.
    info.content.push_back('c');
    EXPECT_EQ(info.getContentAsString(), std::string("a\0bc", 4));
}

TEST_F(RequestInfoTest, DisablerSwitchesCaptureOffForItsOwnThreadOnly)
{
    std::mutex lock;
    std::condition_variable changed;
    int step = 0;
    bool otherSawEnabled = false;
    bool workerSawDisabled = false;
    // Ten seconds bound the wait, so a stalled handshake cannot hang the test. The >= test covers
    // a step already taken before the wait began.
    const auto waitFor = [&](int wanted) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(10), [&] { return step >= wanted; });
    };
    const auto advance = [&](int to) {
        {
            std::lock_guard guard(lock);
            step = to;
        }
        changed.notify_all();
    };

    std::thread worker([&] {
        RequestInfo::Disabler disabler;
        {
            RequestInfo::Disabler nested; // nesting keeps capture off until the outer one ends
        }
        workerSawDisabled = !RequestInfo::isEnabled();
        advance(1);
        // Keeps the outer disabler alive until the other thread has read isEnabled(). Without this
        // the other thread might see capture on just because the disabler had already ended.
        waitFor(2);
    });
    std::thread other([&] {
        waitFor(1);
        otherSawEnabled = RequestInfo::isEnabled();
        advance(2);
    });
    worker.join();
    other.join();
    EXPECT_TRUE(workerSawDisabled);
    EXPECT_TRUE(otherSawEnabled);
    EXPECT_TRUE(RequestInfo::isEnabled());
}

TEST_F(RequestInfoTest, QuiescenceClockRestartsOnTouch)
{
    RequestInfo::touch();
    const long first = RequestInfo::quiescenceTimeMs();
    EXPECT_GE(first, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Spins on real time, since moving m_now plays no part here. The deadline ends the loop if the
    // quiescence clock stands still, and the assertion after it then fails.
    while (RequestInfo::quiescenceTimeMs() < 50 && std::chrono::steady_clock::now() < deadline) { }
    ASSERT_GE(RequestInfo::quiescenceTimeMs(), 50);
    RequestInfo::touch();
    EXPECT_LT(RequestInfo::quiescenceTimeMs(), 50);
}

TEST_F(RequestInfoTest, ArchivesOnlyUrlAndTimesAsTheRegisteredClass)
{
    const RuntimeClass* runtimeClass = ClassRegistry::find("RequestInfo");
    ASSERT_NE(runtimeClass, nullptr);
    EXPECT_EQ(runtimeClass->currentSchema(), 1u);
    EXPECT_TRUE(runtimeClass->isVersionable());

    RequestInfo original;
    original.url = L"http://h/a?b=ü";
    original.timeMs = 123;
    original.endTimeMs = 456;
    // Body and response code are filled so that the empty body and zero code of the copy prove
    // they are left out of the archive.
    original.content = { 'x' };
    original.responseCode = 200;

    for (const bool xml : { false, true }) {
        SCOPED_TRACE(xml ? "xml" : "binary");
        const auto back
            = xml ? test::roundTripObject<CXMLArchive>(original) : test::roundTripObject<CXArchive>(original);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->url, original.url);
        EXPECT_EQ(back->timeMs, 123);
        EXPECT_EQ(back->endTimeMs, 456);
        EXPECT_TRUE(back->content.empty());
        EXPECT_EQ(back->responseCode, 0u);
    }
}
