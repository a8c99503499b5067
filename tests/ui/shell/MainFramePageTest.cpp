// The main window's commands on the page the view shows: assertions made from the selected
// markup (Add Assertion for Selection, Add Inverse Assertion), which play and pass on the same
// page, and the page's source files opened in the editor and monitored (Edit Current Page
// Source, Edit and Monitor Page Source, Monitor Page Sources). The pages come from a static file
// server over a folder that is also the program's document root, so each page's source is found.
#include "ui/browser/BrowserBarDlg.h"
#include "ui/browser/CBrowserView.h"
#include "ui/shell/CommandTable.h"
#include "ui/shell/MainFrame.h"
#include "ui/toolkit/CUrlCombo.h"

#include "app/items/checks/Assertion.h"
#include "app/items/checks/AssertionFailure.h"
#include "app/items/checks/ContentCheckItem.h"
#include "app/items/http/Request.h"
#include "app/shell/OstrelDoc.h"
#include "app/shell/PageSourceCommands.h"
#include "app/shell/PreferenceTable.h"
#include "app/shell/SelectionAssertionCommand.h"
#include "app/shell/TreeWalk.h"
#include "base/GenericException.h"
#include "base/Text.h"
#include "core/engine/EngineStates.h"
#include "core/engine/Step.h"

#include "tests/support/HttpFixtureServer.h"
#include "tests/support/TestLabels.h"
#include "tests/ui/support/WindowTestSupport.h"

#include <QAction>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

// A folder of pages served on loopback; the folder is also where their sources are found.
class PageSite {
public:
    PageSite()
    {
        writeFileBytes(m_root.file("order.html"),
            "<html><head><title>Order</title></head><body>\n"
            "<p>Your order <b id=\"total\">totals 42 items</b> today.</p>\n"
            "<p id=\"mixed\">Some <b>bold</b> words here.</p>\n"
            "</body></html>\n");
        writeFileBytes(m_root.file("frames.html"),
            "<html><body><p>Frames</p>\n"
            "<iframe name=\"left\" src=\"left.html\"></iframe>\n"
            "<iframe name=\"gone\" src=\"gone.html\"></iframe>\n"
            "</body></html>\n");
        writeFileBytes(m_root.file("left.html"), "<html><body><p>Left frame</p></body></html>\n");
        m_server = std::make_unique<HttpFixtureServer>(HttpFixtureServer::Kind::StaticFiles, m_root.path());
    }
    [[nodiscard]] const std::filesystem::path& root() const { return m_root.path(); }
    [[nodiscard]] std::string url(std::string_view path) const { return m_server->url(path); }

private:
    TempDir m_root;
    std::unique_ptr<HttpFixtureServer> m_server;
};

void runScript(CBrowserView& view, const std::wstring& script)
{
    static_cast<void>(view.evaluate({}, L"(() => { " + script + L" return true; })()"));
}

std::vector<Step*> monitoringSteps(COstrelDoc& document)
{
    std::vector<Step*> steps;
    walkTree(document.getRoot(), [&](ScriptItem& item) {
        if (auto* step = dynamic_cast<Step*>(&item); step && step->getName() == PageSourceCommands::MONITORING_STEP)
            steps.push_back(step);
    });
    return steps;
}

// An editor that writes the file it was given into `record`.
std::filesystem::path writeRecordingEditor(const TempDir& folder, const std::filesystem::path& record)
{
    const auto script = folder.file("editor.sh");
    writeFileBytes(script,
        "#!/bin/sh\nprintf '%s\\n' \"$1\" > \"" + record.string() + ".tmp\"\nmv \"" + record.string() + ".tmp\" \""
            + record.string() + "\"\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    return script;
}

} // namespace

// Tags are peeled off the selected markup until the page holds what is left.
TEST(SelectionAssertion, MarkupIsNarrowedUntilThePageHoldsIt)
{
    struct Case {
        const char* name;
        std::wstring html;
        std::wstring page;
        std::wstring pattern;
        bool found;
    };
    const Case cases[] = {
        { "found whole", L"<b>bold</b>", L"x <b>bold</b> y", L"<b>bold</b>", true },
        { "without its opening tag", L"<b>ld</b> words", L"Some <b>bold</b> words", L"ld</b> words", true },
        { "opening tag and text, no closing tag", L"<b class=\"k\">bold</b>", L"<b class=\"k\">bold</B>",
            L"<b class=\"k\">bold", true },
        { "bare text between the tags", L"<b class=\"k\">bold</b>", L"<B>bold</B>", L"bold", true },
        { "no tag at all", L"plain", L"other", L"plain", false },
        { "nothing inside the tags", L"<b></b>", L"other", L"", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::wstring> tried;
        const auto narrowed = SelectionAssertionCommand::narrow(c.html, [&](const std::wstring& pattern) {
            tried.push_back(pattern);
            return !pattern.empty() && c.page.find(pattern) != std::wstring::npos;
        });
        EXPECT_EQ(narrowed.pattern, c.pattern);
        EXPECT_EQ(narrowed.found, c.found);
        ASSERT_FALSE(tried.empty());
        EXPECT_EQ(tried.front(), c.html) << "the whole selection is tried first";
    }
}

OSTREL_TEST_LABEL(MainFramePage, browser);

TEST(MainFramePage, AssertionsFromTheSelectionPlayAndPassOnTheSamePage)
{
    PageSite site;
    FrameEnvironment env;
    env.frame->show();
    COstrelDoc& document = env.frame->document();
    ASSERT_TRUE(document.getEngine().isRecording());
    CBrowserView& view = env.frame->browserView();
    env.frame->updateCommands();
    for (const int id : { commands::ADD_ASSERTION_FOR_SELECTION, commands::ADD_INVERSE_ASSERTION_FOR_SELECTION }) {
        ASSERT_NE(env.frame->action(id), nullptr);
        EXPECT_TRUE(env.frame->action(id)->isEnabled()) << id;
    }

    browseTo(*env.frame, site.url("/order.html"));
    Step* step = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            step = document.play().getCurrentStep();
            return step && !itemsOf<Request>(*step).empty() && pageShows(view, L"words here");
        },
        PAGE_DEADLINE))
        << "the page was not recorded";

    // Nothing selected: the tester is told, and nothing is added.
    runScript(view, L"window.getSelection().removeAllRanges();");
    env.frame->action(commands::ADD_ASSERTION_FOR_SELECTION)->trigger();
    ASSERT_EQ(env.messages->shown.size(), 1u);
    EXPECT_EQ(env.messages->shown[0], SelectionAssertionCommand::NO_SELECTION);
    EXPECT_TRUE(itemsOf<Assertion>(*step).empty());
    env.messages->shown.clear();

    // A whole element: its markup stands in the page as selected.
    runScript(view,
        L"const r = document.createRange(); r.selectNode(document.getElementById('total'));"
        L"const s = window.getSelection(); s.removeAllRanges(); s.addRange(r);");
    env.frame->action(commands::ADD_ASSERTION_FOR_SELECTION)->trigger();
    // Text from inside one element into the next: the copy of the element is cut, so the pattern
    // loses its opening tag.
    runScript(view,
        L"const p = document.getElementById('mixed'); const r = document.createRange();"
        L"r.setStart(p.childNodes[1].firstChild, 2); r.setEnd(p.childNodes[2], 6);"
        L"const s = window.getSelection(); s.removeAllRanges(); s.addRange(r);");
    env.frame->action(commands::ADD_ASSERTION_FOR_SELECTION)->trigger();
    EXPECT_TRUE(env.messages->shown.empty()) << toUtf8(env.messages->shown.empty() ? L"" : env.messages->shown[0]);

    const auto assertions = itemsOf<Assertion>(*step);
    ASSERT_EQ(assertions.size(), 2u);
    EXPECT_EQ(step->getSubItems().back().get(), assertions.back()) << "appended to the recording step";
    const std::wstring expected[] = { L"<b id=\"total\">totals 42 items</b>", L"ld</b> words" };
    for (std::size_t i = 0; i < assertions.size(); ++i) {
        SCOPED_TRACE(i);
        const auto checks = itemsOf<ContentCheckItem>(*assertions[i]);
        ASSERT_EQ(checks.size(), 1u);
        EXPECT_EQ(checks[0]->getType(), ContentCheckItem::TYPE_CONTAINS);
        EXPECT_EQ(checks[0]->getPattern(), expected[i]);
        EXPECT_TRUE(checks[0]->getCheckRuntimeBodyContent());
        EXPECT_FALSE(checks[0]->getUseRegex());
    }

    // The inverse assertion, by its own command; undoing it takes it away again.
    runScript(view,
        L"const r = document.createRange(); r.selectNode(document.getElementById('total'));"
        L"const s = window.getSelection(); s.removeAllRanges(); s.addRange(r);");
    env.frame->action(commands::ADD_INVERSE_ASSERTION_FOR_SELECTION)->trigger();
    const auto withInverse = itemsOf<Assertion>(*step);
    ASSERT_EQ(withInverse.size(), 3u);
    const auto inverseChecks = itemsOf<ContentCheckItem>(*withInverse.back());
    ASSERT_EQ(inverseChecks.size(), 1u);
    EXPECT_EQ(inverseChecks[0]->getType(), ContentCheckItem::TYPE_NOT_CONTAINS);
    EXPECT_EQ(inverseChecks[0]->getPattern(), expected[0]);
    env.frame->updateCommands();
    ASSERT_TRUE(env.frame->action(commands::EDIT_UNDO)->isEnabled());
    env.frame->action(commands::EDIT_UNDO)->trigger();
    ASSERT_EQ(itemsOf<Assertion>(*step).size(), 2u);

    // Played again, on the same page, both pass.
    document.getEngine().getCurrentState().stop();
    ASSERT_FALSE(document.getEngine().isRecording());
    env.frame->runCommand(commands::PLAY_ALL);
    ASSERT_TRUE(waitUntil([&] { return !document.getEngine().isPlaying(); }, PAGE_DEADLINE * 2)) << "play did not end";
    for (Assertion* assertion : itemsOf<Assertion>(*step)) {
        EXPECT_TRUE(assertion->getChecked()) << "played";
        EXPECT_EQ(assertion->getStatus(), 0) << "passed";
        EXPECT_TRUE(itemsOf<AssertionFailure>(*assertion).empty());
    }
    EXPECT_TRUE(env.messages->shown.empty()) << toUtf8(env.messages->shown.empty() ? L"" : env.messages->shown[0]);
}

TEST(MainFramePage, PageSourcesOpenInTheEditorAndAreMonitored)
{
    PageSite site;
    FrameEnvironment env;
    const auto record = env.folder.file("edited.txt");
    ASSERT_TRUE(env.preferences->setString(prefs::EDITOR_PATH, writeRecordingEditor(env.folder, record).wstring()));
    ASSERT_TRUE(env.preferences->setString(prefs::DOCUMENT_ROOT, site.root().wstring()));
    env.frame->show();
    COstrelDoc& document = env.frame->document();
    CBrowserView& view = env.frame->browserView();
    env.frame->updateCommands();
    for (const int id :
        { commands::EDIT_PAGE_SOURCE, commands::EDIT_AND_MONITOR_PAGE_SOURCE, commands::MONITOR_PAGE_SOURCES }) {
        ASSERT_NE(env.frame->action(id), nullptr);
        EXPECT_TRUE(env.frame->action(id)->isEnabled()) << id;
    }
    browseTo(*env.frame, site.url("/order.html"));
    ASSERT_TRUE(waitUntil([&] { return pageShows(view, L"words here"); }, PAGE_DEADLINE));

    // Edit Current Page Source: the page's file opens in the editor, the script stays as it was.
    const std::size_t rootItems = document.getRoot().getSubItems().size();
    env.frame->action(commands::EDIT_PAGE_SOURCE)->trigger();
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(record); }, 10s));
    EXPECT_EQ(readFileBytes(record), (site.root() / "order.html").string() + "\n");
    EXPECT_TRUE(monitoringSteps(document).empty());
    EXPECT_EQ(document.getRoot().getSubItems().size(), rootItems);

    // Edit and Monitor Page Source: opened as well, and a monitored request under a new
    // "Monitoring" step; recording ends.
    std::filesystem::remove(record);
    ASSERT_TRUE(document.getEngine().isRecording());
    env.frame->action(commands::EDIT_AND_MONITOR_PAGE_SOURCE)->trigger();
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(record); }, 10s));
    EXPECT_EQ(readFileBytes(record), (site.root() / "order.html").string() + "\n");
    EXPECT_FALSE(document.getEngine().isRecording());
    auto steps = monitoringSteps(document);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(document.getRoot().getSubItems().back().get(), steps[0]);
    auto requests = itemsOf<Request>(*steps[0]);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(toUtf8(requests[0]->getUrl()), site.url("/order.html"));
    EXPECT_TRUE(document.sourceMonitors().isMonitored(requests[0]->getId()));
    // Undone, the new step goes as a whole.
    env.frame->updateCommands();
    env.frame->action(commands::EDIT_UNDO)->trigger();
    EXPECT_TRUE(monitoringSteps(document).empty());

    // Monitor Page Sources on a page of frames: the top page and each frame whose file is found.
    browseTo(*env.frame, site.url("/frames.html"));
    ASSERT_TRUE(waitUntil(
        [&] {
            const FrameTree frames = view.getFrames();
            return frames.size() == 3 && pageShows(view, L"Frames");
        },
        PAGE_DEADLINE));
    env.frame->action(commands::MONITOR_PAGE_SOURCES)->trigger();
    steps = monitoringSteps(document);
    ASSERT_EQ(steps.size(), 1u);
    requests = itemsOf<Request>(*steps[0]);
    ASSERT_EQ(requests.size(), 2u) << "gone.html has no file";
    EXPECT_EQ(toUtf8(requests[0]->getUrl()), site.url("/frames.html"));
    EXPECT_EQ(requests[0]->getTargetFrame(), L"");
    EXPECT_EQ(toUtf8(requests[1]->getUrl()), site.url("/left.html"));
    EXPECT_EQ(requests[1]->getTargetFrame(), L"left");
    for (Request* request : requests)
        EXPECT_TRUE(document.sourceMonitors().isMonitored(request->getId()));

    // Where no source is found nothing is added, and no empty "Monitoring" step is left behind.
    env.frame->updateCommands();
    env.frame->action(commands::EDIT_UNDO)->trigger();
    ASSERT_TRUE(monitoringSteps(document).empty());
    TempDir elsewhere;
    ASSERT_TRUE(env.preferences->setString(prefs::DOCUMENT_ROOT, elsewhere.path().wstring()));
    env.frame->action(commands::MONITOR_PAGE_SOURCES)->trigger();
    EXPECT_TRUE(monitoringSteps(document).empty());
}
