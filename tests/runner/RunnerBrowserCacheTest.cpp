// The off-screen engine of ostrun against pages a browser may keep (fresh for an hour, with
// validators): every play of a request reaches the server with a request of its own, none of them
// conditional, so the table's responses are the server's answers.
#include "app/items/http/Request.h"
#include "app/shell/DocumentFile.h"
#include "app/shell/OstrelDoc.h"
#include "core/engine/Script.h"
#include "core/engine/Step.h"
#include "base/Text.h"
#include "platform/http/HttpClient.h"
#include "runner/RunnerMain.h"
#include "tests/runner/RunnerProcess.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/TestLabels.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

namespace ostrel::runner {
namespace {

// What tests/fixtures/servers/cacheable_site.py counted since its last reset.
struct SiteCounts {
    int requests = -1;
    int conditional = -1;
};

SiteCounts siteCounts(const test::HttpFixtureServer& site, const char* what)
{
    http::HttpClient client;
    http::HttpRequest request;
    request.url = site.url(what);
    std::istringstream words(client.send(request).body);
    SiteCounts counts;
    std::string name;
    words >> name >> counts.requests >> name >> counts.conditional;
    return counts;
}

OSTREL_TEST_LABEL(RunnerBrowserCache, browser);

TEST(RunnerBrowserCache, EveryPlayOfAKeptPageReachesTheServer)
{
    test::HttpFixtureServer site(test::fixturesDir() / "servers" / "cacheable_site.py", {});
    test::TempDir home;
    COstrelDoc document;
    auto* step = static_cast<Step*>(document.getScript()->addItem(std::make_unique<Step>(&document, L"kept")));
    auto& request = static_cast<Request&>(*step->addItem(std::make_unique<Request>(&document)));
    request.setHost(L"${site}");
    request.setPath(L"/page");
    const std::string script = home.file("kept.ox").string();
    ASSERT_TRUE(document.file().onSaveDocument(fromUtf8(script)));
    const std::string row = "${site}/page (" + std::to_string(request.getId()) + ")";

    struct Case {
        const char* what;
        std::vector<std::string> options; // besides -e and the host
        int plays; // sessions x iterations
    };
    const Case cases[] = {
        { "one session, three iterations", { "-n", "1", "-i", "3" }, 3 },
        { "two sessions of one browser, two iterations each", { "-n", "2", "-s", "0", "-i", "2" }, 4 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        static_cast<void>(siteCounts(site, "/reset"));
        std::vector<std::string> arguments { "-e", "MSHTML", "-D", "site=127.0.0.1:" + std::to_string(site.port()) };
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back(script);
        const ProgramRun run = start(arguments, {},
            { "HOME=" + home.path().string(), "XDG_CONFIG_HOME=" + home.file("config").string(),
                "XDG_DATA_HOME=" + home.file("data").string() });
        EXPECT_EQ(run.code, EXIT_OK) << run.out << run.err;
        const SiteCounts counts = siteCounts(site, "/stats");
        EXPECT_EQ(counts.requests, c.plays) << run.out;
        EXPECT_EQ(counts.conditional, 0) << "revalidated from the browser's cache\n" << run.out;
        // The table counts what the server answered, no more.
        std::smatch match;
        ASSERT_TRUE(std::regex_search(run.out, match,
            std::regex(std::regex_replace(row, std::regex(R"([$(){}])"), R"(\$&)") + R"( +\d+ \t\t (\d+) \t\t (\d+))")))
            << run.out;
        EXPECT_EQ(std::stoi(match[1]), c.plays) << run.out;
        EXPECT_EQ(std::stoi(match[2]), 0) << run.out;
    }
}

} // namespace
} // namespace ostrel::runner
