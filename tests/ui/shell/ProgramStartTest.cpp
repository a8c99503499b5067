// The real ostrel program started as a user or a scheduled job would start it.
#include "core/model/OstrelCommandLine.h"
#include "app/shell/DocumentFile.h"
#include "platform/devtools/ChromiumProcess.h"
#include "ui/automation/AutomationBus.h"
#include "ui/shell/ShellTexts.h"

#include "app/browserhost/JumpActions.h"
#include "app/items/checks/Assertion.h"
#include "app/items/checks/ContentCheckItem.h"
#include "app/items/http/Parameter.h"
#include "core/browser/Response.h"
#include "core/engine/ResponsesItem.h"
#include "core/engine/SuiteItem.h"
#include "core/engine/TestItem.h"
#include "platform/http/HttpClient.h"

#include "tests/support/TestTiming.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/ScriptHostScript.h"
#include "tests/support/TestLabels.h"
#include "tests/ui/support/WindowTestSupport.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <functional>
#include <sstream>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace ostrel;
using namespace ostrel::test;

namespace {

struct ProgramRun {
    int exitCode = -1;
    bool finished = false;
    std::string errors;
};

// Who turns the browser view's sandbox off where it cannot work (as root): the test's
// environment, or the program itself, as when a tester starts it.
enum class Sandbox { OffInTheEnvironment, LeftToTheProgram };

// Starts ostrel with the arguments, its settings and data in the folder (its home too), on the
// offscreen display.
void startProgram(QProcess& process, const TempDir& home, const QStringList& arguments,
    Sandbox sandbox = Sandbox::OffInTheEnvironment)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString((home.path() / "config").string()));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString((home.path() / "data").string()));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // This test program's own views set the DevTools endpoint in its environment: the program
    // picks its own, or its view never attaches and nothing plays in it.
    environment.remove(QStringLiteral("QTWEBENGINE_REMOTE_DEBUGGING"));
    if (sandbox == Sandbox::OffInTheEnvironment) {
        // The main window's browser view: WebEngine runs as root here only without its sandbox.
        environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        environment.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--no-sandbox --disable-gpu"));
    } else {
        // This test program's own views turned it off in its environment: none of that here.
        environment.insert(QStringLiteral("HOME"), QString::fromStdString(home.path().string()));
        environment.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
        environment.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--disable-gpu"));
    }
    // In the sanitizer build: Qt WebEngine frees some of its own objects with a sized delete of
    // another size (the library's, not ours; see tests/support/WebEngineSanitizerOptions.h).
    const QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
        (asan.isEmpty() ? QString() : asan + QLatin1Char(':')) + QStringLiteral("new_delete_type_mismatch=0"));
    process.setProcessEnvironment(environment);
    expectProgramLabel();
    process.start(QStringLiteral(OSTREL_PROGRAM), arguments);
}

// Runs ostrel to its end (see startProgram).
ProgramRun runProgram(const TempDir& home, const QStringList& arguments, int timeoutMs = 60000,
    Sandbox sandbox = Sandbox::OffInTheEnvironment)
{
    QProcess process;
    startProgram(process, home, arguments, sandbox);
    ProgramRun run;
    run.finished = process.waitForFinished(timeoutMs);
    if (!run.finished) {
        process.kill();
        process.waitForFinished();
    }
    run.exitCode = process.exitCode();
    run.errors = process.readAllStandardError().toStdString();
    return run;
}

QString text(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// The counts line of a summary the program saved (the line after its header: played, succeeded,
// failed ...), or the whole file when it has no second line.
std::string summaryCounts(const std::filesystem::path& summary)
{
    const std::string written = readFileBytes(summary);
    const auto lineEnd = written.find("\r\n");
    return lineEnd == std::string::npos ? written : written.substr(lineEnd + 2);
}

} // namespace

OSTREL_TEST_LABEL(ProgramStart, e2e);

TEST(ProgramStart, UnattendedRunOfAMissingScriptFailsWithAMessage)
{
    TempDir home;
    const auto missing = home.file("no such script.ox");
    const ProgramRun run = runProgram(home, { QStringLiteral("-playAll"), QStringLiteral("-autoExit"), text(missing) });
    ASSERT_TRUE(run.finished);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.errors.find("cannot be opened"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find(missing.string()), std::string::npos) << run.errors;
}

// A scheduled run: the host comes from a -d definition, the whole script plays, the summary is
// written and the program ends by itself. The first start wrote the defaults.
TEST(ProgramStart, PlaysAllWithDefinitionsAndExitsWhenAsked)
{
    TempDir home;
    const auto script = writeRequestScript(home.file("scheduled.ox"), L"${server}", L"/get", 4);
    const auto summary = home.file("summary.txt");
    const std::string server = "127.0.0.1:" + std::to_string(HttpFixtureServer::httpbin().port());
    const ProgramRun run = runProgram(home,
        { QStringLiteral("-nosplash"), QStringLiteral("-d"), QString::fromStdString("server=" + server),
            QStringLiteral("-playAll"), QStringLiteral("-autoExit"), QStringLiteral("-saveSummary"), text(summary),
            text(script) });
    ASSERT_TRUE(run.finished) << run.errors;
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    // Four played, four succeeded.
    EXPECT_EQ(summaryCounts(summary).substr(0, 4), "4,4,") << readFileBytes(summary);
    const std::string settings = readFileBytes(home.path() / "config" / "Ostrel Software" / "Ostrel.ini");
    EXPECT_NE(settings.find("VersionCode=30120"), std::string::npos) << settings;
    EXPECT_NE(settings.find("Undo%20Levels=10"), std::string::npos) << settings;
}

// An unattended run plays a script host item: its script sets a variable that the request after
// it sends (the request fails unless the echo holds the value).
TEST(ProgramStart, UnattendedRunPlaysAScriptHostItem)
{
    TempDir home;
    const auto script = home.file("hosted.ox");
    writeScriptHostScript(script);
    const auto summary = home.file("summary.txt");
    const std::string site = "site=127.0.0.1:" + std::to_string(HttpFixtureServer::httpbin().port());
    const ProgramRun run = runProgram(home,
        { QStringLiteral("-nosplash"), QStringLiteral("-d"), QString::fromStdString(site), QStringLiteral("-playAll"),
            QStringLiteral("-autoExit"), QStringLiteral("-saveSummary"), text(summary), text(script) });
    ASSERT_TRUE(run.finished) << run.errors;
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    // The request played and succeeded.
    EXPECT_EQ(summaryCounts(summary).substr(0, 4), "1,1,") << readFileBytes(summary);
}

// An unattended run of a script host item whose script never ends: the item's time-out of 2 s
// stops the script, play goes on to the request after it, and the program exits by itself.
TEST(ProgramStart, UnattendedRunStopsALoopingScriptHostItemAtItsTimeout)
{
    TempDir home;
    const auto script = home.file("looping.ox");
    writeLoopingScriptHostScript(script, 2);
    const auto summary = home.file("summary.txt");
    const std::string site = "site=127.0.0.1:" + std::to_string(HttpFixtureServer::httpbin().port());
    const ProgramRun run = runProgram(home,
        { QStringLiteral("-nosplash"), QStringLiteral("-d"), QString::fromStdString(site), QStringLiteral("-playAll"),
            QStringLiteral("-autoExit"), QStringLiteral("-saveSummary"), text(summary), text(script) });
    ASSERT_TRUE(run.finished) << run.errors;
    // The request after the stopped item played.
    EXPECT_EQ(summaryCounts(summary).substr(0, 2), "1,") << readFileBytes(summary);
}

namespace {

// Settings of a first start that only turn the program's log on, at info level, into the file.
void enableLogging(const TempDir& home, const std::filesystem::path& log)
{
    const auto folder = home.path() / "config" / "Ostrel Software";
    std::filesystem::create_directories(folder);
    writeFileBytes(folder / "Ostrel.ini",
        "[Settings]\nEnable%20Logging=1\nLog%20Threshold=1\nLogfile%20Location=" + log.string() + "\n");
}

// What the log says of the browser view's sandbox on this machine.
std::string expectedSandboxLine()
{
    if (::geteuid() == 0)
        return toUtf8(format(texts::VIEW_NOT_SANDBOXED, std::wstring(texts::SANDBOX_ROOT)));
    return devtools::ChromiumProcess::sandboxAllowed()
        ? toUtf8(texts::VIEW_SANDBOXED)
        : toUtf8(format(texts::VIEW_NOT_SANDBOXED, std::wstring(texts::SANDBOX_NO_NAMESPACES)));
}

} // namespace

// Started as a tester starts it (as root here, with no sandbox switch in the environment): the
// program decides the view's sandbox itself and says so in its log, shows its window, and the
// view opens the start page the first start named, which the build puts beside the program and
// which is not recorded as a request.
TEST(ProgramStart, ShowsItsWindowAndStartPageWithTheSandboxItDecided)
{
    TempDir home;
    const auto log = home.file("ostrel.log");
    enableLogging(home, log);
    const auto startPage = std::filesystem::path(OSTREL_PROGRAM).parent_path() / "html" / "start.html";
    ASSERT_TRUE(std::filesystem::is_regular_file(startPage)) << startPage;
    EXPECT_NE(readFileBytes(startPage).find("<title>Ostrel Start Page</title>"), std::string::npos);

    QProcess process;
    startProgram(process, home, {}, Sandbox::LeftToTheProgram);
    const std::string loaded
        = toUtf8(format(texts::START_PAGE_LOADED, startPage.wstring(), std::wstring(L"Ostrel Start Page")));
    std::string written;
    const bool shown = waitUntil(
        [&] {
            written = std::filesystem::exists(log) ? readFileBytes(log) : std::string();
            return written.find(loaded) != std::string::npos || process.state() == QProcess::NotRunning;
        },
        std::chrono::seconds(90));
    const bool running = process.state() == QProcess::Running;
    process.kill();
    process.waitForFinished();
    ASSERT_TRUE(running) << "exit code " << process.exitCode() << ": " << process.readAllStandardError().toStdString()
                         << written;
    ASSERT_TRUE(shown) << written;
    EXPECT_NE(written.find(expectedSandboxLine()), std::string::npos) << written;
    EXPECT_NE(written.find("Main window shown"), std::string::npos) << written;
    EXPECT_NE(written.find(toUtf8(texts::SPLASH_SHOWN)), std::string::npos) << written;
    EXPECT_EQ(written.find("Recording to file:"), std::string::npos) << written;
    const std::string settings = readFileBytes(home.path() / "config" / "Ostrel Software" / "Ostrel.ini");
    EXPECT_NE(settings.find("Start%20Page=" + startPage.string()), std::string::npos) << settings;
}

// An unattended run started the same way plays its script to the end instead of ending with
// Chromium's complaint.
TEST(ProgramStart, PlaysUnattendedWithTheSandboxItDecided)
{
    TempDir home;
    const auto log = home.file("ostrel.log");
    enableLogging(home, log);
    const std::string server = "127.0.0.1:" + std::to_string(HttpFixtureServer::httpbin().port());
    const auto script = writeRequestScript(home.file("one.ox"), fromUtf8(server), L"/get", 1);
    const auto summary = home.file("summary.txt");
    const ProgramRun run = runProgram(home,
        { QStringLiteral("-playAll"), QStringLiteral("-autoExit"), QStringLiteral("-saveSummary"), text(summary),
            text(script) },
        60000, Sandbox::LeftToTheProgram);
    ASSERT_TRUE(run.finished) << run.errors;
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.errors.find("Running as root"), std::string::npos) << run.errors;
    EXPECT_EQ(summaryCounts(summary).substr(0, 4), "1,1,") << readFileBytes(summary);
    EXPECT_NE(readFileBytes(log).find(expectedSandboxLine()), std::string::npos);
}

namespace {

// The record site's requests served so far, "<method> <path>" each, in order.
std::vector<std::string> served(const HttpFixtureServer& site)
{
    http::HttpClient client;
    http::HttpRequest request;
    request.url = site.url("/events");
    std::vector<std::string> result;
    std::istringstream lines(client.send(request).body);
    for (std::string line; std::getline(lines, line);)
        result.push_back(line.substr(0, line.find(' ', line.find(' ') + 1)));
    return result;
}

// A recorded script's shape, Suite > Test > Step > requests, each request holding a result of an
// earlier play (as a saved recording does); `fill` adds the requests to the step.
std::filesystem::path writeSuiteScript(const std::filesystem::path& file, const std::function<void(Step&)>& fill)
{
    COstrelDoc document;
    document.file().onNewDocument();
    document.file().resetDocument();
    ScriptItem& suite = *document.getRoot().addItem(std::make_unique<SuiteItem>(&document));
    ScriptItem& test = *suite.addItem(std::make_unique<TestItem>(&document, L"Test 1"));
    auto& step = static_cast<Step&>(*test.addItem(std::make_unique<Step>(&document, L"Step 1")));
    fill(step);
    if (!document.file().onSaveDocument(file.wstring()))
        throw std::runtime_error("the test script could not be written");
    return file;
}

Request& addRequest(Step& step, const std::wstring& host, const std::wstring& path, bool earlierResult = true)
{
    auto& request = static_cast<Request&>(*step.addItem(std::make_unique<Request>(step.getDocument())));
    request.setProtocol(L"http");
    request.setHost(host);
    request.setPath(path);
    request.setQuiescenceTimeMs(200);
    if (earlierResult)
        request.getResponses()->addItem(
            std::make_unique<Response>(step.getDocument(), std::string("<p>recorded</p>"), 50));
    return request;
}

} // namespace

// An unattended run of a recorded Suite > Test > Step script plays every request, writes the
// counts of this run (not those the file holds), and exits 0 only when everything played and
// passed: a failed check, or a time-out that ends play before the last request, exits non-zero.
// A page that sends a request as it goes, which the browser gives up, does not hold the run.
TEST(ProgramStart, AnUnattendedRunOfARecordedSuitePlaysEveryItemAndExitsWithItsOutcome)
{
    HttpFixtureServer site(fixturesDir() / "servers" / "record_site.py", {});
    const std::wstring host = L"127.0.0.1:" + std::to_wstring(site.port());
    struct Case {
        const char* label;
        std::function<void(Step&)> fill;
        std::vector<std::string> requests; // what reached the server, in order
        bool succeeds;
        const char* counts; // the summary's second line, "" when not checked
    };
    const Case cases[] = {
        { "all pass",
            [&](Step& step) {
                addRequest(step, host, L"/home");
                addRequest(step, host, L"/frame/a");
            },
            { "GET /home", "GET /frame/a" }, true, "2,2,0,0,0,0" },
        { "a check fails",
            [&](Step& step) {
                addRequest(step, host, L"/home");
                auto& assertion
                    = static_cast<Assertion&>(*step.addItem(std::make_unique<Assertion>(step.getDocument())));
                assertion.setViolationAction(Assertion::MARK_AS_FAILED);
                auto content = std::make_unique<ContentCheckItem>(step.getDocument());
                content->setPattern(L"Welcome nobody");
                content->setType(ContentCheckItem::TYPE_CONTAINS);
                assertion.addItem(std::move(content));
                addRequest(step, host, L"/frame/a");
            },
            { "GET /home", "GET /frame/a" }, false, "" },
        { "a time-out stops play before the last request",
            [&](Step& step) {
                addRequest(step, host, L"/home");
                Request& hanging = addRequest(step, host, L"/leave");
                hanging.setTimeoutEnabled(true);
                hanging.setTimeoutSeconds(1);
                hanging.setQuiescenceTimeMs(60000);
                hanging.setTimeoutAction(std::make_unique<StopPlayingJumpAction>());
                addRequest(step, host, L"/frame/a");
            },
            { "GET /home", "GET /leave" }, false, "" },
        { "a page sends a request as it goes",
            [&](Step& step) {
                addRequest(step, host, L"/leave");
                Request& post = addRequest(step, host, L"/left");
                post.addItem(
                    std::make_unique<Parameter>(step.getDocument(), L"from", L"leave", true, Request::METHOD_POST));
                addRequest(step, host, L"/home");
            },
            { "GET /leave", "POST /left", "GET /home" }, true, "" },
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir home;
        const auto script = writeSuiteScript(home.file("recorded" + std::to_string(++run) + ".ox"), c.fill);
        const auto summary = home.file("summary.csv");
        const std::size_t before = served(site).size();
        const ProgramRun result = runProgram(home,
            { QStringLiteral("-nosplash"), QStringLiteral("-playAll"), QStringLiteral("-autoExit"),
                QStringLiteral("-saveSummary"), text(summary), text(script) });
        ASSERT_TRUE(result.finished) << "the run did not end: " << result.errors;
        if (c.succeeds)
            EXPECT_EQ(result.exitCode, 0) << result.errors;
        else
            EXPECT_NE(result.exitCode, 0) << result.errors;
        std::vector<std::string> requests;
        const std::vector<std::string> all = served(site);
        for (std::size_t i = before; i < all.size(); ++i)
            if (all[i] != "POST /api/hang")
                requests.push_back(all[i]);
        EXPECT_EQ(requests, c.requests);
        const std::string written = readFileBytes(summary);
        ASSERT_TRUE(written.starts_with("played,succeeded,failed,warnings,assertions,timeouts\r\n")) << written;
        if (*c.counts) {
            EXPECT_EQ(written.substr(written.find("\r\n") + 2), c.counts);
        }
    }
}

// "nosplash", as scheduled runs give it: the window comes without the splash over it.
TEST(ProgramStart, NoSplashStartsWithoutTheSplashWindow)
{
    TempDir home;
    const auto log = home.file("ostrel.log");
    enableLogging(home, log);
    const std::string server = "127.0.0.1:" + std::to_string(HttpFixtureServer::httpbin().port());
    const auto script = writeRequestScript(home.file("quiet.ox"), fromUtf8(server), L"/get", 1);
    const ProgramRun run = runProgram(
        home, { QStringLiteral("-nosplash"), QStringLiteral("-playAll"), QStringLiteral("-autoExit"), text(script) });
    ASSERT_TRUE(run.finished) << run.errors;
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    const std::string written = readFileBytes(log);
    EXPECT_NE(written.find("Main window shown"), std::string::npos) << written;
    EXPECT_EQ(written.find(toUtf8(texts::SPLASH_SHOWN)), std::string::npos) << written;
}

// "-register" gives the user's desktop the program (its entry opening the three script types, the
// types themselves and the bus service that starts it for automation clients) and ends without a
// window; "-unregister" takes exactly those files away again, and finds nothing to do a second time.
TEST(ProgramStart, RegistersWithTheDesktopAndUnregistersAgain)
{
    TempDir home;
    const auto log = home.file("ostrel.log");
    enableLogging(home, log);
    const std::filesystem::path data = home.path() / "data";
    const std::filesystem::path entry = data / "applications" / "org.ostrel.Ostrel.desktop";
    const std::filesystem::path types = data / "mime" / "packages" / "org.ostrel.Ostrel.xml";
    const std::filesystem::path service = data / "dbus-1" / "services" / "org.ostrel.Ostrel.service";
    // Another program's entry beside ours stays.
    const std::filesystem::path other = data / "applications" / "other.desktop";
    std::filesystem::create_directories(other.parent_path());
    writeFileBytes(other, "[Desktop Entry]\nName=Other\n");

    const ProgramRun registered = runProgram(home, { QStringLiteral("-register") }, 30000);
    ASSERT_TRUE(registered.finished) << "a window was left open: " << registered.errors;
    EXPECT_EQ(registered.exitCode, 0) << registered.errors;
    EXPECT_EQ(readFileBytes(log).find("Main window shown"), std::string::npos);

    const std::string program = std::filesystem::canonical(OSTREL_PROGRAM).string();
    const std::string desktopEntry = readFileBytes(entry);
    EXPECT_NE(desktopEntry.find("\nExec=" + program + " %F\n"), std::string::npos) << desktopEntry;
    EXPECT_NE(desktopEntry.find("\nMimeType=application/x-ostrel-script;application/x-ostrel-xml-script;"
                                "application/x-ostrel-template;\n"),
        std::string::npos)
        << desktopEntry;
    const std::string mimeTypes = readFileBytes(types);
    for (const char* glob : { "*.ol", "*.ox", "*.oxt" })
        EXPECT_NE(mimeTypes.find(std::string("<glob pattern=\"") + glob + "\"/>"), std::string::npos) << glob;
    const std::string busService = readFileBytes(service);
    EXPECT_NE(busService.find(std::string("\nName=") + AutomationBus::SERVICE + "\n"), std::string::npos) << busService;
    EXPECT_NE(busService.find("\nExec='" + program + "' -Automation\n"), std::string::npos) << busService;
    // Where the system has the tool, the desktop's type database knows the types at once.
    const bool databaseTool = std::filesystem::exists("/usr/bin/update-mime-database");
    const std::filesystem::path known = data / "mime" / "application" / "x-ostrel-xml-script.xml";
    if (databaseTool) {
        EXPECT_TRUE(std::filesystem::exists(known));
    }

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const ProgramRun unregistered = runProgram(home, { QStringLiteral("-unregister") }, 30000);
        ASSERT_TRUE(unregistered.finished) << unregistered.errors;
        EXPECT_EQ(unregistered.exitCode, 0) << unregistered.errors;
        EXPECT_FALSE(std::filesystem::exists(entry));
        EXPECT_FALSE(std::filesystem::exists(types));
        EXPECT_FALSE(std::filesystem::exists(service));
        EXPECT_FALSE(std::filesystem::exists(known));
        EXPECT_EQ(readFileBytes(other), "[Desktop Entry]\nName=Other\n");
    }
}

namespace {

// A plug-in folder with a start script, as only its owner may change it.
void writePlugin(const std::filesystem::path& plugins, const std::string& name, const std::string& init)
{
    const auto folder = plugins / name;
    std::filesystem::create_directories(folder);
    for (const auto& made : { plugins, folder })
        std::filesystem::permissions(made, std::filesystem::perms::owner_all);
    writeFileBytes(folder / "init.js", init);
}

} // namespace

// A plug-in whose start script throws, at a start with the splash: the message about it comes
// over the window while the splash is up, and the program goes on (its start used to abort).
TEST(ProgramStart, ABrokenPluginAtAStartWithTheSplashIsReportedAndTheProgramGoesOn)
{
    TempDir home;
    const auto log = home.file("ostrel.log");
    enableLogging(home, log);
    writePlugin(home.path() / "data" / "Ostrel Data" / "plugins", "broken",
        "var x = 1;\nthrow new Error('broken on purpose');\n");
    QProcess process;
    startProgram(process, home, {});
    std::string written;
    const bool reported = waitUntil(
        [&] {
            written = std::filesystem::exists(log) ? readFileBytes(log) : std::string();
            return written.find("Problem initializing plugin broken") != std::string::npos
                || process.state() == QProcess::NotRunning;
        },
        std::chrono::seconds(90));
    // Past the splash's two seconds, with the message still up.
    const bool outlived = !process.waitForFinished(4000);
    const std::string errors = process.readAllStandardError().toStdString();
    process.kill();
    process.waitForFinished();
    EXPECT_TRUE(reported) << written << errors;
    EXPECT_TRUE(outlived) << "the program ended: exit code " << process.exitCode() << ", " << errors;
    EXPECT_NE(written.find(toUtf8(texts::SPLASH_SHOWN)), std::string::npos) << written;
}

// The installation's plug-ins run first, but for those the user has a plug-in of the same name
// for, then the user's; with the window that plays at once and stays as with one that does not.
// A run that ends the program by itself runs none. (-quiet puts the plug-ins' messages into the
// log instead of a box.)
TEST(ProgramStart, PluginsOfTheInstallationAndTheUserRunWheneverTheWindowStays)
{
    const std::string server = "127.0.0.1:" + std::to_string(HttpFixtureServer::httpbin().port());
    struct Case {
        const char* label;
        QStringList arguments;
        bool pluginsRun;
    };
    const Case cases[] = {
        { "a window without play", { QStringLiteral("-quiet") }, true },
        { "a window that plays", { QStringLiteral("-quiet"), QStringLiteral("-play") }, true },
        { "a window that plays all", { QStringLiteral("-quiet"), QStringLiteral("-playAll") }, true },
        { "a run that ends by itself",
            { QStringLiteral("-quiet"), QStringLiteral("-playAll"), QStringLiteral("-autoExit") }, false },
    };
    const std::string installed = "Problem initializing plugin extra: init.js:1: Error: the installation plugin extra";
    const std::string users = "Problem initializing plugin shared: init.js:1: Error: the user copy of shared";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir home;
        const auto log = home.file("ostrel.log");
        enableLogging(home, log);
        const auto install = home.path() / "install";
        writePlugin(install / "plugins", "shared", "throw new Error('the installation copy of shared');\n");
        writePlugin(install / "plugins", "extra", "throw new Error('the installation plugin extra');\n");
        writePlugin(home.path() / "data" / "Ostrel Data" / "plugins", "shared",
            "throw new Error('the user copy of shared');\n");
        QStringList arguments = c.arguments;
        arguments << QStringLiteral("-nosplash") << QStringLiteral("-installdir=") + text(install);
        if (arguments.contains(QStringLiteral("-playAll")) || arguments.contains(QStringLiteral("-play")))
            arguments << text(writeRequestScript(home.file("one.ox"), fromUtf8(server), L"/get", 1));
        QProcess process;
        startProgram(process, home, arguments);
        std::string written;
        static_cast<void>(waitUntil(
            [&] {
                written = std::filesystem::exists(log) ? readFileBytes(log) : std::string();
                return written.find(users) != std::string::npos || process.state() == QProcess::NotRunning;
            },
            std::chrono::seconds(60)));
        const bool running = process.state() == QProcess::Running;
        process.kill();
        process.waitForFinished();
        if (c.pluginsRun) {
            EXPECT_TRUE(running) << written;
            EXPECT_NE(written.find(installed), std::string::npos) << written;
            EXPECT_NE(written.find(users), std::string::npos) << written;
            EXPECT_EQ(written.find("the installation copy of shared"), std::string::npos) << written;
            // The installation's come first.
            EXPECT_LT(written.find(installed), written.find(users)) << written;
        } else {
            EXPECT_FALSE(running);
            EXPECT_EQ(process.exitCode(), 0) << written;
            EXPECT_EQ(written.find("Found plugin"), std::string::npos) << written;
        }
    }
}

// "-register" into a folder of the data folder that others may write (without the sticky bit):
// a link another user planted there as the desktop entry is not followed, the file it points to
// stays as it was, and the registration fails with its exit code.
TEST(ProgramStart, RegisteringDoesNotFollowALinkAnotherUserPlanted)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a link to another user";
    TempDir home;
    const std::filesystem::path applications = home.path() / "data" / "applications";
    std::filesystem::create_directories(applications);
    ASSERT_EQ(::chmod(applications.c_str(), 0777), 0);
    const auto victim = home.file("victim.txt");
    writeFileBytes(victim, "precious");
    const std::filesystem::path planted = applications / "org.ostrel.Ostrel.desktop";
    std::filesystem::create_symlink(victim, planted);
    ASSERT_EQ(::lchown(planted.c_str(), 65534, 65534), 0);

    const ProgramRun run = runProgram(home, { QStringLiteral("-register") }, 30000);
    ASSERT_TRUE(run.finished) << run.errors;
    EXPECT_EQ(run.exitCode, 3) << run.errors;
    EXPECT_NE(run.errors.find("is not followed"), std::string::npos) << run.errors;
    EXPECT_EQ(readFileBytes(victim), "precious");
    EXPECT_TRUE(std::filesystem::is_symlink(planted));
}
