// The ostrun program against a server that never ends its answer: what it keeps of the body is
// capped (a preference), what is over the cap is an error on the item, and the item's time-out
// ends the exchange when it is due, whatever the server still sends.
#include "core/browser/BrowserEngine.h"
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
#include "tests/runner/RunnerProcess.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/TestLabels.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TestTiming.h"

#include <gtest/gtest.h>

#include <regex>

namespace ostrel::runner {
namespace {

OSTREL_TEST_LABEL(RunnerHostileServer, e2e);

// The cap's name and default are spelled in the engine and in the preference table alike.
TEST(RunnerHostileServer, TheBodyCapIsAPreferenceOfThePlayingPage)
{
    EXPECT_EQ(BrowserEngine::MAX_BODY_PREFERENCE, prefs::MAXIMUM_RESPONSE_BODY_SIZE);
    bool found = false;
    for (const prefs::PreferenceDefinition& definition : prefs::preferenceDefinitions()) {
        if (definition.name != prefs::MAXIMUM_RESPONSE_BODY_SIZE)
            continue;
        found = true;
        EXPECT_EQ(definition.page, L"Playing");
        EXPECT_EQ(definition.defaultValue, BrowserEngine::DEFAULT_MAX_BODY_BYTES);
    }
    EXPECT_TRUE(found);
}

TEST(RunnerHostileServer, AnEndlessBodyIsCutAtTheCapOrTheTimeOut)
{
    test::HttpFixtureServer server(test::fixturesDir() / "servers" / "endless_body.py", {});
    const std::string host = "endless=127.0.0.1:" + std::to_string(server.port());
    constexpr int SMALL_CAP = 4 * 1024 * 1024;
#if defined(OSTREL_TEST_SLOW_BUILD)
    // AddressSanitizer keeps freed memory in quarantine (256 MB by default) and its shadow besides;
    // a body without end still takes gigabytes past that.
    constexpr long SANITIZER_KILOBYTES = 320 * 1024;
#else
    constexpr long SANITIZER_KILOBYTES = 0;
#endif
    struct Case {
        const char* what;
        std::wstring path;
        int timeoutSeconds; // 0: none
        int cap; // the preference; 0: left at its default
        std::string failure; // what the console says of the item
        long maxElapsedMs;
        long maxPeakKilobytes;
    };
    const Case cases[] = {
        { "a fast body at the default cap", L"/endless", 0, 0,
            "the response is larger than " + std::to_string(BrowserEngine::DEFAULT_MAX_BODY_BYTES) + " bytes", 20000,
            600 * 1024 },
        { "a fast body at a cap of the user's", L"/endless", 30, SMALL_CAP,
            "the response is larger than " + std::to_string(SMALL_CAP) + " bytes", 20000, 200 * 1024 },
        { "a trickling body at the item's time-out", L"/trickle", 2, 0, "timed out after 2 s", 4500, 200 * 1024 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir home;
        const std::filesystem::path config = home.file("config");
        std::filesystem::create_directories(config / "Ostrel Software");
        if (c.cap != 0) {
            settings::Settings settings(config / "Ostrel Software" / "Ostrel.ini");
            Preferences preferences(settings);
            preferences.load();
            ASSERT_TRUE(preferences.setInt(prefs::MAXIMUM_RESPONSE_BODY_SIZE, c.cap));
            preferences.save();
        }
        COstrelDoc document;
        auto* step = static_cast<Step*>(document.getScript()->addItem(std::make_unique<Step>(&document, L"hostile")));
        auto& request = static_cast<Request&>(*step->addItem(std::make_unique<Request>(&document)));
        request.setHost(L"${endless}");
        request.setPath(c.path);
        request.setTimeoutEnabled(c.timeoutSeconds > 0);
        request.setTimeoutSeconds(c.timeoutSeconds);
        const std::string script = home.file("endless.ox").string();
        ASSERT_TRUE(document.file().onSaveDocument(fromUtf8(script)));

        const ProgramRun run = start({ "-i", "1", "-D", host, script }, {},
            { "HOME=" + home.path().string(), "XDG_CONFIG_HOME=" + config.string(),
                "XDG_DATA_HOME=" + home.file("data").string() });
        EXPECT_EQ(run.code, EXIT_PLAY_FAILED) << run.out << run.err;
        std::smatch match;
        EXPECT_TRUE(std::regex_search(
            run.out, match, std::regex(toUtf8(c.path) + ": " + c.failure + R"([^\n]* elapsed=(\d+) ms)")))
            << run.out;
        EXPECT_LT(run.elapsedMs, c.maxElapsedMs * test::TIME_SCALE) << run.out;
        EXPECT_LT(run.peakKilobytes, c.maxPeakKilobytes + SANITIZER_KILOBYTES);
    }
}

} // namespace
} // namespace ostrel::runner
