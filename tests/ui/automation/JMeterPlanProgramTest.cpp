// Another program of the user has the real ostrel program export a signed-in session as a JMeter
// test plan (the writer the menu's "Export to JMeter..." uses), and JMeter 2.13 runs the plan
// without its window against the loopback site: each iteration must log in, read the edit
// form's per-session token and save with it, as the script itself replays.
#include "tests/ui/support/ProgramWait.h"
#include "app/items/http/Request.h"
#include "app/items/variables/VariableSetter.h"
#include "app/loadtest/ThreadItem.h"
#include "app/shell/DocumentFile.h"
#include "app/shell/OstrelDoc.h"
#include "app/shell/PreferenceTable.h"
#include "core/engine/Step.h"
#include "core/model/Variable.h"
#include "platform/settings/Settings.h"
#include "tests/support/SessionSite.h"
#include "tests/support/TestLabels.h"
#include "tests/ui/automation/AutomatedProgram.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace ostrel;
using namespace ostrel::test;

namespace {

constexpr const char* PLAN_PASSWORD = "masked-Pw-7781";
constexpr int PLAN_JMETER_TIMEOUT_MS = 180000;

// The JMeter wrapper beside the repository (in a worktree two levels up), or OSTREL_JMETER.
std::filesystem::path planJMeterWrapper()
{
    if (const char* chosen = std::getenv("OSTREL_JMETER"))
        return chosen;
    const std::filesystem::path source = std::filesystem::path(OSTREL_SOURCE_XSL).parent_path().parent_path();
    for (const auto& shared : { source.parent_path() / "shared", source.parent_path().parent_path() / "shared" }) {
        if (std::filesystem::exists(shared / "tools" / "jmeter" / "jmeter"))
            return shared / "tools" / "jmeter" / "jmeter";
    }
    return {};
}

std::string planTestFileText(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

Request& addPlanRequest(ScriptItem& parent, COstrelDoc& document, const std::wstring& name, const std::wstring& url,
    const std::string& postData, const std::wstring& headers)
{
    Request::Recorded recorded;
    recorded.url = url;
    recorded.postData = postData;
    recorded.headers = headers;
    auto& request = static_cast<Request&>(*parent.addItem(std::make_unique<Request>(&document, recorded)));
    static_cast<void>(request.setProperty(L"itemName", name));
    return request;
}

// The session as recorded, played by two users twice each: log in (the password a masked
// variable), open the edit form, take its token with a regular-expression setter, save with it.
std::filesystem::path writePlanSessionScript(const std::filesystem::path& file, const SessionSite& site)
{
    COstrelDoc document;
    document.file().onNewDocument();
    document.file().resetDocument();
    document.defineVariable(L"user", L"tester");
    document.defineVariable(L"password", fromUtf8(PLAN_PASSWORD))->setObfuscateValues(true);
    document.defineVariable(L"token", L"");
    auto& users = static_cast<ThreadItem&>(*document.getRoot().addItem(std::make_unique<ThreadItem>(&document)));
    users.setMaxThreads(2);
    users.setDurationType(ThreadItem::ITERATIONS);
    users.setMaxIterations(2);
    auto& step = *users.addItem(std::make_unique<Step>(&document, L"Edit the title"));
    const std::wstring form = L"Content-Type: application/x-www-form-urlencoded\r\n";
    addPlanRequest(step, document, L"Sign in", site.url("/login"), "user=${user}&password=${password}",
        form + L"Referer: " + site.url("/login") + L"\r\n");
    addPlanRequest(step, document, L"Open the form", site.url("/edit"), "", L"Referer: " + site.url("/home") + L"\r\n");
    auto& setter = static_cast<VariableSetter&>(*step.addItem(std::make_unique<VariableSetter>(&document)));
    setter.setVariableName(L"token");
    setter.setType(VariableSetter::TYPE_REGEX);
    setter.setRegex(L"name=\"token\" value=\"([0-9a-f]+)\"");
    addPlanRequest(step, document, L"Save the title", site.url("/save"), "token=${token}&title=From+the+plan",
        form + L"Referer: " + site.url("/edit") + L"\r\n");
    if (!document.file().onSaveDocument(file.wstring()))
        throw std::runtime_error("the session script could not be written");
    return file;
}

// Logging on at debug into a file of the test, as the user's preferences would have it.
std::filesystem::path enablePlanDebugLog(const TempDir& home)
{
    const std::filesystem::path folder = home.path() / "config" / "Ostrel Software";
    std::filesystem::create_directories(folder);
    const std::filesystem::path log = home.file("ostrel.log");
    settings::Settings settings(folder / "Ostrel.ini");
    settings.setInt(settings::SECTION_SETTINGS, prefs::ENABLE_LOGGING, 1);
    settings.setInt(settings::SECTION_SETTINGS, prefs::LOG_THRESHOLD, 0);
    settings.setString(settings::SECTION_SETTINGS, prefs::LOGFILE_LOCATION, log.wstring());
    return log;
}

} // namespace

OSTREL_TEST_LABEL(ProgramAutomation, e2e);

TEST(ProgramAutomation, ExportedJMeterPlanReplaysTheSignedInSession)
{
    const std::filesystem::path jmeter = planJMeterWrapper();
    if (jmeter.empty() || !std::filesystem::exists("/usr/share/jmeter/bin/ApacheJMeter.jar"))
        GTEST_SKIP() << "JMeter is not installed (scripts/setup.sh installs it)";

    SessionSite site;
    TempDir home;
    const auto script = writePlanSessionScript(home.file("session.ol"), site);
    const auto log = enablePlanDebugLog(home);
    const auto plan = home.file("session.jmx");
    {
        AutomatedProgram program(home);
        QDBusInterface& ostrel = program.document();
        const QDBusReply<bool> opened
            = ostrel.call(QStringLiteral("openFile2"), QString::fromStdString(script.string()));
        ASSERT_TRUE(opened.isValid() && opened.value()) << program.errors();
        const QDBusReply<bool> saved = ostrel.call(
            QStringLiteral("save"), QStringLiteral("JMeter18"), QString::fromStdString(plan.string()), QString());
        ASSERT_TRUE(saved.isValid() && saved.value()) << program.errors();
        ostrel.call(QStringLiteral("quit"));
        EXPECT_TRUE(waitForProgramEnd(program.process(), std::chrono::milliseconds(30000), "ostrel after quit"));
    }
    const std::string planText = planTestFileText(plan);
    // The plan is the script: without the masked password no login of it would pass.
    EXPECT_NE(planText.find(PLAN_PASSWORD), std::string::npos);
    const std::string logText = planTestFileText(log);
    EXPECT_NE(logText.find("Exporting to file"), std::string::npos) << "the program logged nothing at debug";
    EXPECT_EQ(logText.find(PLAN_PASSWORD), std::string::npos) << "the password is in clear in the program's log";
    EXPECT_EQ(logText.find("From the plan"), std::string::npos) << "the script's form values went to the log";

    QProcess run;
    run.setWorkingDirectory(QString::fromStdString(home.path().string()));
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QString::fromStdString(jmeter.string()),
        { QStringLiteral("-n"), QStringLiteral("-t"), QString::fromStdString(plan.string()), QStringLiteral("-l"),
            QString::fromStdString(home.file("results.jtl").string()), QStringLiteral("-j"),
            QString::fromStdString(home.file("jmeter.log").string()), QStringLiteral("-Jjmeterengine.nongui.port=0") });
    ASSERT_TRUE(run.waitForStarted());
    if (!waitForProgramEnd(run, std::chrono::milliseconds(PLAN_JMETER_TIMEOUT_MS), "JMeter")) {
        run.kill();
        run.waitForFinished();
        FAIL() << "JMeter did not end: " << run.readAll().toStdString();
    }
    const std::string output = run.readAll().toStdString();
    ASSERT_EQ(run.exitStatus(), QProcess::NormalExit) << output;
    ASSERT_EQ(run.exitCode(), 0) << output;

    // Two users, two iterations each: four logins, four saves with the right token, none refused.
    EXPECT_EQ(site.count("logins"), 4) << site.stats() << "\n" << output;
    EXPECT_EQ(site.count("saves"), 4) << site.stats() << "\n" << planTestFileText(home.file("jmeter.log"));
    EXPECT_EQ(site.count("rejected"), 0) << site.stats();
    // JMeter saw each save succeed (its redirect back to the form followed), and nothing fail.
    const std::string results = planTestFileText(home.file("results.jtl"));
    std::istringstream lines(results);
    int savesPassed = 0;
    for (std::string line; std::getline(lines, line);) {
        EXPECT_EQ(line.find(",false,"), std::string::npos) << line;
        if (line.find(",Save the title,") != std::string::npos && line.find(",true,") != std::string::npos)
            ++savesPassed;
    }
    EXPECT_EQ(savesPassed, 4) << results;
}
