// Plug-in packages met in the real browser view: a link to a ".opz" file asks first, installs
// only after a yes (and the installer's own question), refuses a package whose entries would
// leave the plug-ins folder, and writes nothing when the tester says no.
#include "tests/ui/support/ProgramWait.h"
#include "ui/browser/CBrowserView.h"
#include "ui/shell/MainFrame.h"
#include "ui/toolbox/PluginPackageOffer.h"

#include "app/toolbox/PluginInstaller.h"
#include "base/Text.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/TestLabels.h"
#include "tests/ui/support/WindowTestSupport.h"

#include <QProcess>

#include <deque>

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

// Answers each question with the next answer (IDNO when none is left) and keeps every text.
class ScriptedAnswers : public MessagePresenter {
public:
    // Taken from the front, one for each message, so a test lists them in the order the messages
    // come. A message that only reports an outcome takes one too.
    std::deque<int> answers;
    std::vector<std::wstring> shown;
    int show(const std::wstring& text, unsigned long) override
    {
        // The text is kept before the answer is looked up, so a message that finds no answer left
        // is still counted.
        shown.push_back(text);
        // front() on an empty deque is undefined, so this check must come first. With two answers
        // and three messages, the third gets IDNO from here.
        if (answers.empty())
            return IDNO;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

// A zip archive with these entries (name, content), written by Python's zipfile.
void writeZip(const std::filesystem::path& file, const std::vector<std::pair<std::string, std::string>>& entries)
{
    // The archive's path reaches Python as sys.argv[1] and not as part of the script text, so it
    // needs no quoting.
    QString script = QStringLiteral("import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w')\n");
    // Each text as a Python literal: line breaks in names stay in the names.
    const auto literal = [](const std::string& text) {
        // A raw line break would end a single-quoted Python literal with a syntax error, and a
        // bare quote or backslash would change it. The name it's becomes 'it\'s'.
        std::string quoted = "'";
        for (const char c : text)
            quoted += c == '\n'          ? std::string("\\n")
                : c == '\r'              ? std::string("\\r")
                : c == '\'' || c == '\\' ? std::string("\\") + c
                                         : std::string(1, c);
        return QString::fromStdString(quoted + "'");
    };
    // Both texts go into one arg() call, which fills the places in a single pass: a "%2" inside an
    // entry's name stays as it is.
    for (const auto& [name, content] : entries)
        script += QStringLiteral("z.writestr(%1, %2)\n").arg(literal(name), literal(content));
    script += QStringLiteral("z.close()\n");
    QProcess python;
    python.start(QStringLiteral("python3"), { QStringLiteral("-c"), script, QString::fromStdString(file.string()) });
    // The exit code below means something only once the process has ended. A failed ASSERT returns
    // from this function alone; the constructor that called it carries on.
    ASSERT_TRUE(waitForProgramEnd(python, 20s, "the package maker"));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
}

// Members are destroyed in reverse order, so the server goes before the folder it serves.
struct PackageSite {
    PackageSite()
    {
        writeZip(root.file("good.opz"), { { "myplugin/init.js", "// starts" }, { "myplugin/page.html", "<p/>" } });
        // Seen from the plugins folder, "../escaped.js" is a file directly in the test's home
        // folder, which is where the first test looks for it.
        writeZip(root.file("evil.opz"), { { "myplugin/init.js", "// starts" }, { "../escaped.js", "// outside" } });
        // 25 entries of its own, then another plug-in's start script.
        std::vector<std::pair<std::string, std::string>> intruder;
        // These entries are harmless by themselves. They put the foreign entry in 26th place, so a
        // check that stopped early would miss it.
        for (int i = 0; i < 25; ++i)
            intruder.emplace_back("myplugin/page" + std::to_string(i) + ".html", "<p/>");
        intruder.emplace_back("other/init.js", "// replaced");
        writeZip(root.file("intruder.opz"), intruder);
        // A name that forges a line of the question.
        writeZip(root.file("lines.opz"),
            { { "lines/init.js", "// starts" }, { "lines/a\r\n   lines/harmless.js", "12345" } });
        // The tests click these links by their id, so each id must match the name a test passes
        // in.
        writeFileBytes(root.file("index.html"),
            "<html><body><p>Plugins</p><a id=\"good\" href=\"good.opz\">good</a>"
            "<a id=\"evil\" href=\"evil.opz\">evil</a><a id=\"intruder\" href=\"intruder.opz\">intruder</a>"
            "<a id=\"lines\" href=\"lines.opz\">lines</a></body></html>\n");
        server = std::make_unique<HttpFixtureServer>(HttpFixtureServer::Kind::StaticFiles, root.path());
    }
    TempDir root;
    std::unique_ptr<HttpFixtureServer> server;
};

} // namespace

OSTREL_TEST_LABEL(PluginPackageBrowser, browser);

TEST(PluginPackageBrowser, APackageLinkAsksFirstAndInstallsOnlyWhatStaysInItsFolder)
{
    PackageSite site;
    FrameEnvironment env;
    auto answers = std::make_shared<ScriptedAnswers>();
    // This must follow the making of FrameEnvironment, whose constructor sets its own MessageLog
    // as the presenter.
    MiscUtils::setMessagePresenter(answers);
    TempDir home;
    const std::filesystem::path plugins = home.path() / "plugins";
    CBrowserView& view = env.frame->browserView();
    auto* offer = view.findChild<PluginPackageOffer*>(QStringLiteral("PluginPackageOffer"));
    ASSERT_NE(offer, nullptr);
    offer->setPluginsFolder(plugins);
    int finished = 0;
    // The counter only grows. Each download compares it with the value from before its click, so
    // the signal of an earlier one is not taken for its own.
    QObject::connect(offer, &PluginPackageOffer::finished, [&finished] { ++finished; });

    browseTo(*env.frame, site.server->url("/index.html"));
    ASSERT_TRUE(waitUntil([&] { return pageShows(view, L"Plugins"); }, PAGE_DEADLINE));
    // The script returns as soon as the click is made, not when the download is over, so callers
    // wait for the finished signal separately.
    const auto click = [&](const std::wstring& id) {
        static_cast<void>(
            view.evaluate({}, L"(() => { document.getElementById('" + id + L"').click(); return true; })()"));
    };

    struct Case {
        const char* name;
        std::wstring link;
        std::deque<int> answers;
        std::size_t questions; // messages shown, the outcome's included
        std::wstring lastMessage; // how the message the tester saw last begins
        bool installed;
    };
    // The cases share one plugins folder, so the one that installs must stay last: its init.js
    // would make the "not installed" check of a later case fail. For "evil" the second IDYES goes
    // to the refusal, not to a question about installing.
    const std::vector<Case> cases {
        { "no to the first question", L"good", { IDNO }, 1, L"You are downloading a Ostrel Plugin from:", false },
        { "no to the list of entries", L"good", { IDYES, IDNO }, 2, L"Install the plugin package", false },
        { "hostile entry refused", L"evil", { IDYES, IDYES }, 2, L"The plugin package", false },
        { "yes twice", L"good", { IDYES, IDYES }, 3, L"The plugin was installed successfully!", true },
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        answers->answers = each.answers;
        answers->shown.clear();
        // Read before the click, so that a signal arriving while the script is still being
        // evaluated counts as well.
        const int before = finished;
        click(each.link);
        ASSERT_TRUE(waitUntil([&] { return finished > before; }, PAGE_DEADLINE));
        // ASSERT and not EXPECT: front() and back() below need at least one message.
        ASSERT_EQ(answers->shown.size(), each.questions);
        EXPECT_TRUE(answers->shown.front().starts_with(L"You are downloading a Ostrel Plugin from:"));
        EXPECT_NE(answers->shown.front().find(fromUtf8(site.server->url("/"))), std::wstring::npos);
        EXPECT_TRUE(answers->shown.back().starts_with(each.lastMessage)) << toUtf8(answers->shown.back());
        EXPECT_EQ(std::filesystem::exists(plugins / "myplugin" / "init.js"), each.installed);
        EXPECT_FALSE(std::filesystem::exists(home.path() / "escaped.js"));
    }
    EXPECT_TRUE(std::filesystem::exists(plugins / "myplugin" / "page.html"));
    // Messages from here on, while the frame is being closed, go to the environment's own log
    // again.
    MiscUtils::setMessagePresenter(env.messages);
}

TEST(PluginPackageBrowser, AnotherPluginsFolderIsRefusedWholeAndTheQuestionShowsEveryEntryEscaped)
{
    PackageSite site;
    FrameEnvironment env;
    auto answers = std::make_shared<ScriptedAnswers>();
    MiscUtils::setMessagePresenter(answers);
    TempDir home;
    const std::filesystem::path plugins = home.path() / "plugins";
    // A plug-in already installed under the name the foreign entry aims at. Its content differs
    // from the archive's "// replaced", so an overwrite would show.
    std::filesystem::create_directories(plugins / "other");
    writeFileBytes(plugins / "other" / "init.js", "// the other plug-in");
    CBrowserView& view = env.frame->browserView();
    auto* offer = view.findChild<PluginPackageOffer*>(QStringLiteral("PluginPackageOffer"));
    ASSERT_NE(offer, nullptr);
    offer->setPluginsFolder(plugins);
    int finished = 0;
    QObject::connect(offer, &PluginPackageOffer::finished, [&finished] { ++finished; });
    browseTo(*env.frame, site.server->url("/index.html"));
    ASSERT_TRUE(waitUntil([&] { return pageShows(view, L"Plugins"); }, PAGE_DEADLINE));
    // It hands back the result of the wait because gtest's ASSERT macros work only in functions
    // that return void; the caller asserts instead.
    const auto download = [&](const std::wstring& id, std::deque<int> replies) {
        answers->answers = std::move(replies);
        answers->shown.clear();
        const int before = finished;
        static_cast<void>(
            view.evaluate({}, L"(() => { document.getElementById('" + id + L"').click(); return true; })()"));
        return waitUntil([&] { return finished > before; }, PAGE_DEADLINE);
    };

    // Refused before the second question, with the intruding entry named; nothing written.
    ASSERT_TRUE(download(L"intruder", { IDYES, IDYES }));
    // The download question and the refusal. The second IDYES answers the refusal.
    ASSERT_EQ(answers->shown.size(), 2U);
    EXPECT_NE(answers->shown.back().find(L"other/init.js: the entry would be written into the installed plugin "
                                         L"\"other\""),
        std::wstring::npos)
        << toUtf8(answers->shown.back());
    EXPECT_EQ(readFileBytes(plugins / "other" / "init.js"), "// the other plug-in");
    // The 25 entries that were fine by themselves are not written either.
    EXPECT_FALSE(std::filesystem::exists(plugins / "myplugin"));

    // Every entry listed, the forged line escaped, the total size given; then installed whole.
    ASSERT_TRUE(download(L"lines", { IDYES, IDYES }));
    // Two questions and the outcome; the list of entries is the middle one, at index 1.
    ASSERT_EQ(answers->shown.size(), 3U);
    const std::wstring& question = answers->shown[1];
    EXPECT_NE(question.find(L"It installs the plugin \"lines\"."), std::wstring::npos) << toUtf8(question);
    // The total is 9 bytes of "// starts" plus 5 of "12345". The line breaks between entries are
    // real ones, while the break inside the name appears as the characters \r\n.
    EXPECT_NE(question.find(L"It holds 2 entries, 14 bytes unpacked:\r\n   lines/init.js  (9 bytes)\r\n   "
                            L"lines/a\\r\\n   lines/harmless.js  (5 bytes)\r\n"),
        std::wstring::npos)
        << toUtf8(question);
    EXPECT_TRUE(answers->shown.back().starts_with(L"The plugin was installed successfully!"));
    // Only the question shows the name escaped. On disk the folder's name keeps its real line
    // break.
    EXPECT_EQ(readFileBytes(plugins / "lines" / "a\r\n   lines" / "harmless.js"), "12345");
    // Nothing but the plug-ins beside the plug-ins folder: no staging folder left.
    std::vector<std::filesystem::path> beside;
    for (const auto& entry : std::filesystem::directory_iterator(home.path()))
        beside.push_back(entry.path().filename());
    EXPECT_EQ(beside, std::vector<std::filesystem::path> { "plugins" });
    MiscUtils::setMessagePresenter(env.messages);
}

// The match is on the end of the whole address and on case, so a query after ".opz" or an
// upper-case ".OPZ" is not offered. The check is static and needs no window.
TEST(PluginPackageBrowser, OnlyAddressesEndingInTheExactExtensionAreOffered)
{
    EXPECT_TRUE(PluginPackageOffer::isPackageUrl(QStringLiteral("http://h/p/tool.opz")));
    EXPECT_FALSE(PluginPackageOffer::isPackageUrl(QStringLiteral("http://h/p/tool.OPZ")));
    EXPECT_FALSE(PluginPackageOffer::isPackageUrl(QStringLiteral("http://h/p/tool.opz?x=1")));
    EXPECT_FALSE(PluginPackageOffer::isPackageUrl(QStringLiteral("http://h/p/tool.zip")));
}
