// What the ostrun program holds per session when the answers are large: a body costs about what
// is kept of it, whatever the server's way of sending it.
#include "app/items/http/Request.h"
#include "app/shell/DocumentFile.h"
#include "app/shell/OstrelDoc.h"
#include "app/shell/PreferenceTable.h"
#include "app/shell/Preferences.h"
#include "core/engine/Script.h"
#include "core/engine/Step.h"
#include "base/Text.h"
#include "platform/settings/Settings.h"
#include "runner/RunnerMain.h"
#include "runner/StatisticsTable.h"
#include "tests/runner/RunnerProcess.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/TestLabels.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TestTiming.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <sstream>

namespace ostrel::runner {
namespace {

OSTREL_TEST_LABEL(RunnerLargeBody, e2e);

// A body without a stated length grows as it arrives: a string asked for more room takes at least
// twice the room it had, so the body cut at the cap sat in a buffer of twice the cap and was copied
// once more to be trimmed; the response recorded from the page then copied the page's content, and
// each session kept both. Eight sessions took several times what the cap promised.
TEST(RunnerLargeBody, CostsAboutItsSizePerSession)
{
    test::HttpFixtureServer server(test::fixturesDir() / "servers" / "endless_body.py", {});
    const std::string host = "endless=127.0.0.1:" + std::to_string(server.port());
    constexpr int CAP = 24 * 1024 * 1024;
    test::TempDir home;
    const std::filesystem::path config = home.file("config");
    std::filesystem::create_directories(config / "Ostrel Software");
    {
        settings::Settings settings(config / "Ostrel Software" / "Ostrel.ini");
        Preferences preferences(settings);
        preferences.load();
        ASSERT_TRUE(preferences.setInt(prefs::MAXIMUM_RESPONSE_BODY_SIZE, CAP));
        preferences.save();
    }
    const std::vector<std::string> environment { "HOME=" + home.path().string(), "XDG_CONFIG_HOME=" + config.string(),
        "XDG_DATA_HOME=" + home.file("data").string() };
    struct Case {
        const char* what;
        std::wstring path;
        double keptMb; // what a session keeps of the body
        std::string failure; // what the console says of the item, if anything
    };
    const Case cases[] = {
        { "a body without end, cut at the cap", L"/endless", CAP / 1048576.0,
            "the response is larger than " + std::to_string(CAP) + " bytes" },
        { "a whole body without a length", L"/large/20", 20, "" },
        { "a whole body with its length", L"/stated/20", 20, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        COstrelDoc document;
        auto* step = static_cast<Step*>(document.getScript()->addItem(std::make_unique<Step>(&document, L"large")));
        auto& request = static_cast<Request&>(*step->addItem(std::make_unique<Request>(&document)));
        request.setHost(L"${endless}");
        request.setPath(c.path);
        const std::string script = home.file("large.ox").string();
        ASSERT_TRUE(document.file().onSaveDocument(fromUtf8(script)));
        const auto peakOf = [&](int sessions) {
            const ProgramRun run
                = start({ "-n", std::to_string(sessions), "-i", "3", "-D", host, script }, {}, environment);
            EXPECT_EQ(run.code, c.failure.empty() ? 0 : EXIT_PLAY_FAILED) << run.out << run.err;
            if (!c.failure.empty()) {
                EXPECT_NE(run.out.find(c.failure), std::string::npos) << run.out;
            }
            return run.peakKilobytes;
        };
        const long one = peakOf(1);
        const long eight = peakOf(8);
        const double perSessionMb = static_cast<double>(eight - one) / 7 / 1024;
        std::cout << c.what << ": peak with 1 session " << one / 1024 << " MB, with 8 sessions " << eight / 1024
                  << " MB: " << perSessionMb << " MB per session keeping " << c.keptMb << " MB\n";
#if !defined(OSTREL_TEST_SLOW_BUILD) // the sanitizers' quarantine keeps freed buffers
        EXPECT_LT(perSessionMb, 1.3 * c.keptMb);
#endif
    }
}

// A URL of megabytes (a generated query) was copied into many places as a wide string, four bytes
// a character: formatting each statistics report alone copied it four times over, and the whole
// URL went to the console as one table row of 8 MB. A failed request's error item was then copied
// into its response through the archive (three more copies at once, about 40 bytes a URL byte in
// all), and the browse kept its first navigation twice.
TEST(RunnerLargeBody, AnEightMegabyteUrlCostsBoundedMemoryAndAShortConsoleLine)
{
    test::HttpFixtureServer server(test::fixturesDir() / "servers" / "endless_body.py", {});
    const std::string host = "endless=127.0.0.1:" + std::to_string(server.port());
    test::TempDir home;
    const std::vector<std::string> environment { "HOME=" + home.path().string(),
        "XDG_CONFIG_HOME=" + home.file("config").string(), "XDG_DATA_HOME=" + home.file("data").string() };
    constexpr std::size_t QUERY = 8u << 20;
    const auto play = [&](std::size_t queryLength) {
        COstrelDoc document;
        auto* step = static_cast<Step*>(document.getScript()->addItem(std::make_unique<Step>(&document, L"long")));
        auto& request = static_cast<Request&>(*step->addItem(std::make_unique<Request>(&document)));
        request.setHost(L"${endless}");
        request.setPath(L"/large/1?q=" + std::wstring(queryLength, L'a'));
        const std::string script = home.file("url" + std::to_string(queryLength) + ".ox").string();
        EXPECT_TRUE(document.file().onSaveDocument(fromUtf8(script)));
        return start({ "-n", "1", "-i", "1", "-D", host, script }, {}, environment);
    };
    const ProgramRun shortUrl = play(1);
    const ProgramRun longUrl = play(QUERY);
    // The server turns the address away (it answers no query at all): the request fails either way.
    EXPECT_EQ(shortUrl.code, EXIT_PLAY_FAILED) << shortUrl.out << shortUrl.err;
    ASSERT_EQ(longUrl.code, EXIT_PLAY_FAILED) << longUrl.err.substr(0, 2000);
    std::size_t longest = 0;
    std::istringstream lines(longUrl.out);
    for (std::string line; std::getline(lines, line);)
        longest = std::max(longest, line.size());
    EXPECT_LT(longest, 4096u);
    EXPECT_NE(longUrl.out.find("/large/1?q=" + std::string(MAX_PRINTED_NAME - 20, 'a')), std::string::npos);
    EXPECT_NE(longUrl.out.find("a..."), std::string::npos);
    const double perUrlByte = static_cast<double>(longUrl.peakKilobytes - shortUrl.peakKilobytes) * 1024 / QUERY;
    std::cout << "peak with a short URL " << shortUrl.peakKilobytes / 1024 << " MB, with an 8 MB URL "
              << longUrl.peakKilobytes / 1024 << " MB: " << perUrlByte << " bytes per URL byte\n";
#if !defined(OSTREL_TEST_SLOW_BUILD) // the sanitizers' quarantine keeps freed buffers
    EXPECT_LT(perUrlByte, 36);
#endif
}

} // namespace
} // namespace ostrel::runner
