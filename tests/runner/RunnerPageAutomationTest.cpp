// Pages played by the ostrun program on its off-screen engine reach the played script through
// their "ostrel" window property, when the user allowed their origin: the page's own script and an
// Execute item's script set variables that the next request sends.
#include "app/items/checks/Assertion.h"
#include "app/items/checks/ContentCheckItem.h"
#include "app/items/http/Parameter.h"
#include "app/items/http/Request.h"
#include "app/shell/DocumentFile.h"
#include "app/shell/OstrelDoc.h"
#include "app/shell/PreferenceTable.h"
#include "app/shell/Preferences.h"
#include "base/Text.h"
#include "core/browser/Execute.h"
#include "core/engine/Script.h"
#include "core/engine/Step.h"
#include "platform/settings/Settings.h"
#include "runner/RunnerMain.h"
#include "tests/runner/RunnerProcess.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/TestLabels.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace ostrel::runner {
namespace {

std::string automationAuthorityOf(const std::string& url) { return url.substr(7, url.find('/', 7) - 7); }

// The fixture page (which asks for "seed" and sets "fromPage"), an Execute item that sets
// "fromExecute" from the page's title, then httpbin's echo of both, which the assertion reads.
std::string saveAutomationScript(const std::filesystem::path& path)
{
    COstrelDoc document;
    auto& step = *document.getScript()->addItem(std::make_unique<Step>(&document, L"automation"));
    auto& page = static_cast<Request&>(*step.addItem(std::make_unique<Request>(&document)));
    page.setHost(L"${site}");
    page.setPath(L"/browser/engine-automation.html");
    auto& execute = static_cast<Execute&>(*step.addItem(std::make_unique<Execute>(&document, Execute::NO_IMAGE)));
    execute.setScript(L"ostrel.setVariable('fromExecute', 'execute-' + document.title);");
    auto& echo = static_cast<Request&>(*step.addItem(std::make_unique<Request>(&document)));
    echo.setHost(L"${httpbin}");
    echo.setPath(L"/anything");
    echo.addItem(
        std::make_unique<Parameter>(&document, L"sent", L"${fromPage}/${fromExecute}", true, Request::METHOD_GET));
    auto& assertion = static_cast<Assertion&>(*step.addItem(std::make_unique<Assertion>(&document)));
    assertion.setViolationAction(Assertion::MARK_AS_FAILED);
    auto check = std::make_unique<ContentCheckItem>(&document);
    check->setPattern(L"page-4711/execute-automation-title");
    check->setType(ContentCheckItem::TYPE_CONTAINS);
    assertion.addItem(std::move(check));
    EXPECT_TRUE(document.file().onSaveDocument(path.wstring()));
    return path.string();
}

// The user's preferences allow the given origins to call the script.
void allowAutomationOrigins(const std::filesystem::path& config, const std::wstring& origins)
{
    std::filesystem::create_directories(config / "Ostrel Software");
    settings::Settings settings(config / "Ostrel Software" / "Ostrel.ini");
    Preferences preferences(settings);
    preferences.load();
    ASSERT_TRUE(preferences.setString(prefs::AUTOMATION_ALLOWED_ORIGINS, origins));
    preferences.save();
}

OSTREL_TEST_LABEL(RunnerPageAutomation, browser);

TEST(RunnerPageAutomation, AllowedPagesAndExecuteItemsSetVariablesOfThePlayedScript)
{
    test::TempDir folder;
    const std::string script = saveAutomationScript(folder.file("automation.ox"));
    const std::string site = automationAuthorityOf(test::HttpFixtureServer::staticFiles().url("/"));
    const std::string httpbin = "httpbin=127.0.0.1:" + std::to_string(test::HttpFixtureServer::httpbin().port());
    struct Case {
        const char* name;
        std::wstring origins;
        int code;
    };
    const Case cases[] = {
        { "the page's origin allowed", L"http://" + fromUtf8(site), EXIT_OK },
        // Only the echo's origin: the page that calls has no property.
        { "another origin allowed",
            L"http://" + fromUtf8(automationAuthorityOf(test::HttpFixtureServer::httpbin().url("/"))),
            EXIT_PLAY_FAILED },
        { "nothing allowed", L"", EXIT_PLAY_FAILED },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir home;
        allowAutomationOrigins(home.file("config"), c.origins);
        const ProgramRun run
            = start({ "-e", "MSHTML", "-i", "1", "-D", "site=" + site, "-D", httpbin, "-D", "seed=4711", script }, {},
                { "HOME=" + home.path().string(), "XDG_CONFIG_HOME=" + home.file("config").string(),
                    "XDG_DATA_HOME=" + home.file("data").string() });
        EXPECT_EQ(run.code, c.code) << run.out << run.err;
    }
}

} // namespace
} // namespace ostrel::runner
