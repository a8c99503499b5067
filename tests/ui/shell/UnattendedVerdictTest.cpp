// One play, one verdict: the unattended program (ostrel -playAll -autoExit), the report it saves
// and ostrun judge the same outcome alike. And the files an unattended run is told to save by a
// relative name land in the folder it was started from, not beside the script.
#include "tests/ui/shell/TesterWindow.h"
#include "app/items/http/Request.h"
#include "app/shell/DocumentFile.h"
#include "app/shell/OstrelDoc.h"
#include "base/Text.h"
#include "core/browser/BrowseContext.h"
#include "core/browser/Navigation.h"
#include "core/engine/Script.h"
#include "core/engine/Step.h"

#include "tests/support/HttpFixtureServer.h"
#include "tests/support/TestLabels.h"
#include "tests/support/TestSupport.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <regex>

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;

namespace {

struct VerdictRun {
    int code = -1; // -1: it did not end in time, or not by itself
    std::string output; // both streams
};

// Runs a program to its end in `folder`, its settings and data in `home`.
VerdictRun runVerdictProgram(const std::filesystem::path& program, const QStringList& arguments, const TempDir& home,
    const std::filesystem::path& folder)
{
    QProcess process;
    QProcessEnvironment environment = testProgramEnvironment(home);
    environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--no-sandbox --disable-gpu"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setWorkingDirectory(QString::fromStdString(folder.string()));
    expectProgramLabel();
    process.start(QString::fromStdString(program.string()), arguments);
    VerdictRun finished;
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return finished;
    }
    finished.output = process.readAll().toStdString();
    finished.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return finished;
}

std::filesystem::path verdictRunnerProgram()
{
    return std::filesystem::path(OSTREL_PROGRAM).parent_path().parent_path() / "runner" / "ostrun";
}

// The page with an icon link, then (when asked) a navigation recorded against that link without a
// reference to its element: it cannot be executed, and warns so.
void writeVerdictScript(const std::filesystem::path& file, bool unexecutableLink)
{
    COstrelDoc document;
    auto* step = static_cast<Step*>(document.getScript()->addItem(std::make_unique<Step>(&document, L"tools")));
    auto& page = static_cast<Request&>(*step->addItem(std::make_unique<Request>(&document)));
    page.setHost(L"${site}");
    page.setPath(L"/browser/image-link.html");
    if (unexecutableLink)
        step->addItem(std::make_unique<Navigation>(&document, std::shared_ptr<BrowseContext> {}));
    ASSERT_TRUE(document.file().onSaveDocument(file.wstring()));
}

// The result the report gives the whole script: "Passed", "Failed", or empty without that row.
std::string wholeScriptResultOf(const std::string& report)
{
    std::smatch match;
    if (!std::regex_search(report, match, std::regex(R"(Whole script</td>\s*<td>\s*(?:<span[^>]*>)?\s*([A-Za-z ]+))")))
        return {};
    return match[1];
}

} // namespace

OSTREL_TEST_LABEL(UnattendedVerdict, e2e);

TEST(UnattendedVerdict, TheProgramTheReportAndTheRunnerGiveOneVerdict)
{
    struct Case {
        const char* what;
        bool unexecutableLink;
        int code; // of both programs
        const char* result; // the report's
    };
    const Case cases[] = {
        { "the page alone", false, 0, "Passed" },
        { "an icon link that cannot be executed", true, 2, "Failed" },
    };
    const std::string site = "site=127.0.0.1:" + std::to_string(HttpFixtureServer::staticFiles().port());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir home;
        const std::filesystem::path scripts = home.path() / "scripts";
        const std::filesystem::path work = home.path() / "work";
        std::filesystem::create_directories(scripts);
        std::filesystem::create_directories(work);
        const std::filesystem::path script = scripts / "tools.ox";
        ASSERT_NO_FATAL_FAILURE(writeVerdictScript(script, c.unexecutableLink));

        const VerdictRun unattended = runVerdictProgram(OSTREL_PROGRAM,
            { QStringLiteral("-nosplash"), QStringLiteral("-d"), QString::fromStdString(site),
                QStringLiteral("-playAll"), QStringLiteral("-autoExit"), QStringLiteral("-saveReport"),
                QStringLiteral("report.html"), QStringLiteral("-saveSummary"), QStringLiteral("summary.csv"),
                QString::fromStdString(script.string()) },
            home, work);
        EXPECT_EQ(unattended.code, c.code) << unattended.output;
        // Relative names are the working folder's, as on any command line.
        for (const char* name : { "report.html", "summary.csv" }) {
            EXPECT_TRUE(std::filesystem::is_regular_file(work / name)) << name;
            EXPECT_FALSE(std::filesystem::exists(scripts / name)) << name << " went beside the script";
        }
        EXPECT_EQ(wholeScriptResultOf(readFileBytes(work / "report.html")), c.result);
        if (c.code != 0) {
            EXPECT_NE(unattended.output.find("The run failed: "), std::string::npos) << unattended.output;
            EXPECT_NE(unattended.output.find("1 warnings"), std::string::npos) << unattended.output;
        }

        const VerdictRun runner = runVerdictProgram(verdictRunnerProgram(),
            { QStringLiteral("-e"), QStringLiteral("MSHTML"), QStringLiteral("-i"), QStringLiteral("1"),
                QStringLiteral("-D"), QString::fromStdString(site), QString::fromStdString(script.string()) },
            home, work);
        EXPECT_EQ(runner.code, c.code) << runner.output;
    }
}
