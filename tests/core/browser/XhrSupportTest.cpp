#include "core/browser/XhrSupport.h"

#include "core/browser/Response.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/TestDocument.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iterator>
#include <thread>

using namespace ostrel;
using namespace std::chrono_literals;
using ostrel::test::HttpFixtureServer;
using ostrel::test::TestDocument;

namespace {

std::size_t threadCount()
{
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator()));
}

std::wstring httpbinWideUrl(const std::string& path)
{
    const std::string url = HttpFixtureServer::httpbin().url(path);
    return std::wstring(url.begin(), url.end());
}

} // namespace

// A request started in the background owns its thread: starting another stops the first, the
// newer reply is the one handed out, and the support's end stops and joins what is still out
// at once instead of leaving a thread to run into the server's ten-second delay.
TEST(XhrSupport, StartedRequestsAreStoppedAndJoinedNotLeftRunning)
{
    TestDocument document;
    const std::wstring delayed = httpbinWideUrl("/delay/10");
    const std::wstring quick = httpbinWideUrl("/get?second=1");
    const std::size_t before = threadCount();
    const auto begin = std::chrono::steady_clock::now();
    {
        XhrSupport support(&document);
        support.start(delayed, {}, {});
        support.start(quick, {}, {});
        std::unique_ptr<Response> reply;
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!(reply = support.getXHRResult()) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        ASSERT_NE(reply, nullptr);
        EXPECT_FALSE(reply->getErrorFlag());
        EXPECT_NE(reply->getContent().find("second"), std::string::npos);
        EXPECT_EQ(support.getXHRResult(), nullptr) << "handed out once";

        support.start(delayed, {}, {});
        EXPECT_GT(threadCount(), before);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 8s) << "the delayed requests were waited for";
    EXPECT_EQ(threadCount(), before);
}
