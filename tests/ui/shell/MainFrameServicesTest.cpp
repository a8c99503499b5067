// The main window's commands that reach outside the program: Schedule Execution hands `at` a job
// that runs exactly the program and the script (whatever its path holds), the update server is
// contacted only with the user's consent, the results listener moves to a new port at once, and
// the tutorial is a local page, and the About box shows the program's texts with a working link.
#include "tests/ui/support/ProgramWait.h"
#include "ui/shell/MainFrame.h"
#include "ui/shell/AboutDlg.h"

#include "app/loadtest/ResultsListener.h"
#include "app/loadtest/LoadTestContext.h"
#include "app/shell/PreferenceTable.h"
#include "app/shell/ScheduleExecution.h"
#include "app/shell/UpdateCheck.h"
#include "base/Text.h"
#include "core/model/Version.h"
#include "platform/http/HttpClient.h"
#include "ui/shell/CommandTable.h"
#include "ui/shell/ShellTexts.h"
#include "ui/shell/UpdateRequests.h"
#include "ui/toolkit/SmallControls.h"

#include "tests/support/HttpFixtureServer.h"
#include "tests/support/TestTiming.h"
#include "tests/ui/support/WindowTestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <sstream>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace ostrel;
using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

// Keeps the messages and gives the answers queued, then OK.
class ScriptedAnswers : public MessagePresenter {
public:
    std::vector<std::wstring> shown;
    std::deque<int> answers;
    // Each message uses up one queued answer, in order. The text is kept even when the queue is
    // empty, so a test can count messages without scripting an answer for each.
    int show(const std::wstring& text, unsigned long) override
    {
        shown.push_back(text);
        if (answers.empty())
            return IDOK;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

// Reads in binary so that NUL bytes survive. A file that cannot be opened gives an empty string,
// not an error.
std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The temporary stream closes at the end of the statement, so the whole content is in the file
// before the next line runs. Earlier content is replaced.
void writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The first line names the shell and the permissions let the owner execute the file, so it can be
// started directly like an installed program.
std::filesystem::path writeProgram(const std::filesystem::path& path, const std::string& body)
{
    writeFile(path, "#!/bin/sh\n" + body);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

// Puts the path in single quotes for the shell without escaping, so the path itself must hold no
// single quote.
std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// Runs the job text as `at` would, with sh in that folder; the exit code.
int runJob(const std::filesystem::path& job, const std::filesystem::path& folder, bool syntaxOnly)
{
    QProcess sh;
    // Relative names in the job resolve here, so a file created by a stray command would land
    // where the test looks for it.
    sh.setWorkingDirectory(QString::fromStdString(folder.string()));
    QStringList arguments;
    // With -n the shell only parses the job and runs none of it.
    if (syntaxOnly)
        arguments << QStringLiteral("-n");
    arguments << QString::fromStdString(job.string());
    sh.start(QStringLiteral("/bin/sh"), arguments);
    if (!waitForProgramEnd(sh, 10s, "the shell"))
        return -1;
    // A crash or a timeout gives -1, which no shell exit code can equal.
    return sh.exitStatus() == QProcess::NormalExit ? sh.exitCode() : -1;
}

// A NUL ends each part rather than separating two: "a", NUL, "b c", NUL gives "a" and "b c". Empty
// parts are kept, and bytes after the last NUL are dropped.
std::vector<std::string> splitAtNul(const std::string& bytes)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t at = bytes.find('\0'); at != std::string::npos; at = bytes.find('\0', start)) {
        parts.push_back(bytes.substr(start, at - start));
        start = at + 1;
    }
    return parts;
}

// Tries a real connection to the IPv4 loopback address and closes it at once. Without a listener
// on the port the connection is refused and the result is false.
bool acceptsConnections(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

class ServicesTest : public ::testing::Test {
protected:
    // The body runs after env has been built, so this presenter takes the place of one set while
    // the environment was made. The fixture keeps a share of it to script answers and read
    // messages.
    ServicesTest()
    {
        answers = std::make_shared<ScriptedAnswers>();
        MiscUtils::setMessagePresenter(answers);
    }

    FrameEnvironment env;
    std::shared_ptr<ScriptedAnswers> answers;
};

} // namespace

TEST_F(ServicesTest, ScheduledJobRunsTheProgramWithTheExactScriptPath)
{
    TempDir out;
    // This fake `at` writes its arguments one per line and copies its second argument, the file
    // named after -f. The copy lets the test run the job later, whatever becomes of the file the
    // window wrote.
    const std::filesystem::path at = writeProgram(out.file("at"),
        "printf '%s\\n' \"$@\" > " + quoted(out.file("at-arguments")) + "\ncp \"$2\" " + quoted(out.file("job"))
            + "\n");
    // This fake program ends each argument with a NUL, the one byte a path cannot contain. Lines
    // would not do, because the first script name has a line break in it.
    const std::filesystem::path program = writeProgram(
        out.file("ostrel"), "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > " + quoted(out.file("run")) + "\n");
    env.frame->setSchedulePrograms(at, program);

    // The first name mixes both kinds of quotes, two command substitutions, a variable, a
    // separator, an ampersand and a line break. Any of them left unquoted in the job would change
    // the command or split the path.
    const std::string names[] = {
        "it's \"quoted\" $(touch pwned) `touch pwned2` ${HOME}; rm -rf x &\nsecond line.ox",
        "plain name.ox",
        "-looks like a switch.ox",
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // Files left by the previous name would let this round pass without a new job or a new
        // run.
        std::filesystem::remove(out.file("job"));
        std::filesystem::remove(out.file("run"));
        const std::filesystem::path script = writeRequestScript(env.folder.file(name), L"127.0.0.1", L"/", 1);
        ASSERT_TRUE(env.frame->openDocument(script.wstring()));
        std::wstring askedName;
        std::vector<std::string> askedArguments;
        // Set anew for each name because it writes into locals of this round. The returned 45 is
        // the delay in minutes that `at` must receive.
        env.frame->setScheduleAsker([&](const std::wstring& n, const std::vector<std::string>& a) {
            askedName = n;
            askedArguments = a;
            return std::optional<long long>(45);
        });
        // Cleared so that the single message expected below belongs to this command.
        answers->shown.clear();
        env.frame->runCommand(commands::SCHEDULE);
        // `at` runs while the window goes on, so its output is read only after the schedule is no
        // longer pending.
        ASSERT_TRUE(waitUntil([&] { return !env.frame->isSchedulePending(); }, TIME_SCALE * 20s));
        ASSERT_EQ(answers->shown.size(), 1u);
        // Searching backwards from position 0 can match only at the start, so this tests the
        // prefix.
        EXPECT_EQ(answers->shown[0].rfind(L"Ostrel Schedule ", 0), 0u) << toUtf8(answers->shown[0]);
        EXPECT_EQ(askedName, schedule::scheduleName(script.wstring()));

        // `at` got its own arguments as a list: the job file and the time.
        const std::string atArguments = readFile(out.file("at-arguments"));
        EXPECT_NE(atArguments.find("-f\n"), std::string::npos);
        // Each line is one argument, so the time must arrive as four: now, +, 45 and minutes. The
        // leading line break makes sure that now begins its own argument.
        EXPECT_NE(atArguments.find("\nnow\n+\n45\nminutes\n"), std::string::npos) << atArguments;

        // The job is valid shell and runs the program with the script's path byte for byte.
        ASSERT_TRUE(std::filesystem::exists(out.file("job")));
        // The job is parsed before it is run, so a quoting mistake that breaks the syntax shows
        // here with nothing executed.
        EXPECT_EQ(runJob(out.file("job"), out.path(), true), 0);
        EXPECT_EQ(runJob(out.file("job"), out.path(), false), 0);
        const std::vector<std::string> run = splitAtNul(readFile(out.file("run")));
        const std::vector<std::string> expected { "-playAll", "-nosplash", "-autoExit", script.string() };
        EXPECT_EQ(run, expected);
        // The user was asked about the full command line with the program first, while the fake
        // program recorded only the arguments after its own name.
        EXPECT_EQ(askedArguments,
            (std::vector<std::string> { program.string(), "-playAll", "-nosplash", "-autoExit", script.string() }));
        // These files would exist if the shell had carried out the substitutions in the first
        // script name.
        EXPECT_FALSE(std::filesystem::exists(out.file("pwned")));
        EXPECT_FALSE(std::filesystem::exists(out.file("pwned2")));
    }
}

TEST_F(ServicesTest, ScheduleFailuresAreReportedClearly)
{
    TempDir out;
    const std::filesystem::path program = writeProgram(out.file("ostrel"), "exit 0\n");
    // Always agrees to 30 minutes, so a refusal in this test never comes from the question about
    // the time.
    env.frame->setScheduleAsker([](const std::wstring&, const std::vector<std::string>&) { return 30LL; });

    // Not saved yet: nothing to run.
    answers->shown.clear();
    // The message is already there when the call returns, because no program is started. The same
    // holds for the missing `at`, while the refusing one has to be awaited.
    env.frame->createSchedule();
    ASSERT_EQ(answers->shown.size(), 1u);
    EXPECT_EQ(answers->shown[0], std::wstring(texts::SCHEDULE_NEEDS_FILE));

    const std::filesystem::path script = writeRequestScript(env.folder.file("s.ox"), L"127.0.0.1", L"/", 1);
    ASSERT_TRUE(env.frame->openDocument(script.wstring()));

    // No `at` on the PATH: said in so many words.
    const QByteArray path = qgetenv("PATH");
    // The folder holds the fake program but no `at` yet. The refusing `at` is written only later,
    // so moving that step up would spoil this case.
    qputenv("PATH", QByteArray::fromStdString(out.path().string()));
    answers->shown.clear();
    // An empty path for `at` leaves the window to look for it on the PATH.
    env.frame->setSchedulePrograms({}, program);
    env.frame->createSchedule();
    // Restored before the assertions, since a failing ASSERT leaves the test at once and later
    // tests would inherit the changed PATH.
    qputenv("PATH", path);
    ASSERT_EQ(answers->shown.size(), 1u);
    EXPECT_EQ(answers->shown[0], std::wstring(texts::SCHEDULE_NO_AT));

    // `at` refusing the job: its own words come with the message.
    const std::filesystem::path refusing
        = writeProgram(out.file("at"), "echo 'Can'\"'\"'t open /var/run/atd.pid' >&2\nexit 1\n");
    env.frame->setSchedulePrograms(refusing, program);
    answers->shown.clear();
    env.frame->createSchedule();
    ASSERT_TRUE(waitUntil([&] { return !env.frame->isSchedulePending(); }, TIME_SCALE * 20s));
    ASSERT_EQ(answers->shown.size(), 1u);
    // The text is what the script wrote to its error output, without the line break that echo
    // adds.
    EXPECT_EQ(answers->shown[0], format(texts::SCHEDULE_FAILED, std::wstring(L"Can't open /var/run/atd.pid")));
}

TEST_F(ServicesTest, UpdateServerIsContactedOnlyWithConsent)
{
    TempDir folder;
    const std::filesystem::path answerFile = folder.file("latest");
    writeFile(answerFile, "30121");
    // The server gets the path of the answer file, so rewriting the file changes its next answer
    // without a restart.
    const HttpFixtureServer server(fixturesDir() / "servers" / "update_server.py", { answerFile.string() });
    // Fetches the server's own record of requests. Reading it leaves no entry, as the empty log
    // after a refusal and the exact count at the end require.
    const auto contacts = [&server] {
        http::HttpClient client;
        http::HttpRequest request;
        request.url = server.url("/log");
        return client.send(request).body;
    };
    ASSERT_TRUE(env.preferences->setString(prefs::UPDATE_SERVER, fromUtf8(server.baseUrl())));

    // First start: the notification stays unsent until the user allows contact.
    env.frame->startPingIfAllowed();
    EXPECT_EQ(env.frame->updateRequests().pending(), 0);
    // Still 0, so a later start can send the notification once contact is allowed.
    EXPECT_EQ(env.settings->getInt(settings::SECTION_SETTINGS, L"Ping", 0), 0);

    // The command asks first; No contacts nobody.
    answers->answers = { IDNO };
    env.frame->runCommand(commands::CHECK_FOR_UPDATES);
    EXPECT_EQ(env.frame->updateRequests().pending(), 0);
    ASSERT_EQ(answers->shown.size(), 1u);
    // The question has to name the server, so the user knows what is about to be contacted.
    EXPECT_NE(answers->shown[0].find(fromUtf8(server.baseUrl())), std::wstring::npos);
    EXPECT_EQ(contacts(), "");

    struct Case {
        std::string answer;
        std::wstring shown;
    };
    // The code 30121 reads as 2.1.21 and is newer than the program's 2.1.20, while 30120 is the
    // same version even with a line break after it. For the 2000 nines the expected text goes
    // through the program's own parser, so the case checks that such an answer is still reported
    // as an update, not which number comes out.
    const Case cases[] = {
        { "30121", format(updates::UPDATE_AVAILABLE, L"2.1.20", L"2.1.21") },
        { "30120\n", std::wstring(updates::UP_TO_DATE) },
        { "123", std::wstring(updates::CHECK_FAILED) }, // too short
        { "<html>30121</html>", std::wstring(updates::CHECK_FAILED) },
        { std::string(511, ' ') + "30121", std::wstring(updates::CHECK_FAILED) }, // past the bytes read
        { std::string(2000, '9'),
            format(updates::UPDATE_AVAILABLE, L"2.1.20",
                MiscUtils::versionCodeToString(
                    static_cast<long>(updates::parseVersionAnswer(std::string(2000, '9'))))) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.substr(0, 20));
        writeFile(answerFile, c.answer);
        answers->shown.clear();
        // Each round shows two messages, the question and the outcome. Where there is nothing to
        // download, the second answer is used up by a plain notice, so none is left for the next
        // round.
        answers->answers = { IDYES, IDNO }; // contact: yes; download: no
        env.frame->runCommand(commands::CHECK_FOR_UPDATES);
        ASSERT_TRUE(waitUntil([&] { return env.frame->updateRequests().pending() == 0; }, TIME_SCALE * 20s));
        ASSERT_EQ(answers->shown.size(), 2u);
        EXPECT_EQ(answers->shown[1], c.shown);
    }

    // Allowed in the preferences: no question, and the notification goes out once per profile.
    ASSERT_TRUE(env.preferences->setInt(prefs::UPDATE_CHECKS, 1));
    writeFile(answerFile, "30120");
    answers->shown.clear();
    env.frame->runCommand(commands::CHECK_FOR_UPDATES);
    ASSERT_TRUE(waitUntil([&] { return env.frame->updateRequests().pending() == 0; }, TIME_SCALE * 20s));
    // With consent already given, the outcome is the only message.
    EXPECT_EQ(answers->shown, (std::vector<std::wstring> { std::wstring(updates::UP_TO_DATE) }));
    env.frame->startPingIfAllowed();
    ASSERT_TRUE(waitUntil([&] { return env.frame->updateRequests().pending() == 0; }, TIME_SCALE * 20s));
    EXPECT_NE(env.settings->getInt(settings::SECTION_SETTINGS, L"Ping", 0), 0);
    // The stored Ping value is no longer 0, so this call starts no request.
    env.frame->startPingIfAllowed();
    EXPECT_EQ(env.frame->updateRequests().pending(), 0);
    const std::string log = contacts();
    // The seven are the six cases above and the check allowed by the preference. The declined
    // check adds nothing.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 8) << log; // seven version checks, one ping
    EXPECT_NE(log.find("/ping\n"), std::string::npos);
}

TEST_F(ServicesTest, ChangedListenerPortTakesEffectAtOnce)
{
    const int first = unusedLoopbackPort();
    // Has to be set before the listener starts, since the listener is expected on this port.
    ASSERT_TRUE(env.preferences->setInt(prefs::RESULTS_LISTENER_PORT, first));
    LoadTestContext* context = LoadTestContext::find(&env.frame->document());
    ASSERT_NE(context, nullptr);
    ResultsListener& listener = context->startListener();
    ASSERT_TRUE(listener.waitUntilStarted(TIME_SCALE * 10s));
    ASSERT_EQ(listener.getPort(), first);
    ASSERT_TRUE(acceptsConnections(first));

    int second = unusedLoopbackPort();
    // The ports must differ, or the old one could not be shown to be closed.
    while (second == first)
        second = unusedLoopbackPort();
    // Registered before the preferences open, because showPreferences returns only after the sheet
    // is closed. The spin box is found by its object name, which is the name of the preference.
    whenModalShown([second](QWidget& sheet) {
        auto* port = sheet.findChild<QSpinBox*>(QString::fromStdWString(std::wstring(prefs::RESULTS_LISTENER_PORT)));
        ASSERT_NE(port, nullptr);
        port->setValue(second);
        static_cast<QDialog&>(sheet).accept();
    });
    env.frame->showPreferences(L"Playing");

    // The new port is served by a new listener object. The old one must still exist, though
    // stopped, for the last check to read its state.
    ResultsListener* moved = context->getListener();
    ASSERT_NE(moved, nullptr);
    ASSERT_NE(moved, &listener);
    ASSERT_TRUE(moved->waitUntilStarted(TIME_SCALE * 10s));
    EXPECT_EQ(moved->getPort(), second);
    EXPECT_TRUE(acceptsConnections(second));
    EXPECT_FALSE(acceptsConnections(first));
    EXPECT_FALSE(listener.isRunning());
}

TEST_F(ServicesTest, TutorialIsTheLocalHelpPage)
{
    env.frame->runCommand(commands::TUTORIAL);
    QTextBrowser* view = env.frame->reportWindowView();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->source().isLocalFile());
    // Only the end of the path is compared, because the folder before it depends on where the help
    // files lie.
    EXPECT_TRUE(view->source().toLocalFile().endsWith(QStringLiteral("hlp/tutorial.html")));
    EXPECT_TRUE(view->toPlainText().contains(QStringLiteral("Tutorial")));
    EXPECT_TRUE(answers->shown.empty());
}

namespace {

// The Help menu's entry of that text, as a tester reaches it.
QAction* helpMenuEntry(CMainFrame& frame, const QString& text)
{
    for (QAction* top : frame.menuBar()->actions()) {
        // The title is compared without its mnemonic mark, so "&Help" matches too, but an entry's
        // text must match with its mark. text() returns a copy, so removing the mark leaves the
        // menu unchanged.
        if (!top->menu() || top->text().remove(QLatin1Char('&')) != QLatin1String("Help"))
            continue;
        for (QAction* entry : top->menu()->actions())
            if (entry->text() == text)
                return entry;
    }
    return nullptr;
}

} // namespace

TEST(AboutBox, HelpMenuOpensItWithTheProgramsTextsAndAWorkingLink)
{
    FrameEnvironment env;
    CMainFrame& frame = *env.frame;
    frame.show();
    QAction* about = helpMenuEntry(frame, QStringLiteral("&About Ostrel..."));
    ASSERT_NE(about, nullptr);
    // Menu and command share one action, so the state set by updateCommands is what the menu
    // shows.
    EXPECT_EQ(about, frame.action(commands::APP_ABOUT));
    frame.updateCommands();
    ASSERT_TRUE(about->isEnabled());
    about->trigger();

    // The box is open when trigger returns, so the test goes on beside it. The guarded pointer
    // turns null once the box is destroyed, which the last step waits for.
    QPointer<CAboutDlg> dialog = frame.findChild<CAboutDlg*>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(waitUntil([&] { return dialog->isVisible(); }, 5s));
    EXPECT_TRUE(dialog->isModal() || dialog->windowModality() != Qt::NonModal);

    auto* icon = dialog->findChild<QLabel*>(QStringLiteral("icon"));
    ASSERT_NE(icon, nullptr);
    EXPECT_FALSE(icon->pixmap().isNull());
    auto* version = dialog->findChild<QLabel*>(QStringLiteral("version"));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text(), QStringLiteral("Ostrel %1").arg(QString::fromLatin1(VERSION_TEXT)));
    auto* built = dialog->findChild<QLabel*>(QStringLiteral("buildDate"));
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(built->text(), CAboutDlg::buildDateText());
    // Wants a three-letter month, then a day of one or two digits after exactly one space, so a
    // day padded with a second space would fail.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^Built on [A-Z][a-z]{2} \\d{1,2} \\d{4}$")).match(built->text()).hasMatch())
        << built->text().toStdString();
    auto* thanks = dialog->findChild<QLabel*>(QStringLiteral("acknowledgements"));
    ASSERT_NE(thanks, nullptr);
    EXPECT_EQ(thanks->text(), CAboutDlg::acknowledgements());
    auto* notice = dialog->findChild<QPlainTextEdit*>(QStringLiteral("licenceNotice"));
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isReadOnly());
    EXPECT_TRUE(notice->toPlainText().contains(QStringLiteral("log4cpp")));
    EXPECT_TRUE(notice->toPlainText().contains(QStringLiteral("GNU Lesser General Public License")));

    // The link is the toolkit's web link: a click opens its address, through the desktop.
    auto* link = dialog->findChild<CWebLink*>(QStringLiteral("webLink"));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->text(), QString::fromLatin1(CAboutDlg::WEB_SITE));
    EXPECT_TRUE(link->font().underline());
    std::vector<QUrl> opened;
    // Takes the place of the desktop's opener, so the click starts no real browser and the address
    // can be examined.
    link->setOpener([&opened](const QUrl& url) { opened.push_back(url); });
    QTest::mouseClick(link, Qt::LeftButton, {}, link->rect().center());
    ASSERT_EQ(opened.size(), 1U);
    EXPECT_EQ(opened.front(), QUrl(QString::fromLatin1(CAboutDlg::WEB_SITE)));

    // OK closes the box, and the box goes with its window.
    dialog->accept();
    // Closing only schedules the deletion, and Qt may hold such events back while a test runs
    // outside the main event loop. They are therefore delivered by hand on each pass until the
    // pointer is null.
    EXPECT_TRUE(waitUntil(
        [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return dialog.isNull();
        },
        5s));
}
