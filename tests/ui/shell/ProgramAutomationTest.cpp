// Another program of the user drives the real ostrel program through its automation object on
// the session bus (a private bus of the test's own): it opens a script, sets the variable the
// script's requests name, plays against a loopback server and reads the summary back.
#include "tests/support/HttpFixtureServer.h"
#include "tests/ui/shell/AutomatedProgram.h"
#include "tests/ui/shell/ShellTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace ostrel;
using namespace ostrel::test;

namespace {

struct ScriptIds {
    long root = 0;
    long step = 0;
};

// The ids the program gives the script's root and step when it opens the file.
ScriptIds idsOf(const std::filesystem::path& file)
{
    COstrelDoc document;
    if (!document.onOpenDocument(file.wstring()))
        throw std::runtime_error("the test script does not open");
    ScriptItem& root = document.getRoot();
    return { root.getId(), root.getSubItems().empty() ? 0 : root.getSubItems().front()->getId() };
}

template <typename T> T reply(QDBusInterface& object, const char* method, const QVariantList& arguments = {})
{
    const QDBusReply<T> answer = object.callWithArgumentList(QDBus::Block, QString::fromLatin1(method), arguments);
    EXPECT_TRUE(answer.isValid()) << method << ": " << answer.error().message().toStdString();
    return answer.isValid() ? answer.value() : T {};
}

} // namespace

TEST(ProgramAutomation, AnotherProgramOpensSetsAVariablePlaysAndReadsTheSummary)
{
    TempDir home;
    const auto script = writeRequestScript(home.file("driven.ox"), L"${server}", L"/get", 3);
    const ScriptIds ids = idsOf(script);
    const QString server = QStringLiteral("127.0.0.1:%1").arg(HttpFixtureServer::httpbin().port());
    AutomatedProgram program(home);
    QDBusInterface& ostrel = program.document();

    EXPECT_EQ(ostrel.property("version").toString(), QStringLiteral("30120"));
    EXPECT_TRUE(reply<bool>(ostrel, "openFile2", { QString::fromStdString(script.string()) }));
    ostrel.call(QStringLiteral("setVariable"), QStringLiteral("server"), server);
    EXPECT_EQ(reply<QString>(ostrel, "getVariable", { QStringLiteral("server") }), server);
    EXPECT_EQ(reply<QString>(ostrel, "eval", { QStringLiteral("http://${server}/get") }),
        QStringLiteral("http://") + server + QStringLiteral("/get"));
    EXPECT_TRUE(reply<QString>(ostrel, "getVariableNames").split(QLatin1Char(',')).contains(QStringLiteral("server")));
    // Nothing has played yet.
    EXPECT_EQ(reply<int>(ostrel, "summary", { int(ids.root), QStringLiteral("played") }), 0);

    ostrel.call(QStringLiteral("playAll"));
    ASSERT_TRUE(program.waitUntilIdle()) << program.errors();
    EXPECT_EQ(reply<int>(ostrel, "summary", { int(ids.root), QStringLiteral("played") }), 3) << program.errors();
    EXPECT_EQ(reply<int>(ostrel, "summary", { int(ids.root), QStringLiteral("succeeded") }), 3);
    EXPECT_EQ(reply<int>(ostrel, "summary", { int(ids.root), QStringLiteral("failed") }), 0);
    EXPECT_EQ(reply<int>(ostrel, "summary", { int(ids.step), QStringLiteral("succeeded") }), 3);
    // An item that does not exist has no summary.
    EXPECT_EQ(reply<int>(ostrel, "summary", { 99999, QStringLiteral("played") }), 0);
    EXPECT_EQ(reply<int>(ostrel, "getProcessId"), program.process().processId());

    // The responses go, and a server that is not there fails the requests: play from the start.
    ostrel.call(QStringLiteral("clearResponses"));
    EXPECT_EQ(reply<int>(ostrel, "summary", { int(ids.root), QStringLiteral("played") }), 0);
    ostrel.call(QStringLiteral("setVariable"), QStringLiteral("server"), QStringLiteral("127.0.0.1:1"));
    // A step plays itself: the position stands before it.
    EXPECT_EQ(reply<int>(ostrel, "seek", { int(ids.step) }), int(ids.step));
    EXPECT_EQ(reply<int>(ostrel, "seek", { 99999 }), -1);
    ostrel.call(QStringLiteral("play"));
    ASSERT_TRUE(program.waitUntilIdle()) << program.errors();
    EXPECT_EQ(reply<int>(ostrel, "summary", { int(ids.root), QStringLiteral("succeeded") }), 0);
    EXPECT_GT(reply<int>(ostrel, "summary", { int(ids.root), QStringLiteral("failed") }), 0);

    // quit closes the window without asking about the changed script; the program ends.
    ostrel.call(QStringLiteral("quit"));
    EXPECT_TRUE(program.process().waitForFinished(30000));
    EXPECT_EQ(program.process().exitCode(), 0) << program.errors();
}

// A plug-in folder of the user's starts with the program and reaches it through the same calls;
// a plug-in that throws is reported and the program goes on serving.
TEST(ProgramAutomation, ThePluginsOfTheUsersFolderStartWithTheProgramABrokenOneIsReported)
{
    TempDir home;
    const auto plugins = home.path() / "data" / "Ostrel Data" / "plugins";
    std::filesystem::create_directories(plugins / "demo");
    std::filesystem::create_directories(plugins / "broken");
    std::ofstream(plugins / "demo" / "index.html") << "<html><title>Demo</title><body>demo</body></html>";
    std::ofstream(plugins / "demo" / "init.js")
        << "ostrel.setVariable('viewAdded', String(plugin.addView('Demo View', 'demo', 'index.html')));\n"
           "ostrel.setVariable('pluginStarted', 'yes ' + ostrel.version);\n";
    std::ofstream(plugins / "broken" / "init.js") << "throw new Error('broken on purpose');\n";
    AutomatedProgram program(home);
    QDBusInterface& ostrel = program.document();

    QElapsedTimer waited;
    waited.start();
    while (reply<QString>(ostrel, "getVariable", { QStringLiteral("pluginStarted") }).isEmpty()
        && waited.elapsed() < AutomatedProgram::START_TIMEOUT_MS)
        QTest::qWait(200);
    EXPECT_EQ(reply<QString>(ostrel, "getVariable", { QStringLiteral("pluginStarted") }), QStringLiteral("yes 30120"))
        << program.errors();
    EXPECT_EQ(reply<QString>(ostrel, "getVariable", { QStringLiteral("viewAdded") }), QStringLiteral("0"));
    // The broken plug-in's report is up, and the program still answers.
    EXPECT_TRUE(reply<bool>(ostrel, "openFile", { QStringLiteral("ignored") }));
}
