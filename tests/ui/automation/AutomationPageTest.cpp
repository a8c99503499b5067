// Page scripts reach the program's automation calls through their "ostrel" property, and only
// pages of the origins the user allowed: such a page opens a script, sets the variable its
// requests name, plays it in the very view and reads the summary; the same page from another
// origin finds no property and changes nothing.
#include "tests/support/HttpFixtureServer.h"
#include "tests/ui/support/WindowTestSupport.h"
#include "ui/browser/CBrowserView.h"
#include "ui/shell/CommandTable.h"
#include "ui/automation/OstrelAutomation.h"
#include "app/shell/PreferenceTable.h"
#include "tests/support/TestLabels.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace ostrel;
using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

// Does what its query says ("do": open, play or read) and shows the outcome as its title.
const char* const DRIVER_PAGE = R"HTML(<html><head><title>waiting</title><script>
// The property comes once the document has completed: looked for ten seconds (on a machine busy
// with other browsers it came later than three).
const waitForProgram = (since) => new Promise((resolve) => {
    if (window.ostrel || Date.now() - since > 10000) resolve(window.ostrel);
    else setTimeout(() => waitForProgram(since).then(resolve), 50);
});
window.addEventListener('load', async () => {
    const query = new URLSearchParams(location.search);
    if (!await waitForProgram(Date.now())) { document.title = 'no ostrel'; return; }
    const action = query.get('do');
    if (action === 'open') {
        document.title = 'opened ' + await ostrel.openFile2(query.get('path'));
    } else if (action === 'play') {
        ostrel.setVariable('server', query.get('server'));
        document.title = 'server ' + await ostrel.eval('${server}');
        ostrel.playAll();
    } else if (action === 'whole') {
        // The rest of the automation object: a sleep that answers later, a property, an item as
        // its values, and nothing of what only the bus serves.
        const root = Number(query.get('root'));
        const started = Date.now();
        await ostrel.sleep(300);
        const slept = Date.now() - started >= 280;
        const script = JSON.parse(await ostrel.script);
        const response = JSON.parse(await ostrel.getResponse(Number(query.get('request'))) || '{}');
        document.title = 'slept ' + slept + ' root ' + (script.id === root) + ' names '
            + (await ostrel.getVariableNames()).split(',').includes('server') + ' response '
            + (response.id > 0) + ' bus ' + typeof ostrel.setResultsHost + ' version ' + ostrel.version;
    } else {
        const root = Number(query.get('root'));
        document.title = 'played ' + await ostrel.summary(root, 'played') + ' succeeded '
            + await ostrel.summary(root, 'succeeded') + ' playing ' + await ostrel.isPlaying();
    }
});
</script></head><body>driver</body></html>)HTML";

std::wstring titleOf(CBrowserView& view)
{
    try {
        return view.evaluateText({}, L"document.title").value_or(L"");
    } catch (const GenericException&) {
        return {};
    }
}

std::string encoded(const std::string& text)
{
    return QString::fromStdString(text).toUtf8().toPercentEncoding().toStdString();
}

} // namespace

OSTREL_TEST_LABEL(AutomationPagePage, browser);

TEST(AutomationPagePage, AnAllowedPageOpensPlaysAndReadsTheSummaryAnotherOriginReachesNothing)
{
    FrameEnvironment env;
    CMainFrame& frame = *env.frame;
    frame.show();
    TempDir site;
    std::ofstream(site.file("driver.html")) << DRIVER_PAGE;
    HttpFixtureServer pages(HttpFixtureServer::Kind::StaticFiles, site.path());
    const std::string allowed = "http://127.0.0.1:" + std::to_string(pages.port());
    const std::string other = "http://localhost:" + std::to_string(pages.port());
    ASSERT_TRUE(env.preferences->setString(prefs::AUTOMATION_ALLOWED_ORIGINS, fromUtf8(allowed)));
    OstrelAutomation automation(frame);
    const auto script = writeRequestScript(env.folder.file("page-driven.ox"), L"${server}", L"/get", 2);
    const std::string server = "127.0.0.1:" + std::to_string(HttpFixtureServer::httpbin().port());
    CBrowserView& view = frame.browserView();
    const auto showsTitle
        = [&](const std::wstring& title) { return waitUntil([&] { return titleOf(view) == title; }, 30s); };

    // Another origin: no property, and the program's script stays as it is.
    browseTo(frame, other + "/driver.html?do=open&path=" + encoded(script.string()));
    EXPECT_TRUE(showsTitle(L"no ostrel")) << toUtf8(titleOf(view));
    EXPECT_NE(frame.document().getPathName(), script.wstring());

    browseTo(frame, allowed + "/driver.html?do=open&path=" + encoded(script.string()));
    EXPECT_TRUE(showsTitle(L"opened true")) << toUtf8(titleOf(view));
    EXPECT_EQ(frame.document().getPathName(), script.wstring());
    const long root = frame.document().getRoot().getId();

    // The program records the tester's browsing: left on, the browse to the driver page would
    // become a request of the script the page plays (counted as played when recorded, and once
    // more when played, which loads the driver page and its call to play again).
    if (frame.document().getEngine().isRecording())
        frame.runCommand(commands::RECORD);
    ASSERT_TRUE(waitUntil([&] { return !frame.document().getEngine().isRecording(); }, 10s));
    ScriptItem& step = *frame.document().getRoot().getSubItems().front();
    const std::size_t items = step.getSubItems().size();

    browseTo(frame, allowed + "/driver.html?do=play&server=" + encoded(server));
    ASSERT_TRUE(waitUntil([&] { return automation.summary(int(root), QStringLiteral("played")) == 2; }, 60s));
    ASSERT_TRUE(waitUntil([&] { return !frame.document().isPlaying(); }, 60s));
    // Each request of the script once, and nothing else.
    EXPECT_EQ(automation.summary(int(root), QStringLiteral("played")), 2);
    EXPECT_EQ(automation.summary(int(root), QStringLiteral("succeeded")), 2);
    EXPECT_EQ(automation.summary(int(step.getId()), QStringLiteral("played")), 2);
    EXPECT_EQ(step.getSubItems().size(), items);
    EXPECT_EQ(automation.getVariable(QStringLiteral("server")).toStdString(), server);

    browseTo(frame, allowed + "/driver.html?do=read&root=" + std::to_string(root));
    EXPECT_TRUE(showsTitle(L"played 2 succeeded 2 playing false")) << toUtf8(titleOf(view));
    EXPECT_EQ(automation.summary(int(root), QStringLiteral("played")), 2) << "reading plays nothing";

    const long request = step.getSubItems().front()->getId();
    browseTo(
        frame, allowed + "/driver.html?do=whole&root=" + std::to_string(root) + "&request=" + std::to_string(request));
    EXPECT_TRUE(showsTitle(L"slept true root true names true response true bus undefined version 30120"))
        << toUtf8(titleOf(view));

    // The other origin cannot read or change it either.
    browseTo(frame, other + "/driver.html?do=play&server=nowhere");
    EXPECT_TRUE(showsTitle(L"no ostrel")) << toUtf8(titleOf(view));
    EXPECT_EQ(automation.getVariable(QStringLiteral("server")).toStdString(), server);
}
