// The host site against real Qt WebEngine pages: script errors of a page as the view's DevTools
// session reports them, certificate errors of an https fixture with a bad certificate, the page's
// context menu and host information, and downloads while a script plays.
#include "ui/browser/CDocHostSite.h"
#include "ui/browser/DocHostView.h"
#include "app/shell/DocumentFile.h"
#include "app/shell/OstrelDoc.h"
#include "app/shell/PreferenceTable.h"
#include "base/Text.h"
#include "core/browser/BrowseContext.h"
#include "core/browser/DownloadHandlerItem.h"
#include "core/engine/EngineStates.h"
#include "core/engine/ResponseError.h"
#include "core/engine/ScriptEngine.h"
#include "core/engine/Step.h"
#include "core/model/MiscUtils.h"
#include "tests/support/FakeBrowser.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/TestLabels.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/browser/WebEngineTestSupport.h"

#include <QPointer>
#include <QTest>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <filesystem>

using namespace ostrel;
using namespace ostrel::test;
namespace fs = std::filesystem;

namespace {

// The view's side of the site, recording what reached it.
class RecordingHostView : public DocHostView {
public:
    // Not owned. The fixture sets this and the context before a test builds its site.
    COstrelDoc* document = nullptr;
    std::shared_ptr<BrowseContext> context;
    // The answer given to every certificate question; tests set it ahead of the load.
    bool acceptCertificates = false;

    std::vector<QString> statusTexts;
    std::vector<QString> errorBoxes;
    std::vector<QUrl> menuLinks;
    std::vector<QUrl> certificateQuestions;
    int hostInfoCalls = 0;

    COstrelDoc* getHostDocument() override { return document; }
    std::shared_ptr<BrowseContext> getCurrentBrowseContext() override { return context; }
    void onShowContextMenu(const QWebEngineContextMenuRequest& request) override
    {
        menuLinks.push_back(request.linkUrl());
    }
    void onGetHostInfo(QWebEngineSettings& settings) override
    {
        // Scroll bars are on by default in Qt WebEngine, so turning them off leaves a mark by
        // which a test can tell which settings object was passed in.
        ++hostInfoCalls;
        settings.setAttribute(QWebEngineSettings::ShowScrollBars, false);
    }
    void showStatusText(const QString& text) override { statusTexts.push_back(text); }
    void showScriptErrorBox(const QString& text) override { errorBoxes.push_back(text); }
    bool askCertificateError(const QUrl& url, const QString&) override
    {
        certificateQuestions.push_back(url);
        return acceptCertificates;
    }
};

// Engine states that hold still: play or idle as the test says, nothing moves by itself.
class HeldIdle : public BaseState {
public:
    using BaseState::BaseState;
    bool play() override { return false; }
    void record() override { }
    void stop() override { }
};

// Adds the PlayingState interface to what HeldIdle does. No item is ever executing here; the step
// under test is named through the engine's play position, which setPlaying sets.
class HeldPlaying : public BaseState, public PlayingState {
public:
    using BaseState::BaseState;
    bool play() override { return false; }
    void record() override { }
    void stop() override { }
    Playable* getExecutingItem() override { return nullptr; }
};

class DocHostSitePage : public ::testing::Test {
protected:
    void SetUp() override
    {
        view.resize(800, 600);
        host.document = &document;
        host.context = context;
        // Puts the script in the temporary folder, so a download whose handler has no location
        // lands there, where the download test looks for it.
        document.file().setPathName(fromUtf8(dir.file("script.ox").string()));
        // The step starts out ignoring nothing; a test that wants errors ignored turns it on
        // itself.
        step.setIgnoreErrors(false);
    }
    void TearDown() override
    {
        // Runs after a failed ASSERT too, so a test that stopped in the middle of a case still
        // leaves the engine audible and idle before the members are destroyed.
        document.getEngine().setSilent(false);
        setPlaying(false);
    }

    void setPlaying(bool playing)
    {
        ScriptEngine& engine = document.getEngine();
        if (playing) {
            engine.changeState(std::make_shared<HeldPlaying>(engine));
            // Makes the fixture's step the playing item. Going idle changes the state only and
            // leaves the position alone.
            engine.setPlayPosition(step);
        } else {
            engine.changeState(std::make_shared<HeldIdle>(engine));
        }
    }

    // Order matters: the document and the context take a pointer to the preferences, so these are
    // declared first and destroyed last. A site is local to its test and goes before the view and
    // host it refers to.
    TempDir dir;
    FakePreferences preferences;
    COstrelDoc document { &preferences };
    // The document's tree owns the step, so the reference is good as long as the document lives.
    // The cast is sound because the item added is the Step made on this line.
    Step& step = static_cast<Step&>(*document.getRoot().addItem(std::make_unique<Step>(&document, L"Download")));
    std::shared_ptr<BrowseContext> context = std::make_shared<BrowseContext>(nullptr, &preferences);
    RecordingHostView host;
    QWebEngineView view;
};

} // namespace

OSTREL_TEST_LABEL(DocHostSitePage, browser);

TEST_F(DocHostSitePage, ScriptErrorBecomesAWarningOfTheBrowseUnlessTheItemIgnoresIt)
{
    CDocHostSite site(view, &host);
    // The process id makes the addresses differ from one test process to another; each recorded
    // error must carry the whole address, query included.
    const std::string marker = "site=" + std::to_string(::getpid());
    const std::string url = fixturePage("script-error.html?" + marker);
    // The session attaches on a quiet page: the errors each case sees are its own.
    ASSERT_EQ(loadPage(view, fixturePage("welcome.html?" + marker)), std::optional<bool>(true));
    ViewDevTools devTools(view);
    // Holds what onScriptError returned for each error: true when the error was added to the
    // browse's context, false when the playing step ignored it.
    std::vector<bool> added;
    ExecutionContexts contexts(
        devTools.channel, [&](const ScriptError& error) { added.push_back(site.onScriptError(error)); });

    // The message with its position appended. The status bar shows it behind a prefix, while the
    // recorded error has it bare.
    const std::wstring text = L"ReferenceError: noSuchFunction is not defined : line 6 char 1";
    struct Case {
        const char* name;
        bool playing;
        const wchar_t* filter; // null: the step ignores no error
        int suppress;
        bool silent;
        bool added;
        bool box;
    };
    // Two separate outcomes are checked. The preference and a silent run remove only the box, and
    // the error is still recorded; an ignoring step keeps the error out of the browse, yet the box
    // still appears. The filter may match the category (Scripting Error) or part of the message
    // (noSuchFunction); Timeout matches neither, so that error is recorded as usual.
    const Case cases[] = {
        { "idle", false, nullptr, 0, false, true, true },
        { "box suppressed", false, nullptr, 1, false, true, false },
        { "silent run", false, nullptr, 0, true, true, false },
        { "playing item ignores script errors", true, L"Scripting Error", 0, false, false, true },
        { "playing item ignores this message", true, L"noSuchFunction", 0, false, false, true },
        { "playing item ignores other errors", true, L"Timeout", 0, false, true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setPlaying(c.playing);
        step.setIgnoreErrors(c.filter != nullptr);
        step.setErrorFilter(c.filter ? c.filter : L"");
        // Written in each case, zero included, because the preferences are shared by the whole
        // loop and a value of 1 would carry over.
        preferences.ints[std::wstring(prefs::SUPPRESS_JSCRIPT_ERRORS)] = c.suppress;
        document.getEngine().setSilent(c.silent);
        // The context and the host live through all the cases, so the checks compare differences.
        // The recorded errors run 1, 2, 3, 3, 3, 4 over the table, and the boxes 1, 1, 1, 2, 3, 4.
        const std::size_t errorsBefore = context->getErrors().size();
        const std::size_t boxesBefore = host.errorBoxes.size();
        // Emptied before the load, so the wait below can only be ended by an error of this case.
        added.clear();
        ASSERT_EQ(loadPage(view, url), std::optional<bool>(true));
        // A finished load does not mean the error has arrived: it comes over the DevTools channel,
        // which this wait keeps running.
        ASSERT_TRUE(pumpUntil(devTools.channel, [&] { return !added.empty(); })) << "no script error reported";
        EXPECT_EQ(added.front(), c.added);
        EXPECT_EQ(host.statusTexts.back(), QString::fromStdWString(L"JavaScript Error: " + text));
        EXPECT_EQ(host.errorBoxes.size() - boxesBefore, c.box ? 1U : 0U);
        // An ASSERT, since the block below reads the last error and would otherwise look at an
        // older one or at an empty list.
        ASSERT_EQ(context->getErrors().size() - errorsBefore, c.added ? 1U : 0U);
        if (c.added) {
            const auto* error = dynamic_cast<const ResponseError*>(context->getErrors().back().get());
            ASSERT_NE(error, nullptr);
            EXPECT_EQ(error->getCategory(), L"Scripting Error");
            EXPECT_EQ(error->getLevel(), ResponseError::RESPONSE_WARNING);
            EXPECT_EQ(error->getDescription(), text);
            EXPECT_EQ(error->getUrl(), fromUtf8(url));
        }
        document.getEngine().setSilent(false);
    }
}

TEST_F(DocHostSitePage, CertificateErrorIsRefusedUnlessTheUserAcceptsIt)
{
    CDocHostSite site(view, &host);
    HttpFixtureServer https(fixturesDir() / "servers" / "https_self_signed.py", {});
    const std::string url = "https://127.0.0.1:" + std::to_string(https.port()) + "/";
    struct Case {
        const char* name;
        bool silent;
        bool userAccepts;
        bool loaded;
        // How often the host must be asked. The silent run expects 0 although its userAccepts is
        // true: a site that asked anyway would be told yes and load the page, failing both checks.
        std::size_t questions;
    };
    // Chromium remembers an accepted certificate for the rest of the session: acceptance last.
    const Case cases[] = {
        { "user refuses", false, false, false, 1 },
        { "silent run: nobody asked", true, true, false, 0 },
        { "user accepts", false, true, true, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so the size below is this case's count alone.
        host.certificateQuestions.clear();
        host.acceptCertificates = c.userAccepts;
        document.getEngine().setSilent(c.silent);
        EXPECT_EQ(loadPage(view, url), std::optional<bool>(c.loaded));
        EXPECT_EQ(host.certificateQuestions.size(), c.questions);
        document.getEngine().setSilent(false);
    }
    // toPlainText answers later through the callback, so the text is waited for. The page is the
    // one the last case accepted, and its body shows that the content really came through.
    QString body;
    view.page()->toPlainText([&](const QString& text) { body = text; });
    ASSERT_TRUE(waitFor([&] { return !body.isEmpty(); }));
    EXPECT_EQ(body.trimmed(), "secret");
}

TEST_F(DocHostSitePage, ViewWithoutHostSideStillRefusesCertificateErrors)
{
    CDocHostSite site(view, nullptr); // the summary view's site
    HttpFixtureServer https(fixturesDir() / "servers" / "https_self_signed.py", {});
    // With no host there is nobody to ask, and the load must fail rather than go ahead. The menu
    // policy checked next stays at Qt's default, as no host is there to take the menu.
    EXPECT_EQ(loadPage(view, "https://127.0.0.1:" + std::to_string(https.port()) + "/"), std::optional<bool>(false));
    EXPECT_EQ(view.contextMenuPolicy(), Qt::DefaultContextMenu);
}

TEST_F(DocHostSitePage, ContextMenuAndHostInformationReachTheView)
{
    CDocHostSite site(view, &host);
    // Constructing the site already prepared the view's current page, hence one call before any
    // page is loaded.
    EXPECT_EQ(host.hostInfoCalls, 1);
    // The page's settings are its own: the profile's stay as they were.
    EXPECT_FALSE(view.page()->settings()->testAttribute(QWebEngineSettings::ShowScrollBars));
    EXPECT_TRUE(view.page()->profile()->settings()->testAttribute(QWebEngineSettings::ShowScrollBars));
    // A second page on the same profile: attachPage must give it the same preparation, raising the
    // count to 2 and switching off its own scroll bars.
    QWebEnginePage other(view.page()->profile());
    site.attachPage(other);
    EXPECT_EQ(host.hostInfoCalls, 2);
    EXPECT_FALSE(other.settings()->testAttribute(QWebEngineSettings::ShowScrollBars));

    view.show();
    ASSERT_EQ(loadPage(view, fixturePage("welcome.html")), std::optional<bool>(true));
    // The link covers 600 by 400 pixels from the top left corner, so the click at (200, 150) falls
    // well inside it. Its target is only reported, never opened.
    ASSERT_TRUE(runScript(view,
        "document.body.innerHTML = '<a id=\"big\" href=\"http://127.0.0.1:9/target\" "
        "style=\"position:absolute;left:0;top:0;width:600px;height:400px;display:block\">link</a>'"));
    // Mouse events for the page go to the view's focus proxy, the child widget that shows it, and
    // not to the view. The proxy may not exist at first, so it is waited for.
    ASSERT_TRUE(waitFor([&] { return view.focusProxy() != nullptr; }));
    // A click that comes before the page's first frame is shown finds nothing to hit: the
    // click is repeated until a menu is asked for, within the page's time.
    const auto deadline = std::chrono::steady_clock::now() + PAGE_WAIT;
    while (host.menuLinks.empty() && std::chrono::steady_clock::now() < deadline) {
        QTest::mouseClick(view.focusProxy(), Qt::RightButton, {}, QPoint(200, 150));
        // Gives each click up to a second to bring a menu before the next one. The result is not
        // used, as the loop tests the same thing.
        waitFor([&] { return !host.menuLinks.empty(); }, std::chrono::seconds(1));
    }
    ASSERT_FALSE(host.menuLinks.empty()) << "no context menu reached the view";
    EXPECT_EQ(host.menuLinks.front(), QUrl("http://127.0.0.1:9/target"));
}

TEST_F(DocHostSitePage, LendsADownloadManagerOnlyWhileAHandlerPlays)
{
    CDocHostSite site(view, &host);
    // Placed under the step that setPlaying makes the playing item, which is how the site can find
    // a handler while playing.
    auto& handler = static_cast<DownloadHandlerItem&>(*step.addItem(std::make_unique<DownloadHandlerItem>(&document)));
    std::vector<CDocHostSite::DownloadAnswer> answers;
    // Turns null when Qt deletes the request, so the wait for a cancelled download can read it
    // without touching a dead object.
    QPointer<QWebEngineDownloadRequest> last;
    const QMetaObject::Connection requests = QObject::connect(
        view.page()->profile(), &QWebEngineProfile::downloadRequested, [&](QWebEngineDownloadRequest* request) {
            // The signal belongs to the profile, which several pages can share; requests of other
            // pages are left alone.
            if (request->page() != view.page())
                return;
            last = request;
            answers.push_back(site.lendDownloadManager(*request));
            // Cancelling here also brings an unhandled request to the cancelled state that the
            // check in the loop waits for.
            if (answers.back() == CDocHostSite::DownloadAnswer::NotHandled)
                request->cancel(); // the view's own handling, not under test here
        });
    int completions = 0;
    const boost::signals2::scoped_connection completed
        = document.navigationCompleteSignal.connect([&](const std::shared_ptr<PlayedBrowse>&) { ++completions; });
    ASSERT_EQ(loadPage(view, downloadSite().url("/page.html")), std::optional<bool>(true));

    struct Case {
        const char* name;
        bool playing;
        std::int32_t responseType;
        CDocHostSite::DownloadAnswer answer;
        bool saved;
    };
    using A = CDocHostSite::DownloadAnswer;
    // The first case is set to download as well, so it shows that the idle engine decides and not
    // the response type. The saving case has to be last: its file stays in the folder, and the
    // cases before it check that no such file exists.
    const Case cases[] = {
        { "not playing", false, DownloadHandlerItem::RESPONSE_TYPE_DOWNLOAD, A::NotHandled, false },
        { "handler cancels", true, DownloadHandlerItem::RESPONSE_TYPE_CANCEL, A::Cancelled, false },
        // No location: the script's own folder.
        { "handler downloads", true, DownloadHandlerItem::RESPONSE_TYPE_DOWNLOAD, A::Lent, true },
    };
    const fs::path saved = dir.file("report.csv");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setPlaying(c.playing);
        handler.setResponseType(c.responseType);
        const std::size_t before = answers.size();
        // Taken per case, so only a completion that follows this click counts.
        const int completionsBefore = completions;
        ASSERT_TRUE(runScript(view, "document.getElementById('plain').click()"));
        // The click only starts the request; the profile's signal arrives later, while events run.
        ASSERT_TRUE(waitFor([&] { return answers.size() > before; }));
        EXPECT_EQ(answers.back(), c.answer);
        if (c.saved) {
            // The handler hears the end and completes the playing step's browse.
            ASSERT_TRUE(waitFor([&] { return completions > completionsBefore; }));
            // Read only after the completion, when the file is whole.
            EXPECT_EQ(readFileBytes(saved), "name,value\nfirst,1\n");
            EXPECT_FLOAT_EQ(handler.getProgress(), 1.0F);
            EXPECT_EQ(context->getDownloads().count(handler.getId()), 1U);
        } else {
            // A request that is already gone counts as ended, like a cancelled one. Only then do
            // the missing file and the unchanged completion count mean anything.
            ASSERT_TRUE(
                waitFor([&] { return !last || last->state() == QWebEngineDownloadRequest::DownloadCancelled; }));
            EXPECT_FALSE(fs::exists(saved));
            EXPECT_EQ(completions, completionsBefore);
        }
    }
    // The lambda refers to locals of this test, while the view and its profile outlive the test
    // body.
    QObject::disconnect(requests);
}
