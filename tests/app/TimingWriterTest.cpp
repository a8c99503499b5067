/*
 * Builds small lists of exchanges by hand and checks the XML text that TimingWriter::requestsXml
 * makes of them. Each test takes its records from exchange(), passes them in with a limit, and
 * searches the returned string. The first test settles which exchange heads the list after a
 * pause, the second how cached answers and an empty list are written.
 */
#include "app/items/save/TimingWriter.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

RequestInfo::Ptr exchange(const wchar_t* url, int begin, int end, bool complete = true)
{
    auto record = std::make_shared<RequestInfo>();
    record->url = url;
    record->timeMs = begin;
    record->endTimeMs = end;
    record->complete = complete;
    record->responseCode = 200;
    return record;
}

TEST(TimingWriter, TheLastBurstStartsAfterAPauseLongerThanFiveSeconds)
{
    struct Case {
        const char* name;
        int pause; // between the first exchange's end and the second's start
        // 1000000 lies after both begins, so the pause alone decides; 50 lies before the first
        // begin of 100, which keeps the burst whole.
        long limit;
        const wchar_t* firstListed;
    };
    const Case cases[] = {
        { "exactly 5000 ms stays one burst", 5000, 1000000, L"http://a.test/1" },
        { "5001 ms splits", 5001, 1000000, L"http://a.test/2" },
        // The earlier exchange began after the current browse began: no split.
        { "pause within the current browse", 5001, 50, L"http://a.test/1" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first exchange ends at 200, so a pause of 5001 makes the second begin at 5201.
        const int secondBegin = 200 + c.pause;
        const RequestInfo::List records { exchange(L"http://a.test/1", 100, 200),
            exchange(L"http://a.test/2", secondBegin, secondBegin + 50),
            exchange(L"http://a.test/running", secondBegin + 10, 0, false) };
        const std::wstring xml = TimingWriter::requestsXml(records, c.limit);
        const std::size_t first = xml.find(L"<url>");
        // Must be fatal: npos + 5 wraps round to 4, and the next check would compare unrelated
        // text.
        ASSERT_NE(first, std::wstring::npos);
        EXPECT_EQ(xml.substr(first + 5, std::wcslen(c.firstListed)), c.firstListed);
        EXPECT_EQ(xml.find(L"running"), std::wstring::npos); // in progress: never listed
    }
}

TEST(TimingWriter, CachedAnswersWithSentHeadersReadAsNotModified)
{
    auto cached = exchange(L"http://a.test/x?a=1&b=2", 10, 20);
    cached->fromCache = true;
    cached->requestSent = true;
    // requestSent stays unset here, so this answer keeps its 200 where the other turns into 304.
    auto cachedQuiet = exchange(L"http://a.test/y", 20, 30);
    cachedQuiet->fromCache = true;
    const std::wstring xml = TimingWriter::requestsXml({ cached, cachedQuiet }, 1000);
    // Times count from the earliest begin: 30 - 10 gives the total of 20, and the first exchange
    // runs from 0 to 10.
    EXPECT_EQ(xml.rfind(L"<Requests totalTimeMs='20'>", 0), 0u) << xml;
    EXPECT_NE(xml.find(L"<url>http://a.test/x?a=1&amp;b=2</url><begin>0</begin><end>10</end><size>0</size>"
                       L"<responseCode>304</responseCode><fromCache>true</fromCache>"),
        std::wstring::npos)
        << xml;
    EXPECT_NE(xml.find(L"<responseCode>200</responseCode><fromCache>true</fromCache>"), std::wstring::npos);
    EXPECT_EQ(TimingWriter::requestsXml({}, 0), L"<Requests totalTimeMs='0'>\n</Requests>");
}

} // namespace
} // namespace ostrel
