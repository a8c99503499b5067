// Another program of the user drives the real ostrel program through its automation object on
// the session bus (a private bus of the test's own): it opens a script, sets the variable the
// script's requests name, plays against a loopback server and reads the summary back.
#include "tests/ui/support/ProgramWait.h"
#include "tests/support/HttpFixtureServer.h"
#include "app/shell/DocumentFile.h"
#include "tests/support/TestLabels.h"
#include "tests/ui/automation/AutomatedProgram.h"
#include "tests/ui/support/WindowTestSupport.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QImage>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

using namespace ostrel;
using namespace ostrel::test;

namespace {

struct ScriptIds {
    long root = 0;
    long step = 0;
    std::vector<long> requests;
};

// The ids the program gives the script's root, step and requests when it opens the file.
ScriptIds idsOf(const std::filesystem::path& file)
{
    COstrelDoc document;
    if (!document.file().onOpenDocument(file.wstring()))
        throw std::runtime_error("the test script does not open");
    ScriptItem& root = document.getRoot();
    ScriptIds ids { root.getId(), root.getSubItems().empty() ? 0 : root.getSubItems().front()->getId(), {} };
    if (!root.getSubItems().empty())
        for (const auto& request : root.getSubItems().front()->getSubItems())
            if (dynamic_cast<Playable*>(request.get()))
                ids.requests.push_back(request->getId());
    return ids;
}

std::string fileText(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

template <typename T> T reply(QDBusInterface& object, const char* method, const QVariantList& arguments = {})
{
    const QDBusReply<T> answer = object.callWithArgumentList(QDBus::Block, QString::fromLatin1(method), arguments);
    EXPECT_TRUE(answer.isValid()) << method << ": " << answer.error().message().toStdString();
    return answer.isValid() ? answer.value() : T {};
}

} // namespace

OSTREL_TEST_LABEL(ProgramAutomation, e2e);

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
    EXPECT_TRUE(waitForProgramEnd(program.process(), std::chrono::milliseconds(30000), "ostrel after quit"));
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
    // Its view's page has the plug-in's objects.
    std::ofstream(plugins / "demo" / "index.html")
        << "<html><title>Demo</title><script>\n"
           "ostrel.setVariable('pageObjects', typeof plugin + ' ' + typeof ostrel);\n"
           "</script><body>demo</body></html>";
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
    waited.restart();
    while (reply<QString>(ostrel, "getVariable", { QStringLiteral("pageObjects") }).isEmpty()
        && waited.elapsed() < AutomatedProgram::START_TIMEOUT_MS)
        QTest::qWait(200);
    EXPECT_EQ(
        reply<QString>(ostrel, "getVariable", { QStringLiteral("pageObjects") }), QStringLiteral("object object"));
    // The broken plug-in's report is up, and the program still answers.
    EXPECT_TRUE(reply<bool>(ostrel, "openFile", { QStringLiteral("ignored") }));
}

// The rest of the calls another program makes: sleep answers late while the program goes on
// answering others, the response times and the script are written to the caller's files (a
// writer that does not exist, or a folder that does not, is a failure the caller hears of), a
// play filter plays the chosen request only, record(0) while not recording changes nothing, and
// a screen shot of the view comes back as a PNG of the width asked for.
TEST(ProgramAutomation, AnotherProgramSleepsSavesFiltersPlayAndTakesAScreenShot)
{
    TempDir home;
    const auto script = writeRequestScript(home.file("calls.ox"), L"${server}", L"/get", 3);
    const ScriptIds ids = idsOf(script);
    ASSERT_EQ(ids.requests.size(), 3U);
    const QString server = QStringLiteral("127.0.0.1:%1").arg(HttpFixtureServer::httpbin().port());
    AutomatedProgram program(home);
    QDBusInterface& ostrel = program.document();
    ASSERT_TRUE(reply<bool>(ostrel, "openFile2", { QString::fromStdString(script.string()) }));
    ostrel.call(QStringLiteral("setVariable"), QStringLiteral("server"), server);

    // sleep: its answer comes after the time; calls made meanwhile are answered at once.
    QElapsedTimer slept;
    slept.start();
    QDBusPendingCall sleeping = ostrel.asyncCall(QStringLiteral("sleep"), 3000);
    QTest::qWait(200);
    EXPECT_EQ(reply<int>(ostrel, "getProcessId"), program.process().processId());
    EXPECT_LT(slept.elapsed(), 2500) << "the program did not answer while it slept";
    EXPECT_FALSE(sleeping.isFinished());
    sleeping.waitForFinished();
    EXPECT_FALSE(sleeping.isError()) << sleeping.error().message().toStdString();
    EXPECT_GE(slept.elapsed(), 2900);

    // Only the second request plays; "x" is no id and is passed over.
    ostrel.call(QStringLiteral("setPlayFilter"), QStringLiteral("%1, x").arg(ids.requests[1]));
    ostrel.call(QStringLiteral("playAll"));
    ASSERT_TRUE(program.waitUntilIdle()) << program.errors();
    EXPECT_EQ(reply<int>(ostrel, "summary", { int(ids.root), QStringLiteral("succeeded") }), 1);
    EXPECT_EQ(reply<int>(ostrel, "summary", { int(ids.requests[1]), QStringLiteral("succeeded") }), 1);
    EXPECT_EQ(reply<int>(ostrel, "summary", { int(ids.requests[0]), QStringLiteral("played") }), 0);
    // Not recording: record(0) answers 0 and changes nothing.
    EXPECT_EQ(reply<int>(ostrel, "record", { 0U }), 0);
    EXPECT_FALSE(reply<bool>(ostrel, "isPlaying"));

    // The response times and the script, in the caller's files.
    const auto times = home.path() / "times.csv";
    EXPECT_EQ(reply<uint>(ostrel, "saveResponseTimes", { QString::fromStdString(times.string()) }), 0U);
    EXPECT_FALSE(fileText(times).empty());
    EXPECT_EQ(
        reply<uint>(ostrel, "saveResponseTimes", { QString::fromStdString((home.path() / "none" / "t.csv").string()) }),
        1U);
    const auto exported = home.path() / "export.xml";
    EXPECT_TRUE(reply<bool>(ostrel, "save",
        { QStringLiteral("OstrelXml"), QString::fromStdString(exported.string()),
            QStringLiteral("includeResponseContent=true") }))
        << program.errors();
    EXPECT_NE(fileText(exported).find("<"), std::string::npos);
    const auto nowhere = home.path() / "nowhere.xml";
    EXPECT_FALSE(
        reply<bool>(ostrel, "save", { QStringLiteral("NoSuch"), QString::fromStdString(nowhere.string()), QString() }));
    EXPECT_FALSE(std::filesystem::exists(nowhere));

    // A screen shot of the view, 200 pixels wide.
    const QByteArray png
        = QByteArray::fromBase64(reply<QString>(ostrel, "screenShot", { QString(), 200, QString() }).toLatin1());
    const QImage picture = QImage::fromData(png, "PNG");
    EXPECT_FALSE(picture.isNull()) << program.errors();
    EXPECT_EQ(picture.width(), 200);
    // A window no browser has: nothing.
    EXPECT_TRUE(reply<QString>(ostrel, "screenShot", { QStringLiteral("no such window"), 200, QString() }).isEmpty());
}

// What a plug-in's script reaches as objects, another program reaches by object paths: the root
// item, its children and parent, an item's properties, the newest response of a request and the
// references; a path whose item went answers as no item.
TEST(ProgramAutomation, AnotherProgramWalksTheItemsAndResponsesByTheirObjectPaths)
{
    TempDir home;
    const auto script = writeRequestScript(home.file("objects.ox"), L"${server}", L"/get", 2);
    const ScriptIds ids = idsOf(script);
    ASSERT_EQ(ids.requests.size(), 2U);
    const QString server = QStringLiteral("127.0.0.1:%1").arg(HttpFixtureServer::httpbin().port());
    AutomatedProgram program(home);
    QDBusInterface& ostrel = program.document();
    ASSERT_TRUE(reply<bool>(ostrel, "openFile2", { QString::fromStdString(script.string()) }));
    ostrel.call(QStringLiteral("setVariable"), QStringLiteral("server"), server);

    QDBusInterface objects(program.service(), QStringLiteral("/Document"), QStringLiteral("org.ostrel.Ostrel2.Objects"),
        program.connection());
    const auto pathOf = [](long id) { return QStringLiteral("/Items/%1").arg(id); };
    const auto item = [&](const QString& path) {
        return std::make_unique<QDBusInterface>(
            program.service(), path, QStringLiteral("org.ostrel.Item"), program.connection());
    };
    ASSERT_EQ(objects.property("script").value<QDBusObjectPath>().path(), pathOf(ids.root)) << program.errors();
    const auto root = item(pathOf(ids.root));
    EXPECT_EQ(root->property("length").toInt(), 1);
    EXPECT_EQ(root->property("id").toInt(), int(ids.root));
    EXPECT_EQ(reply<QDBusObjectPath>(*root, "at", { 0 }).path(), pathOf(ids.step));
    EXPECT_EQ(reply<QDBusObjectPath>(*root, "at", { 5 }).path(), QStringLiteral("/"));
    EXPECT_EQ(reply<QDBusObjectPath>(*root, "find", { int(ids.requests[1]) }).path(), pathOf(ids.requests[1]));
    const auto step = item(pathOf(ids.step));
    EXPECT_EQ(step->property("length").toInt(), 2);
    EXPECT_EQ(step->property("parent").value<QDBusObjectPath>().path(), pathOf(ids.root));
    EXPECT_EQ(step->property("next").value<QDBusObjectPath>().path(), pathOf(ids.requests[0]));
    EXPECT_TRUE(reply<bool>(*step, "set", { QStringLiteral("name"), QStringLiteral("Renamed") }));
    EXPECT_EQ(reply<QString>(*step, "get", { QStringLiteral("name") }), QStringLiteral("Renamed"));
    // The references of the script, on the root only.
    QDBusInterface references(program.service(), pathOf(ids.root) + QStringLiteral("/References"),
        QStringLiteral("org.ostrel.References"), program.connection());
    const int reference = reply<int>(
        references, "add", { QStringLiteral("REQ-1"), QStringLiteral("requirement"), QStringLiteral("First") });
    EXPECT_GT(reference, 0);
    EXPECT_EQ(reply<QString>(*item(pathOf(reference)), "get", { QStringLiteral("title") }), QStringLiteral("First"));
    QDBusInterface stepReferences(program.service(), pathOf(ids.step) + QStringLiteral("/References"),
        QStringLiteral("org.ostrel.References"), program.connection());
    EXPECT_FALSE(
        stepReferences.call(QStringLiteral("add"), QStringLiteral("R"), QStringLiteral("t"), QStringLiteral("T"))
            .errorMessage()
            .isEmpty());

    // Nothing played: no response; then the newest response of the second request.
    EXPECT_EQ(reply<QDBusObjectPath>(objects, "getResponse", { int(ids.requests[1]) }).path(), QStringLiteral("/"));
    ostrel.call(QStringLiteral("playAll"));
    ASSERT_TRUE(program.waitUntilIdle()) << program.errors();
    const QString response = reply<QDBusObjectPath>(objects, "getResponse", { int(ids.requests[1]) }).path();
    ASSERT_TRUE(response.startsWith(QStringLiteral("/Items/"))) << response.toStdString() << program.errors();
    EXPECT_NE(response, pathOf(ids.requests[1]));
    EXPECT_FALSE(reply<QString>(*item(response), "get", { QStringLiteral("itemType") }).isEmpty());
    // Only logged; the call is answered.
    const QDBusMessage completed
        = objects.call(QStringLiteral("AutoCompleteSaveForm"), QVariant::fromValue(QDBusObjectPath(response)));
    EXPECT_EQ(completed.type(), QDBusMessage::ReplyMessage) << completed.errorMessage().toStdString();

    // The step goes (the references stay beside it): its path answers as no item.
    const int children = root->property("length").toInt();
    EXPECT_EQ(reply<int>(*root, "removeAt", { 0 }), 1);
    EXPECT_EQ(root->property("length").toInt(), children - 1);
    EXPECT_EQ(step->property("length").toInt(), 0);
    EXPECT_TRUE(reply<QString>(*step, "get", { QStringLiteral("name") }).isEmpty());
}
