// What only the embedded view does: its DevTools session inside the program, the page's message boxes answered by
// our code (with the tick held while one is up), popup views, and an interface thread that keeps
// running while a call waits for the page.
#include "ui/browser/CBrowserView.h"
#include "ui/browser/ViewKeys.h"
#include "core/browser/BrowseEvent.h"
#include "core/browser/FrameFinder.h"
#include "core/browser/Response.h"
#include "core/engine/EngineStates.h"
#include "base/GenericException.h"
#include "base/Text.h"
#include "tests/support/EngineOnPage.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/ListeningSockets.h"
#include "tests/support/PlayHarness.h"
#include "tests/support/TestLabels.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TestTiming.h"
#include "tests/ui/browser/BrowserViewTestSupport.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <cstdlib>

#include <unistd.h>

using namespace ostrel;
using namespace ostrel::test;
using nlohmann::json;

namespace {

// A view bound to its own document, shown at the old hidden window's size, attached.
class BrowserViewTest : public ::testing::Test, protected OwnEngineDocument, protected ViewOnPage {
protected:
    BrowserViewTest()
        : ViewOnPage(document)
    {
    }

    std::string title(CBrowserView& of) { return json::parse(of.evaluate({}, L"document.title")).get<std::string>(); }
};

} // namespace

OSTREL_TEST_LABEL(BrowserViewTest, browser);

TEST_F(BrowserViewTest, ThePageIsReachedInsideTheProgramWithNoDevToolsListener)
{
    load(fixturePage("login.html"));
    // The session works: the page answers, a long answer whole (it comes back in pieces).
    EXPECT_EQ(json::parse(view.evaluate({}, L"location.href")).get<std::string>(), fixturePage("login.html"));
    EXPECT_EQ(json::parse(view.evaluate({}, L"'x'.repeat(3 * 1024 * 1024).length")).get<int>(), 3 * 1024 * 1024);
    const std::string big = json::parse(view.evaluate({}, L"'\u00e9'.repeat(12 * 1024 * 1024)")).get<std::string>();
    EXPECT_EQ(big.size(), 24u * 1024 * 1024);
    // Nothing another process could attach to: no endpoint named, no listening socket of ours.
    EXPECT_EQ(std::getenv("QTWEBENGINE_REMOTE_DEBUGGING"), nullptr);
    EXPECT_EQ(listeningTcpPorts(::getpid()), std::vector<std::uint16_t> {});
}

TEST_F(BrowserViewTest, EveryMessageBoxOfThePageIsAnsweredByOurCode)
{
    // Without a presenter: alerts accepted, confirms cancelled, unseen.
    load(fixturePage("alert.html"));
    EXPECT_EQ(title(view), "after dialogs: false");
    EXPECT_EQ(view.getMessageBoxes(), (std::vector<std::wstring> { L"Hello from the page", L"Proceed?" }));

    // With one, its answer is the page's, even when it takes its time.
    std::vector<PageDialog> shown;
    view.setDialogPresenter([&](const PageDialog& dialog) {
        shown.push_back(dialog);
        processQtEvents(std::chrono::milliseconds(400));
        return PageDialogAnswer { true, {} };
    });
    load(fixturePage("alert.html"));
    EXPECT_EQ(title(view), "after dialogs: true");
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].kind, PageDialogKind::Alert);
    EXPECT_EQ(shown[1].kind, PageDialogKind::Confirm);
    EXPECT_EQ(toUtf8(shown[1].text), "Proceed?");
    EXPECT_EQ(toUtf8(shown[1].origin), HttpFixtureServer::staticFiles().url(""));
}

// While the page's box is up the page answers nothing: the tick must not complete the browse (or
// ask the page anything), and a call must fail at once rather than wait for its deadline.
TEST_F(BrowserViewTest, AMessageBoxHoldsTheTickAndACallMadeMeanwhileFailsAtOnce)
{
    int completionsWhileShown = -1;
    bool callFailed = false;
    std::chrono::steady_clock::duration callTime {};
    view.setDialogPresenter([&](const PageDialog&) {
        EXPECT_TRUE(view.isShowingMessageBox());
        // Longer than the quiet time: a tick that ran now would complete the browse.
        processQtEvents(std::chrono::milliseconds(1500));
        const auto start = std::chrono::steady_clock::now();
        try {
            (void)view.evaluate({}, L"document.title");
        } catch (const GenericException&) {
            callFailed = true;
        }
        callTime = std::chrono::steady_clock::now() - start;
        completionsWhileShown = completions;
        return PageDialogAnswer { true, {} };
    });
    startLoading(fixturePage("confirm-after-load.html"));
    ASSERT_TRUE(pumpUntil([&] { return completionsWhileShown >= 0 && completions > 0; }));
    EXPECT_EQ(completionsWhileShown, 0);
    EXPECT_TRUE(callFailed);
    EXPECT_LT(callTime, std::chrono::seconds(1));
    EXPECT_FALSE(view.isShowingMessageBox());
    EXPECT_EQ(title(view), "answered: true");
}

TEST_F(BrowserViewTest, ACallWaitingForThePageKeepsTheInterfaceRunningAndTheTickOut)
{
    load(fixturePage("login.html"));
    int timerRuns = 0;
    int ticksDuringCall = 0;
    QTimer other;
    QObject::connect(&other, &QTimer::timeout, [&] {
        ++timerRuns;
        if (view.isInCall())
            ++ticksDuringCall;
    });
    other.start(50);
    const auto start = std::chrono::steady_clock::now();
    const json answer = json::parse(view.evaluate({}, L"new Promise(done => setTimeout(() => done('late'), 1000))"));
    EXPECT_EQ(answer, "late");
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
    EXPECT_GE(timerRuns, 8) << "the interface thread was blocked during the call";
    EXPECT_EQ(ticksDuringCall, timerRuns) << "the call was not marked as one";

    // Navigation returns before the server answers.
    const auto navigated = std::chrono::steady_clock::now();
    startLoading(httpbinUrl("/delay/2"));
    EXPECT_LT(std::chrono::steady_clock::now() - navigated, std::chrono::milliseconds(1500));
    ASSERT_TRUE(pumpUntil([&] { return completions > 0; }));
    EXPECT_GE(std::chrono::steady_clock::now() - navigated, std::chrono::seconds(2));
}

// A request sent again as an XMLHttpRequest goes out with the page's cookies on a thread of its
// own: the call returns before the server answers, and the reply (or the failure) is collected
// once it is there.
TEST_F(BrowserViewTest, AnXhrReturnsAtOnceAndItsReplyIsCollectedWhenItArrives)
{
    load(httpbinUrl("/cookies/set?session=abc"));
    struct Case {
        const char* label;
        std::string url;
        std::string body;
        const char* expected; // in the reply's content
        bool error;
    };
    const Case cases[] = {
        { "slow answer", httpbinUrl("/delay/1"), "", "/delay/1", false },
        { "post", httpbinUrl("/post"), "a=1&b=two", "\"b\":\"two\"", false },
        { "no server", "http://127.0.0.1:9/", "", "", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto started = std::chrono::steady_clock::now();
        view.xhr(fromUtf8(c.url), std::vector<std::uint8_t>(c.body.begin(), c.body.end()));
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(800));
        std::unique_ptr<Response> reply;
        ASSERT_TRUE(pumpUntil([&] { return (reply = view.getXHRResult()) != nullptr; }));
        EXPECT_EQ(reply->getErrorFlag(), c.error);
        EXPECT_NE(reply->getContent().find(c.expected), std::string::npos) << reply->getContent();
        if (c.error) {
            EXPECT_FALSE(reply->getErrorDescription().empty());
        }
        EXPECT_EQ(view.getXHRResult(), nullptr) << "handed out once";
    }
    // The page's cookie went with the request.
    view.xhr(fromUtf8(httpbinUrl("/cookies")), {});
    std::unique_ptr<Response> reply;
    ASSERT_TRUE(pumpUntil([&] { return (reply = view.getXHRResult()) != nullptr; }));
    EXPECT_NE(reply->getContent().find("\"session\":\"abc\""), std::string::npos) << reply->getContent();
}

TEST_F(BrowserViewTest, PopupIsARegisteredViewKnownByItsWindowNameUntilItCloses)
{
    std::vector<CBrowserView*> opened;
    QObject::connect(&view, &CBrowserView::popupOpened, [&](CBrowserView* popup) { opened.push_back(popup); });
    load(fixturePage("popup.html"));
    const auto button = view.evaluateElement({}, L"document.getElementById('open')");
    ASSERT_TRUE(button.has_value());
    view.clickElement(*button);
    ASSERT_TRUE(pumpUntil([&] { return view.getPopups().size() == 1 && view.getPopups()[0]->isAttached(); }));
    CBrowserView& popup = *view.getPopups()[0];
    EXPECT_EQ(opened, (std::vector<CBrowserView*> { &popup }));
    ASSERT_TRUE(pumpUntil([&] { return toUtf8(popup.getCurrentLocation()) == fixturePage("popup-child.html"); }));
    EXPECT_EQ(document.browsers.size(), 2u);
    EXPECT_TRUE(popup.isPopup());
    EXPECT_FALSE(view.isPopup());
    ASSERT_TRUE(pumpUntil([&] { return popup.checkCompleteState(); }));
    EXPECT_EQ(title(popup), "Popup child");
    EXPECT_TRUE(popup.matchWindowName(L"child"));
    EXPECT_EQ(document.browsers.findByWindowName(L"child"), &popup);
    EXPECT_EQ(document.browsers.findByWindowName(L""), &view);
    // The program's own view does not close; the popup closes itself and leaves the list.
    view.close();
    popup.executeScript(L"window.close()");
    ASSERT_TRUE(pumpUntil([&] { return view.getPopups().empty(); }));
    EXPECT_EQ(document.browsers.size(), 1u);
    EXPECT_EQ(title(view), "Opener");
}

// The page's XMLHttpRequest after load holds the browse until it ends, loaded or aborted; the
// page's own use of the request keeps working, and fetch is not reported.
TEST_F(BrowserViewTest, AnXhrAfterLoadHoldsTheBrowseUntilItEndsOrIsAborted)
{
    const struct {
        std::string name;
        std::string target;
        std::string abort;
        std::string title;
        std::chrono::milliseconds atLeast;
        std::chrono::milliseconds below;
    } cases[] = {
        { "loaded", "/delay/2", "", "loaded 200 json", std::chrono::milliseconds(2000), std::chrono::seconds(15) },
        { "aborted", "/delay/8", "300", "aborted", std::chrono::milliseconds(0), std::chrono::milliseconds(6000) },
    };
    // The page opens its request 100 ms after load; the report of it must reach the view within
    // the quiet time, which the sanitizers' slowdown can otherwise outlast.
    view.setQuiescenceSource([] { return 500L * TIME_SCALE; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = httpbinUrl(c.target);
        const auto start = std::chrono::steady_clock::now();
        load(fixturePage("xhr-after-load.html?url=" + target + "&abort=" + c.abort));
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_GE(took, c.atLeast);
        EXPECT_LT(took, c.below);
        EXPECT_EQ(title(view), c.title);
        const auto& requests = view.getBrowseContext()->getXMLHttpRequests();
        ASSERT_EQ(requests.size(), 1u) << "fetch is no XMLHttpRequest";
        EXPECT_EQ(toUtf8(requests[0].getUrl()), target);
        EXPECT_TRUE(requests[0].getNavigationComplete());
    }
}

TEST(ViewKeys, TheProgramsKeysAreTakenInOrderAndOthersLeftToThePage)
{
    using K = ViewKeyCommand;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier, alt = Qt::AltModifier;
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        std::optional<ViewKeyCommand> command;
    } cases[] = {
        { Qt::Key_Return, ctrl | shift, K::ReplayStep },
        { Qt::Key_Enter, ctrl | shift | alt, K::ReplayStep }, // the first rule wins
        { Qt::Key_Return, ctrl | alt, K::StartPlaying },
        { Qt::Key_Return, ctrl, K::ReplayItem },
        { Qt::Key_Return, {}, std::nullopt },
        { Qt::Key_Left, ctrl | shift, K::Rewind },
        { Qt::Key_Left, ctrl, std::nullopt },
        { Qt::Key_F, ctrl | alt, K::CaptureForm },
        { Qt::Key_F, ctrl, std::nullopt },
        { Qt::Key_M, ctrl | alt, K::CaptureMouseClick },
        { Qt::Key_F6, {}, K::PlayNextItem },
        { Qt::Key_F6, shift, K::PlayNextItem },
        { Qt::Key_F6, ctrl, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.key) + " with modifiers " + std::to_string(c.modifiers.toInt()));
        EXPECT_EQ(viewKeyCommand(c.key, c.modifiers), c.command);
    }
}

TEST_F(BrowserViewTest, AProgramKeyPressedInThePageGoesToTheProgramNotThePage)
{
    load(fixturePage("login.html"));
    view.executeScript(L"window.keys = []; addEventListener('keydown', e => keys.push(e.key), true)");
    std::vector<ViewKeyCommand> commands;
    QObject::connect(
        &view, &CBrowserView::keyCommandPressed, [&](ViewKeyCommand command) { commands.push_back(command); });
    QWidget* proxy = view.webView()->focusProxy();
    ASSERT_NE(proxy, nullptr);
    const auto press = [&](int key, Qt::KeyboardModifiers modifiers) {
        QKeyEvent down(QEvent::KeyPress, key, modifiers);
        QKeyEvent up(QEvent::KeyRelease, key, modifiers);
        QCoreApplication::sendEvent(proxy, &down);
        QCoreApplication::sendEvent(proxy, &up);
    };
    press(Qt::Key_F6, Qt::NoModifier);
    press(Qt::Key_A, Qt::NoModifier);
    ASSERT_TRUE(pumpUntil([&] { return json::parse(view.evaluate({}, L"keys.length")) == 1; }))
        << view.evaluate({}, L"keys");
    EXPECT_EQ(json::parse(view.evaluate({}, L"keys")), json({ "a" }));
    EXPECT_EQ(commands, (std::vector<ViewKeyCommand> { ViewKeyCommand::PlayNextItem }));
}

namespace {

// Recording as the engine reports it; the view asks nothing else of the state.
class TestRecordingState : public BaseState, public RecordingState {
public:
    using BaseState::BaseState;
    bool play() override { return false; }
    void record() override { }
    void stop() override { }
};

} // namespace

// While recording, a click in any frame (one of another origin too) arrives as the element's
// snapshot and becomes the browse's event; hovering is kept for a click on something that cannot
// be identified. Without recording nothing is taken.
// A call made while the view's first attachment still waits in its nested loop (the program's
// start-up may begin to play then) fails with an error instead of reaching a page it has not got.
TEST(BrowserViewAttach, ACallDuringTheAttachmentFailsAndTheNextOneWorks)
{
    CBrowserView view;
    bool attachingWhenCalled = false;
    std::string failure;
    // Queued after the view's own attachment, so it runs inside that attachment's wait.
    QTimer::singleShot(0, &view, [&] {
        attachingWhenCalled = !view.isAttached();
        try {
            view.navigate({ fromUtf8(fixturePage("login.html")), {}, {}, {} });
        } catch (const GenericException& error) {
            failure = error.what();
        }
    });
    ASSERT_TRUE(processQtEventsUntil([&] { return view.isAttached(); }, PAGE_WAIT));
    EXPECT_TRUE(attachingWhenCalled);
    EXPECT_NE(failure.find("still attaching"), std::string::npos) << failure;
    EXPECT_NE(json::parse(view.evaluate({}, L"1 + 1")), nullptr);
}

OSTREL_TEST_LABEL(BrowserViewRecording, browser);

TEST(BrowserViewRecording, MouseEventsOfEveryFrameArriveAsSnapshotsWhileRecording)
{
    PlayHarness harness(PlayHarness::Browses::Real);
    ViewOnPage shown(harness.document);
    CBrowserView& view = shown.view;
    std::vector<std::shared_ptr<BrowseEvent>> clicked;
    const boost::signals2::scoped_connection passive = view.passiveNavigationSignal.connect(
        [&](const std::shared_ptr<BrowseContext>& context) { clicked.push_back(context->getEvent()); });
    const auto clickIn = [&](const std::wstring& frameName, const std::wstring& expression) {
        const FrameTree frames = view.getFrames();
        const auto frame = FrameFinder(frameName).search(frames, frames[0].id);
        ASSERT_TRUE(frame.has_value());
        const auto element = view.evaluateElement(*frame, expression);
        ASSERT_TRUE(element.has_value());
        view.clickElement(*element);
    };
    const std::string page = fixturePage("frameset.html?slow=" + httpbinUrl("/html"));

    ASSERT_TRUE(shown.load(page));
    clickIn(L"fast", L"document.getElementById('text')");
    processQtEvents(std::chrono::milliseconds(300));
    EXPECT_TRUE(clicked.empty()) << "taken while not recording";

    harness.engine.changeState(std::make_shared<TestRecordingState>(harness.engine));
    ASSERT_TRUE(shown.load(page));
    clickIn(L"fast", L"document.getElementById('text')");
    clickIn(L"slow", L"document.querySelector('h1')"); // another origin
    (void)shown.pumpUntil([&] { return clicked.size() >= 2; });
    ASSERT_EQ(clicked.size(), 2u);
    EXPECT_EQ(toUtf8(clicked[0]->id), "text");
    EXPECT_EQ(toUtf8(clicked[0]->tag), "P");
    EXPECT_EQ(toUtf8(clicked[0]->eventType), "mousedown");
    EXPECT_EQ(toUtf8(clicked[1]->tag), "H1");
    EXPECT_NE(toUtf8(clicked[1]->innerText).find("Moby-Dick"), std::string::npos);
    // The pointer passed over the element on its way: the hover is known too.
    ASSERT_NE(view.getBrowseContext()->getMouseOverEvent(), nullptr);
    EXPECT_EQ(toUtf8(view.getBrowseContext()->getMouseOverEvent()->tag), "H1");
}

// A server whose certificate fails every check is refused: its page never shows, the browse
// carries the error, and the host hears why.
TEST_F(BrowserViewTest, ACertificateErrorIsRefusedAndReported)
{
    const HttpFixtureServer server(fixturesDir() / "servers" / "https_self_signed.py", {});
    std::vector<QString> refused;
    QObject::connect(&view, &CBrowserView::certificateErrorRefused,
        [&](const QUrl& url, const QString&) { refused.push_back(url.toString()); });
    const std::string url = "https://127.0.0.1:" + std::to_string(server.port()) + "/";
    load(url);
    EXPECT_TRUE(view.getBrowseContext()->getErrorFlag());
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].toStdString(), url);
    EXPECT_EQ(json::parse(view.evaluate({}, L"document.body ? document.body.innerText : ''"))
                  .get<std::string>()
                  .find("secret"),
        std::string::npos);
}

// Stop must not wait out a page that is slow to answer: the waiting call gives up at once, and
// the next call waits for its answer again.
TEST_F(BrowserViewTest, AnAbandonedCallEndsAtOnceAndTheNextCallWaitsAgain)
{
    load(fixturePage("login.html"));
    view.abandonCall(); // no call waits: nothing to end
    QTimer::singleShot(300, &view, [this] { view.abandonCall(); });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(static_cast<void>(view.evaluate({}, L"new Promise(done => setTimeout(() => done('late'), 10000))")),
        GenericException);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2) * TIME_SCALE);
    EXPECT_FALSE(view.isInCall());
    const json answer = json::parse(view.evaluate({}, L"new Promise(done => setTimeout(() => done('kept'), 500))"));
    EXPECT_EQ(answer, "kept");
}
