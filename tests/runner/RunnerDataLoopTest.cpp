// A step that repeats for each value of a CSV column, played by the ostrun program: it ends after
// the file's last row whatever the step holds, even the setter that loads the file, and a run of
// one iteration stops there.
#include "app/items/http/Parameter.h"
#include "app/items/http/Request.h"
#include "app/items/variables/VariableSetter.h"
#include "app/shell/DocumentFile.h"
#include "app/shell/OstrelDoc.h"
#include "core/engine/Script.h"
#include "core/engine/Step.h"
#include "platform/http/HttpClient.h"
#include "runner/RunnerMain.h"
#include "tests/runner/RunnerProcess.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/TestLabels.h"
#include "tests/support/TestSupport.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace ostrel::runner {
namespace {

const std::string USERS = "user,pass\r\nuser1,pw1\r\nuser2,pw2\r\n";
constexpr std::string_view REFUSED = "Values of $user left as they are: step ";

enum class SetterAt { InsideTheStep, BeforeTheStep };

// The setter loads users.csv (played once, as a tester setting the script up would, so that the
// script holds the columns' values); the step repeats for each value of "user" and logs in with
// the row's user and password.
std::string writeLoginScript(const std::filesystem::path& folder, SetterAt at)
{
    COstrelDoc document;
    ScriptItem& root = *document.getScript();
    auto setter = std::make_unique<VariableSetter>(&document);
    setter->setType(VariableSetter::TYPE_FILE);
    setter->setParseCSV(true);
    setter->setFileName((folder / "users.csv").wstring());
    setter->setVariableName(L"usersText");
    VariableSetter& loader = *setter;
    if (at == SetterAt::BeforeTheStep)
        root.addItem(std::move(setter));
    auto& step = static_cast<Step&>(*root.addItem(std::make_unique<Step>(&document, L"logins")));
    step.setRepeatType(Step::REPEAT_OVER_VALUES);
    step.setRepeatVariable(L"user");
    if (at == SetterAt::InsideTheStep)
        step.addItem(std::move(setter));
    auto& login = static_cast<Request&>(*step.addItem(std::make_unique<Request>(&document)));
    login.setHost(L"${site}");
    login.setPath(L"/login");
    for (const wchar_t* column : { L"user", L"pass" })
        login.addItem(std::make_unique<Parameter>(
            &document, column, L"${" + std::wstring(column) + L"}", true, Request::METHOD_GET));
    loader.apply();
    const std::filesystem::path path = folder / "logins.ox";
    EXPECT_TRUE(document.file().onSaveDocument(path.wstring())) << path;
    return path.string();
}

// The "user/pass" of every login the recorder received, in arrival order.
std::vector<std::string> logins(const test::HttpFixtureServer& server)
{
    http::HttpClient client;
    http::HttpRequest request;
    request.url = server.url("/records");
    std::vector<std::string> received;
    for (const auto& record : nlohmann::json::parse(client.send(request).body)) {
        if (record["path"] != "/login")
            continue;
        std::string pair;
        for (const auto& field : record["query"])
            pair += (pair.empty() ? "" : "/") + field[1].get<std::string>();
        received.push_back(pair);
    }
    return received;
}

OSTREL_TEST_LABEL(RunnerDataLoop, e2e);

TEST(RunnerDataLoop, AStepOverACsvColumnPlaysEachRowOnceWhereverItsSetterIs)
{
    struct Case {
        const char* name;
        SetterAt at;
        int code;
        bool warned;
    };
    // A setter that would load the list again while the step walks it is refused, and its warning
    // (which fails the run, as every playback warning does) says why and what to do.
    const std::vector<Case> cases {
        { "the setter inside the step", SetterAt::InsideTheStep, EXIT_PLAY_FAILED, true },
        { "the setter before the step", SetterAt::BeforeTheStep, EXIT_OK, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::HttpFixtureServer recorder(test::fixturesDir() / "servers" / "recorder.py", {});
        test::TempDir folder;
        test::writeFileBytes(folder.file("users.csv"), USERS);
        const std::string script = writeLoginScript(folder.path(), c.at);
        // The duration only bounds a run that would never end.
        const ProgramRun run = start(
            { "-n", "1", "-i", "1", "-d", "30", "-D", "site=127.0.0.1:" + std::to_string(recorder.port()), script });
        EXPECT_EQ(logins(recorder), (std::vector<std::string> { "user1/pw1", "user2/pw2" })) << run.out << run.err;
        EXPECT_EQ(run.code, c.code) << run.out << run.err;
        EXPECT_NE(run.out.find("All threads finished"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find(REFUSED) != std::string::npos, c.warned) << run.out;
    }
}

} // namespace
} // namespace ostrel::runner
