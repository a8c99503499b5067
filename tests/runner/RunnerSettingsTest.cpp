// The ostrun program under a user's own settings folder: the preferences file and the built-in
// variables file of that user reach the played script.
#include "app/items/checks/Assertion.h"
#include "app/items/checks/ContentCheckItem.h"
#include "app/items/http/Parameter.h"
#include "app/items/http/Request.h"
#include "app/shell/DocumentFile.h"
#include "app/shell/OstrelDoc.h"
#include "app/shell/PreferenceTable.h"
#include "app/shell/Preferences.h"
#include "app/shell/VariablesFile.h"
#include "core/engine/Script.h"
#include "core/engine/Step.h"
#include "platform/settings/Settings.h"
#include "runner/RunnerMain.h"
#include "tests/runner/RunnerProcess.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/TestLabels.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace ostrel::runner {
namespace {

constexpr std::wstring_view USER_AGENT = L"OstrelSettingsProbe/4.2";

// A user's folders: HOME, the configuration and the data folder, all inside one temporary folder.
struct PrivateUser {
    test::TempDir home;
    std::filesystem::path config() const { return home.file("config"); }
    std::filesystem::path data() const { return home.file("data"); }
    std::vector<std::string> environment() const
    {
        return { "HOME=" + home.path().string(), "XDG_CONFIG_HOME=" + config().string(),
            "XDG_DATA_HOME=" + data().string() };
    }
    // The preferences file where the program looks for it, written through the program's own store.
    void writePreferences() const
    {
        std::filesystem::create_directories(config() / "Ostrel Software");
        settings::Settings settings(config() / "Ostrel Software" / "Ostrel.ini");
        Preferences preferences(settings);
        preferences.load();
        ASSERT_TRUE(preferences.setInt(prefs::ENABLE_CUSTOM_USER_AGENT, 1));
        ASSERT_TRUE(preferences.setString(prefs::CUSTOM_USER_AGENT, USER_AGENT));
        preferences.save();
    }
    // A plain variable and an automatic one that takes the ticket number from each page.
    void writeBuiltInVariables() const
    {
        std::filesystem::create_directories(data() / "Ostrel Data");
        std::ofstream out(data() / "Ostrel Data" / "variables.xml", std::ios::binary);
        const BuiltInVariableRecord greeting { L"greeting", L"hello-from-builtins", L"", false, false, false };
        const BuiltInVariableRecord ticket { L"ticket", L"", L"ticket=([0-9]+)", false, false, true };
        writeVariablesArchive(out, { &greeting, &ticket });
    }
};

// Two requests to httpbin's echo: the first page names a ticket, the second sends it back along
// with the built-in greeting; the check reads the echo of the second, which shows the user agent.
std::string saveScript(const std::filesystem::path& path)
{
    COstrelDoc document;
    auto& step = *document.getScript()->addItem(std::make_unique<Step>(&document, L"settings"));
    const auto request = [&](const std::wstring& name, const std::wstring& value) {
        auto& added = static_cast<Request&>(*step.addItem(std::make_unique<Request>(&document)));
        added.setHost(L"${httpbin}");
        added.setPath(L"/anything");
        added.addItem(std::make_unique<Parameter>(&document, name, value, true, Request::METHOD_GET));
        return &added;
    };
    request(L"ticket", L"4711");
    request(L"sent", L"ticket ${ticket} says ${greeting}");
    auto& assertion = static_cast<Assertion&>(*step.addItem(std::make_unique<Assertion>(&document)));
    assertion.setViolationAction(Assertion::MARK_AS_FAILED);
    for (const std::wstring& text :
        { std::wstring(USER_AGENT), std::wstring(L"ticket 4711 says hello-from-builtins") }) {
        auto check = std::make_unique<ContentCheckItem>(&document);
        check->setPattern(text);
        check->setType(ContentCheckItem::TYPE_CONTAINS);
        assertion.addItem(std::move(check));
    }
    EXPECT_TRUE(document.file().onSaveDocument(path.wstring()));
    return path.string();
}

OSTREL_TEST_LABEL(RunnerSettings, e2e);

TEST(RunnerSettings, TheUsersPreferencesAndBuiltInVariablesReachThePlayedScript)
{
    test::TempDir folder;
    const std::string script = saveScript(folder.file("settings.ox"));
    const std::string httpbin = "httpbin=127.0.0.1:" + std::to_string(test::HttpFixtureServer::httpbin().port());
    for (const bool withFiles : { true, false }) {
        SCOPED_TRACE(withFiles ? "the user's files" : "an empty settings folder");
        PrivateUser user;
        if (withFiles) {
            user.writePreferences();
            user.writeBuiltInVariables();
        }
        const ProgramRun run = start({ "-i", "1", "-D", httpbin, script }, {}, user.environment());
        EXPECT_EQ(run.code, withFiles ? EXIT_OK : EXIT_PLAY_FAILED) << run.out << run.err;
    }
}

} // namespace
} // namespace ostrel::runner
