// A tester's session recorded from the embedded view driven with trusted input (Qt's mouse and
// key events on the view's focus proxy), against tests/fixtures/servers/record_site.py: what the
// view's recorder gives the document's Recording state in request and navigation mode.
#include "ui/browser/ViewRecorder.h"
#include "ui/browser/CBrowserView.h"
#include "app/browserhost/LoadingRequestHandler.h"
#include "app/browserhost/RecordingRequest.h"
#include "app/items/checks/Timer.h"
#include "app/items/http/FormPartItem.h"
#include "app/items/http/Parameter.h"
#include "app/items/http/Request.h"
#include "app/shell/DocumentFile.h"
#include "app/shell/OstrelDoc.h"
#include "app/tree/HandlerFactory.h"
#include "app/tree/HandlerHost.h"
#include "app/tree/ItemHandler.h"
#include "core/browser/BrowseContext.h"
#include "core/browser/BrowseEvent.h"
#include "core/browser/FormPopulator.h"
#include "core/browser/FormValue.h"
#include "core/browser/Navigation.h"
#include "core/browser/RequestUtils.h"
#include "core/browser/BrowserList.h"
#include "core/engine/ScriptEngine.h"
#include "core/engine/Step.h"
#include "base/MsTimer.h"
#include "base/Text.h"
#include "tests/support/ChromiumTestSupport.h"
#include "tests/support/FakeBrowser.h"
#include "tests/support/RecordSite.h"
#include "tests/support/RecordedScriptReplay.h"
#include "tests/support/RecordedSiteSession.h"
#include "tests/support/TestLabels.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TestTiming.h"
#include "tests/ui/browser/BrowserViewTestSupport.h"
#include "tests/ui/browser/ViewRecordingSession.h"

#include <QTest>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace ostrel {
namespace {

using nlohmann::json;
using test::RecordSite;
using test::ViewSession;

constexpr std::chrono::milliseconds PUMP_SLICE { 20 };

// A saved script played in an embedded view of its own, as the program plays it: the view's
// completions end the items while the engine plays.
class ViewPlayer {
public:
    explicit ViewPlayer(const std::string& path)
    {
        EXPECT_TRUE(doc.file().onOpenDocument(fromUtf8(path))) << path;
        doc.getEngine().getCurrentState().stop();
        view.resize(1000, 700);
        view.show();
        view.setDocument(&doc);
        doc.getBrowserList()->registerBrowser(&view);
        doc.setPrimaryBrowser(&view);
        view.attach();
        m_completions = view.browseCompleteSignal.connect([this](const std::shared_ptr<BrowseContext>& context) {
            if (doc.getEngine().isPlaying())
                doc.navigationCompleteSignal(context);
        });
    }
    ViewPlayer(const ViewPlayer&) = delete;
    ViewPlayer& operator=(const ViewPlayer&) = delete;
    ~ViewPlayer()
    {
        doc.getEngine().getCurrentState().stop();
        doc.setPrimaryBrowser(nullptr);
        doc.getBrowserList()->unregister(&view);
    }

    // Plays the whole script; true when it ended in time.
    bool play()
    {
        doc.getEngine().reset(&doc);
        doc.getEngine().setPlayMode(ScriptEngine::PLAY_CONTINUOUS);
        if (!doc.getEngine().getCurrentState().play())
            return false;
        const auto deadline = std::chrono::steady_clock::now() + 4 * test::PAGE_WAIT;
        while (doc.getEngine().isPlaying() && std::chrono::steady_clock::now() < deadline) {
            test::processQtEvents(PUMP_SLICE);
            doc.tickSignal();
            doc.getEngine().tick();
        }
        return !doc.getEngine().isPlaying();
    }

    COstrelDoc doc;
    CBrowserView view;

private:
    boost::signals2::scoped_connection m_completions;
};

OSTREL_TEST_LABEL(BrowserViewRecording, browser);

TEST(BrowserViewRecording, RequestModeGivesRequestsWithParametersRedirectsXhrsAndTheChosenFile)
{
    RecordSite site;
    test::TempDir folder;
    const std::string upload = "line one\r\nline two\r\n";
    test::writeFileBytes(folder.file("a.txt"), upload);
    std::uintmax_t scriptBytes = 0;
    const std::string path = folder.file("session.ox").string();
    {
        ViewSession s(false);
        ASSERT_NO_FATAL_FAILURE(test::browseForRequests(s, site.url("/login"), L"ann", [&] {
            // The page cannot name the file: the tester picks it in the dialog its input opens.
            s.filesToChoose = { folder.file("a.txt").wstring() };
            s.press(L"input[name=file]");
            ASSERT_TRUE(s.pumpUntil([&] { return s.fileDialogs > 0; })) << "no file dialog";
            const ChosenFiles chosen { { L"file", s.filesToChoose } };
            EXPECT_EQ(s.view.getChosenFiles(), chosen);
        }));

        const std::vector<Request*> requests = test::requestsOf(s.step());
        ASSERT_NO_FATAL_FAILURE(test::expectRecordedSiteSession(requests));
        // The file part carries the bytes of the file the tester chose, under the page's name; the
        // button that submitted the form is sent as the browser sends it.
        std::vector<std::string> contents;
        for (const auto& child : requests[5]->getSubItems())
            if (auto* part = dynamic_cast<FormPartItem*>(child.get()))
                contents.push_back(part->getContent());
        EXPECT_EQ(contents, (std::vector<std::string> { "notes", upload, "Send" }));
        const std::string recorded = folder.file("recorded.ox").string();
        ASSERT_TRUE(s.doc.file().onSaveDocument(fromUtf8(recorded)));
        scriptBytes = std::filesystem::file_size(recorded);
        // What a tester adds before the raw engine replays it; the file part has the file's bytes.
        ASSERT_NO_FATAL_FAILURE(test::addTokenSetterAndLoginCheck(s.doc, s.step(), requests));
        ASSERT_TRUE(s.doc.file().onSaveDocument(fromUtf8(path)));
    }
    EXPECT_EQ(site.stats(), "logins 1 rejected 0 searches 1 uploads 1 status 1");
    ::testing::Test::RecordProperty("scriptBytes", static_cast<int>(scriptBytes));
    std::string output;
    EXPECT_EQ(test::runOstrun({ "-i", "1", path }, output), 0) << output;
    // The raw engine runs no page scripts: the XMLHttpRequest stays a recorded sub-request.
    EXPECT_EQ(site.stats(), "logins 2 rejected 0 searches 2 uploads 2 status 1");
}

// The requests the site served since `from` (an earlier count), in order of path: frames and a
// page's XMLHttpRequest may come in either order.
std::vector<std::string> servedSince(const RecordSite& site, std::size_t from)
{
    std::vector<std::string> events = site.events();
    events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(std::min(from, events.size())));
    std::sort(events.begin(), events.end());
    return events;
}

TEST(BrowserViewRecording, NavigationModeKeepsOnlyTheFieldsTheTesterChangedAndReplaysInViewAndEngine)
{
    RecordSite site;
    test::TempDir folder;
    const std::string path = folder.file("navigations.ox").string();
    {
        ViewSession s(true);
        test::browseForNavigations(s, site.url("/login"));
        const std::vector<std::wstring> items = test::describeRecordedItems(s.step());
        // The page had left by the time the browse was reported, so the fields come from what the
        // frames told at the click.
        EXPECT_EQ(items, test::recordedNavigations());
        ASSERT_TRUE(s.doc.file().onSaveDocument(fromUtf8(path)));
    }
    EXPECT_EQ(site.stats(), "logins 1 rejected 0 searches 1 uploads 0 status 1");
    const std::vector<std::string> recorded = servedSince(site, 0);
    {
        // Played where it was recorded: the same pages, the same requests, the login accepted.
        ViewPlayer player(path);
        ASSERT_TRUE(player.play()) << "play did not end";
        EXPECT_EQ(player.view.getCurrentLocation(), site.url("/frames"));
        EXPECT_EQ(json::parse(player.view.evaluate({}, L"document.title")), "Frames");
        EXPECT_EQ(servedSince(site, recorded.size()), recorded);
        EXPECT_EQ(site.stats(), "logins 2 rejected 0 searches 2 uploads 0 status 2");
    }
    const std::size_t played = site.events().size();
    EXPECT_EQ(test::replayInOffscreenEngine(path), site.url("/frames"));
    EXPECT_EQ(servedSince(site, played), recorded);
    EXPECT_EQ(site.stats(), "logins 3 rejected 0 searches 3 uploads 0 status 3");
}

// A "javascript:" link loads nothing the network sees: it becomes a browse of its own only
// while the preference asks for it.
TEST(BrowserViewRecording, AJavascriptLinkIsABrowseOnlyWhenThePreferenceIsOn)
{
    RecordSite site;
    for (const int preference : { 0, 1 }) {
        SCOPED_TRACE(preference);
        test::FakePreferences preferences;
        preferences.ints[L"Record JavaScript Requests"] = preference;
        ViewSession s(false, &preferences);
        s.open(site.url("/upload"));
        std::vector<std::wstring> browses;
        const boost::signals2::scoped_connection newBrowses
            = s.doc.newBrowseSignal.connect([&](const std::shared_ptr<BrowseContext>& context) {
                  browses.push_back(context->getInitialNavigation().getUrl());
              });
        static_cast<void>(s.view.evaluate({},
            L"(() => { const a = document.createElement('a'); a.id = 'js'; a.textContent = 'Run it'; "
            L"a.href = \"javascript:void(document.title='ran')\"; document.body.prepend(a); return true; })()"));
        s.press(L"#js");
        ASSERT_TRUE(s.pumpUntil([&] { return json::parse(s.view.evaluate({}, L"document.title")) == "ran"; }));
        // A frame's reports arrive in order: those of the link's click are in once a later press is.
        s.press(L"input[name=title]");
        ASSERT_TRUE(s.pumpUntil([&] {
            const std::shared_ptr<BrowseEvent> event = s.view.getBrowseContext()->getEvent();
            return event && event->tag == L"INPUT";
        }));
        const std::vector<std::wstring> expected = preference
            ? std::vector<std::wstring> { L"javascript:void(document.title='ran')" }
            : std::vector<std::wstring> {};
        EXPECT_EQ(browses, expected);
    }
}

// With "Record JavaScript Requests" on, a "javascript:" link whose click the page handles itself
// (nothing loads, nothing completes) stands in the step as a placeholder until its tree node gives
// up waiting after 2 s; the Recording state confirms it 300 ms later and the placeholder becomes a
// request for the link.
TEST(BrowserViewRecording, AJavascriptLinkPlaceholderBecomesARequestAfterTwoSeconds)
{
    RecordSite site;
    test::FakePreferences preferences;
    preferences.ints[L"Record JavaScript Requests"] = 1;
    ViewSession s(false, &preferences);
    s.open(site.url("/upload"));
    static_cast<void>(s.view.evaluate({},
        L"(() => { const a = document.createElement('a'); a.id = 'js'; a.textContent = 'Run it'; "
        L"a.href = 'javascript:void(0)'; a.onclick = () => { document.title = 'ran'; return false; }; "
        L"document.body.prepend(a); return true; })()"));
    const std::size_t before = s.step().getSubItems().size();
    s.press(L"#js");
    RecordingRequest* placeholder = nullptr;
    ASSERT_TRUE(s.pumpUntil([&] {
        for (const auto& item : s.step().getSubItems())
            if ((placeholder = dynamic_cast<RecordingRequest*>(item.get())))
                return true;
        return false;
    })) << "no placeholder";
    EXPECT_EQ(placeholder->getUrl(), L"javascript:void(0)");
    // The tree shows the placeholder: its node is what completes it.
    DefaultHandlerHost host;
    HandlerFactory factory(s.doc, nullptr, host);
    std::unique_ptr<ItemHandler> node = factory.createHandler(*placeholder);
    ASSERT_NE(node, nullptr);
    const MsTimer shown;
    // The node goes with its placeholder, before anything else can reach it.
    ASSERT_TRUE(s.pumpUntil([&] {
        if (test::hasRecordingPlaceholder(s.step()))
            return false;
        node.reset();
        return true;
    })) << "the placeholder was not completed";
    const long elapsed = shown.elapsedMs();
    ::testing::Test::RecordProperty("completionMs", static_cast<int>(elapsed));
    EXPECT_GE(elapsed, LoadingRequestHandler::JAVASCRIPT_COMPLETION_MS);
    EXPECT_LT(elapsed, (LoadingRequestHandler::JAVASCRIPT_COMPLETION_MS + 1500) * test::TIME_SCALE);
    const std::vector<Request*> requests = test::requestsOf(s.step());
    ASSERT_EQ(s.step().getSubItems().size(), before + 1);
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back()->getUrl(Request::Substitute::No), L"javascript:void(0)");
    EXPECT_EQ(json::parse(s.view.evaluate({}, L"document.title")), "ran");
}

// What each recorded item is, and the window or frame it names.
std::vector<std::wstring> describeWithTargets(const ScriptItem& step)
{
    std::vector<std::wstring> items;
    for (const auto& child : step.getSubItems()) {
        if (auto* request = dynamic_cast<Request*>(child.get()))
            items.push_back(
                L"request " + request->getPath(Request::Substitute::No) + L" [" + request->getTargetFrame() + L"]");
        else if (auto* navigation = dynamic_cast<Navigation*>(child.get()))
            items.push_back(L"navigation " + navigation->getValue() + L" [" + navigation->getTargetFrame() + L"]");
        else
            items.push_back(L"other");
    }
    return items;
}

// Windows the pages open are recorded in order with the main view's pages: the request that
// opened a window names it (a window without a name as "_blank", so that play opens one again),
// and a navigation is the click that opened it. Played back in a view of its own, the script
// opens the windows again and loads the same pages into them.
TEST(BrowserViewRecording, PopupsAreRecordedInOrderAndPlayBackIntoWindows)
{
    struct Case {
        bool navigationMode;
        std::vector<std::wstring> items;
    };
    const Case cases[] = {
        { false,
            { L"request /opener []", L"request /popup [helper]", L"request /search []", L"request /popup [_blank]" } },
        { true,
            { L"request /opener []", L"navigation Open helper [helper]", L"navigation Search []",
                L"navigation Popup [_blank]" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.navigationMode ? "navigation mode" : "request mode");
        RecordSite site;
        test::TempDir folder;
        const std::string path = folder.file("popups.ox").string();
        {
            ViewSession s(c.navigationMode);
            s.open(site.url("/opener"));
            s.click(L"#open"); // window.open('/popup?via=script', 'helper')
            ASSERT_NO_FATAL_FAILURE(s.moveToNewestPopup());
            EXPECT_EQ(s.page->getWindowName(), L"helper");
            s.click(L"a[href=\"/search\"]");
            ASSERT_NE(s.pageText().find(L"status"), std::wstring::npos) << toUtf8(s.pageText());
            s.page = &s.view;
            s.click(L"a[href=\"/popup\"]"); // target=_blank
            ASSERT_NO_FATAL_FAILURE(s.moveToNewestPopup());
            EXPECT_NE(s.pageText().find(L"popup window"), std::wstring::npos) << toUtf8(s.pageText());
            EXPECT_EQ(describeWithTargets(s.step()), c.items);
            ASSERT_TRUE(s.doc.file().onSaveDocument(fromUtf8(path)));
        }
        const std::vector<std::string> recorded = site.events();
        ViewPlayer player(path);
        ASSERT_TRUE(player.play()) << "play did not end";
        std::vector<std::string> played = site.events();
        ASSERT_GE(played.size(), recorded.size());
        played.erase(played.begin(), played.begin() + static_cast<std::ptrdiff_t>(recorded.size()));
        // The XMLHttpRequest of the search page is the page's own: it runs again in either mode.
        EXPECT_EQ(played, recorded);
        const std::vector<CBrowserView*> windows = player.view.getPopups();
        ASSERT_FALSE(windows.empty());
        EXPECT_EQ(windows.front()->getWindowName(), L"helper");
        EXPECT_EQ(RequestUtils::getRequestPath(windows.front()->getCurrentLocation()), L"/search");
    }
}

} // namespace
} // namespace ostrel
