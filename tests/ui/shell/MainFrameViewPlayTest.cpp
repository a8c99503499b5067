// Scripts played by the main window in its browser view (requests and page items alike; an
// XMLHttpRequest item goes out raw, off the interface thread), against the loopback login site
// (tests/fixtures/servers/record_site.py), which keeps the requests it served in order with their
// user agents (only the view's names a browser).
#include "ui/browser/CBrowserView.h"
#include "app/shell/DocumentFile.h"
#include "ui/items/AssertionFailurePropertiesDlg.h"
#include "ui/shell/CommandTable.h"
#include "ui/shell/MainFrame.h"

#include "app/items/checks/Assertion.h"
#include "app/items/checks/AssertionFailure.h"
#include "app/items/checks/ContentCheckItem.h"
#include "app/items/http/FormPartItem.h"
#include "app/items/http/Parameter.h"
#include "app/items/http/Request.h"
#include "app/shell/PreferenceTable.h"
#include "base/Text.h"
#include "core/browser/BrowseContext.h"
#include "core/browser/ElementReference.h"
#include "core/browser/FormPopulator.h"
#include "core/browser/FormValue.h"
#include "core/browser/Navigation.h"
#include "core/browser/Response.h"
#include "core/engine/ResponsesItem.h"
#include "core/engine/Custom.h"
#include "core/engine/Playable.h"
#include "core/engine/SuiteItem.h"
#include "core/engine/TestItem.h"
#include "core/model/ScriptIterator.h"
#include "core/model/Summary.h"
#include "app/tree/CoreItemHandlers.h"
#include "app/tree/ItemMenus.h"
#include "app/tree/StepHandler.h"
#include "app/tree/TestItemHandler.h"
#include "ui/tree/ScriptTreeView.h"
#include "platform/http/HttpClient.h"

#include "tests/support/HttpFixtureServer.h"
#include "tests/support/ScopedDataHome.h"
#include "tests/support/TestLabels.h"
#include "tests/support/TestTiming.h"
#include "tests/ui/support/WindowTestSupport.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <iostream>
#include <sstream>

using namespace ostrel;
using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

// A request names the main view as the first browser of the document's list.
constexpr std::wstring_view VIEW_WINDOW = L":0";
constexpr std::int32_t PAGE_QUIET_MS = 200;

class LoginSite {
public:
    LoginSite()
        : m_server(fixturesDir() / "servers" / "record_site.py", {})
    {
    }
    [[nodiscard]] std::wstring host() const { return L"127.0.0.1:" + std::to_wstring(m_server.port()); }
    [[nodiscard]] std::string url(std::string_view path) const { return m_server.url(path); }
    [[nodiscard]] std::string get(std::string_view path) const
    {
        http::HttpClient client;
        http::HttpRequest request;
        request.url = m_server.url(path);
        return client.send(request).body;
    }
    // The requests served so far, "<method> <path> raw|view" each, in order.
    [[nodiscard]] std::vector<std::string> events() const
    {
        std::vector<std::string> result;
        std::istringstream lines(get("/events"));
        for (std::string line; std::getline(lines, line);) {
            const std::size_t agent = line.find(' ', line.find(' ') + 1);
            const std::string requester = line.find("Mozilla/", agent + 1) == std::string::npos ? "raw" : "view";
            result.push_back(line.substr(0, agent) + " " + requester);
        }
        return result;
    }

private:
    HttpFixtureServer m_server;
};

// How a script holds its requests: under the root, in a step, in a step of a test, or in a step
// of a test of a suite (as recording and the New Suite, New Test and New Step commands make it).
enum class Shape { Flat, Step, TestStep, SuiteTestStep };

// Builds a script of one step (or of the given shape) and opens it in the frame, as the tester
// would.
class ScriptBuilder {
public:
    explicit ScriptBuilder(const std::wstring& host, Shape shape = Shape::Step)
        : m_host(host)
    {
        m_document.file().onNewDocument();
        m_document.file().resetDocument();
        ScriptItem* parent = &m_document.getRoot();
        if (shape == Shape::SuiteTestStep)
            parent = container(*parent, std::make_unique<SuiteItem>(&m_document));
        if (shape == Shape::TestStep || shape == Shape::SuiteTestStep)
            parent = container(*parent, std::make_unique<TestItem>(&m_document, L"Test 1"));
        m_stepParent = parent;
        if (shape != Shape::Flat)
            parent = container(*parent, std::make_unique<Step>(&m_document, L"Step 1"));
        m_step = parent;
    }
    // A further step beside the first; the items made next go into it.
    long step(const std::wstring& name)
    {
        m_step = container(*m_stepParent, std::make_unique<Step>(&m_document, name));
        return m_step->getId();
    }
    // The outermost item below the root: the suite, test or step of the shape, or the first item.
    [[nodiscard]] long top() const { return m_ids.front(); }
    Request& request(const std::wstring& path, std::wstring_view window = {}, const std::wstring& host = {})
    {
        auto& item = add(std::make_unique<Request>(&m_document));
        item.setProtocol(L"http");
        item.setHost(host.empty() ? m_host : host);
        item.setPath(path);
        item.setTargetWindow(std::wstring(window));
        item.setQuiescenceTimeMs(PAGE_QUIET_MS);
        return item;
    }
    FormPopulator& login(const std::wstring& user, const std::wstring& password)
    {
        auto& item = add(std::make_unique<FormPopulator>(&m_document));
        item.setFormName(L"login");
        item.setQuiescenceTimeMs(PAGE_QUIET_MS);
        item.addItem(std::make_unique<FormValue>(&m_document, L"user", user, false));
        item.addItem(std::make_unique<FormValue>(&m_document, L"password", password, false));
        return item;
    }
    // A custom tool (as the toolbox makes one: a step inside, its node collapsed) holding
    // requests for the paths; the items made next go beside it again.
    long customTool(const std::vector<std::wstring>& paths)
    {
        auto& tool = add(std::make_unique<Custom>(&m_document, std::make_unique<Step>(&m_document, L"Tool")));
        tool.setToolboxName(L"Tool");
        ScriptItem* outside = m_step;
        m_step = tool.getSubItems().front().get();
        for (const std::wstring& path : paths)
            request(path);
        m_step = outside;
        return tool.getId();
    }
    // A click on the button with that text.
    Navigation& click(const std::wstring& text)
    {
        auto& item = add(std::make_unique<Navigation>(&m_document, nullptr));
        item.selectReferenceType(ElementReference::REFERENCE_TYPE_TEXT);
        item.setReferenceValue(text);
        item.setFilterType(L"Buttons");
        item.setQuiescenceTimeMs(PAGE_QUIET_MS);
        return item;
    }
    // An assertion marked failed (or alerting) when the page does not pass the check.
    long check(const std::wstring& pattern, std::int16_t type, std::int32_t action = Assertion::MARK_AS_FAILED)
    {
        auto& assertion = add(std::make_unique<Assertion>(&m_document));
        assertion.setViolationAction(action);
        auto content = std::make_unique<ContentCheckItem>(&m_document);
        content->setPattern(pattern);
        content->setType(type);
        assertion.addItem(std::move(content));
        return assertion.getId();
    }
    // The ids play announces, in order: the step's, then its items'.
    [[nodiscard]] const std::vector<long>& ids() const { return m_ids; }
    void open(CMainFrame& frame, const std::filesystem::path& file)
    {
        ASSERT_TRUE(m_document.file().onSaveDocument(file.wstring()));
        ASSERT_TRUE(frame.openDocument(file.wstring()));
    }

private:
    ScriptItem* container(ScriptItem& parent, std::unique_ptr<ScriptItem> item)
    {
        ScriptItem* added = parent.addItem(std::move(item));
        m_ids.push_back(added->getId());
        return added;
    }
    template <typename Item> Item& add(std::unique_ptr<Item> item)
    {
        auto& added = static_cast<Item&>(*m_step->addItem(std::move(item)));
        m_ids.push_back(added.getId());
        return added;
    }

    std::wstring m_host;
    COstrelDoc m_document;
    ScriptItem* m_stepParent = nullptr;
    ScriptItem* m_step = nullptr; // where items go
    std::vector<long> m_ids;
};

struct Played {
    std::vector<long> ids; // of the items announced as played, in order
    qint64 longestStall = 0; // the longest gap between two runs of a 1 ms timer, in ms
};

// Plays the whole script.
Played playAllInView(CMainFrame& frame)
{
    Played played;
    const boost::signals2::scoped_connection announced
        = frame.document().itemPlayedSignal.connect([&](Playable* item) { played.ids.push_back(item->getId()); });
    QElapsedTimer sinceLast;
    QTimer probe;
    probe.setInterval(1);
    QObject::connect(
        &probe, &QTimer::timeout, [&] { played.longestStall = std::max(played.longestStall, sinceLast.restart()); });
    frame.runCommand(commands::PLAY_ALL);
    sinceLast.start();
    probe.start();
    EXPECT_TRUE(waitUntil([&] { return !frame.document().getEngine().isPlaying(); }, PLAY_DEADLINE))
        << "play did not end";
    return played;
}

} // namespace

OSTREL_TEST_LABEL(MainFrameViewPlay, browser);

// The login site's form, filled by a populator and sent by a click on its button, in the
// window's own view: the server takes the values (with the form's token and the view's cookie)
// and the view shows the page it answered with, which the checks then read.
TEST(MainFrameViewPlay, ALoginFilledAndClickedInTheViewReachesTheHomePageWhichTheChecksRead)
{
    FrameEnvironment env;
    env.frame->show();
    LoginSite site;
    ScriptBuilder script(site.host());
    script.request(L"/login", VIEW_WINDOW);
    script.login(L"alice", L"s3cret");
    script.click(L"Sign in");
    struct Check {
        const wchar_t* pattern;
        std::int16_t type;
        bool passes;
    };
    const Check checks[] = {
        { L"Welcome alice", ContentCheckItem::TYPE_CONTAINS, true },
        { L"Welcome bob", ContentCheckItem::TYPE_CONTAINS, false },
        { L"Sign in", ContentCheckItem::TYPE_NOT_CONTAINS, true },
        { L"Search", ContentCheckItem::TYPE_NOT_CONTAINS, false },
    };
    std::vector<long> assertions;
    for (const Check& c : checks)
        assertions.push_back(script.check(c.pattern, c.type));
    script.open(*env.frame, env.folder.file("login.ox"));

    EXPECT_EQ(playAllInView(*env.frame).ids, script.ids());
    COstrelDoc& document = env.frame->document();
    CBrowserView& view = env.frame->browserView();
    EXPECT_EQ(toUtf8(view.getCurrentLocation()), site.url("/home"));
    EXPECT_NE(pageText(view).find("Welcome alice"), std::string::npos) << pageText(view);
    EXPECT_EQ(site.get("/stats"), "logins 1 rejected 0 searches 0 uploads 0 status 0\n");
    EXPECT_EQ(site.events(), (std::vector<std::string> { "GET /login view", "POST /login view", "GET /home view" }));
    for (std::size_t i = 0; i < std::size(checks); ++i) {
        SCOPED_TRACE(toUtf8(checks[i].pattern));
        const auto* assertion = dynamic_cast<Assertion*>(document.getRoot().find(assertions[i]));
        ASSERT_NE(assertion, nullptr);
        EXPECT_EQ(assertion->isPassed(), checks[i].passes);
    }
    EXPECT_TRUE(env.messages->shown.empty());
}

// An assertion that alerts and fails while the view plays shows its failure record's page in a
// sheet over the window: OK plays on, Cancel stops play there; the record stays either way and no
// message box is shown.
TEST(MainFrameViewPlay, AFailingAssertionAsksOnItsRecordsPageWhetherPlayGoesOn)
{
    struct Case {
        const char* name;
        QDialogButtonBox::StandardButton button;
        bool playsOn;
    };
    for (const Case c :
        { Case { "OK", QDialogButtonBox::Ok, true }, Case { "Cancel", QDialogButtonBox::Cancel, false } }) {
        SCOPED_TRACE(c.name);
        FrameEnvironment env;
        env.frame->show();
        LoginSite site;
        ScriptBuilder script(site.host());
        script.request(L"/login", VIEW_WINDOW);
        const long failing = script.check(L"Welcome bob", ContentCheckItem::TYPE_CONTAINS, Assertion::ALERT_ME);
        const long after = script.request(L"/login", VIEW_WINDOW).getId();
        script.open(*env.frame, env.folder.file("alert.ox"));

        QString title;
        bool showsRecord = false;
        whenModalShown([&](QWidget& sheet) {
            title = sheet.windowTitle();
            showsRecord = sheet.findChild<AssertionFailurePropertiesDlg*>() != nullptr;
            QTest::mouseClick(sheet.findChild<QDialogButtonBox*>()->button(c.button), Qt::LeftButton);
        });
        const Played played = playAllInView(*env.frame);

        EXPECT_EQ(title.toStdWString(), Assertion::SHEET_TITLE);
        EXPECT_TRUE(showsRecord);
        const auto* assertion = dynamic_cast<Assertion*>(env.frame->document().getRoot().find(failing));
        ASSERT_NE(assertion, nullptr);
        EXPECT_FALSE(assertion->isPassed());
        EXPECT_EQ(itemsOf<AssertionFailure>(*assertion).size(), 1U);
        EXPECT_EQ(std::count(played.ids.begin(), played.ids.end(), after), c.playsOn ? 1 : 0);
        EXPECT_TRUE(env.messages->shown.empty());
    }
}

// Requests that name no window play in the view like page items, one after the other in the
// script's order; an XMLHttpRequest item goes out raw with the view's cookies and finishes on its
// answer. The window keeps running meanwhile.
TEST(MainFrameViewPlay, RequestsAndPageItemsPlayInTheViewInScriptOrder)
{
    FrameEnvironment env;
    env.frame->show();
    LoginSite site;
    ScriptBuilder script(site.host());
    script.request(L"/api/status");
    script.request(L"/login", VIEW_WINDOW);
    script.login(L"carol", L"pw");
    script.click(L"Sign in");
    Request& xhr = script.request(L"/api/status");
    xhr.setExecutionMode(Request::MODE_XHR);
    const long xhrId = xhr.getId();
    script.request(L"/search");
    script.open(*env.frame, env.folder.file("mixed.ox"));

    const Played played = playAllInView(*env.frame);
    EXPECT_EQ(played.ids, script.ids());
    EXPECT_EQ(site.events(),
        (std::vector<std::string> { "GET /api/status view", "GET /login view", "POST /login view", "GET /home view",
            "GET /api/status raw", "GET /search view", "GET /api/status view" }));
    // The last is the search page's own XMLHttpRequest, which its browse waits for.
    EXPECT_EQ(site.get("/stats"), "logins 1 rejected 0 searches 0 uploads 0 status 3\n");
    EXPECT_EQ(toUtf8(env.frame->browserView().getCurrentLocation()), site.url("/search"));
    // The XMLHttpRequest's answer is kept under its item.
    auto* playedXhr = dynamic_cast<Request*>(env.frame->document().getRoot().find(xhrId));
    ASSERT_NE(playedXhr, nullptr);
    std::vector<std::string> answers;
    for (const auto& child : playedXhr->getResponses()->getSubItems())
        if (const auto* response = dynamic_cast<const Response*>(child.get()))
            answers.push_back(response->getContent());
    ASSERT_FALSE(answers.empty());
    EXPECT_EQ(answers.front(), "{\"status\": \"ok\"}");
    std::cout << "[ figure ] mixed play (4 requests, 2 page items, in the view): longest event-loop stall "
              << played.longestStall << " ms" << std::endl;
    EXPECT_LT(played.longestStall, 500 * TIME_SCALE);
    EXPECT_TRUE(env.messages->shown.empty());
}

// Each page played in the view completes its browse at the moment it has been quiet for the item's
// quiet time, within a few milliseconds, not on the view's next 300 ms tick after it: timed from
// the end of the page's last request (its load event comes after it, so never less).
TEST(MainFrameViewPlay, EachBrowseCompletesWhenItsPageHasBeenQuietForTheQuietTime)
{
    constexpr long MARGIN_MS = 40;
    constexpr long TICK_MS = 300;
    FrameEnvironment env;
    env.frame->show();
    LoginSite site;
    ScriptBuilder script(site.host());
    for (const wchar_t* path : { L"/login", L"/api/status", L"/home", L"/login" })
        script.request(path, VIEW_WINDOW);
    script.open(*env.frame, env.folder.file("quiet.ox"));

    CBrowserView& view = env.frame->browserView();
    QElapsedTimer sinceLastRequest;
    std::vector<qint64> quietAtCompletion;
    const boost::signals2::scoped_connection finished
        = view.requestFinishedSignal.connect([&](const auto&...) { sinceLastRequest.start(); });
    const boost::signals2::scoped_connection completed = view.browseCompleteSignal.connect(
        [&](const auto&) { quietAtCompletion.push_back(sinceLastRequest.elapsed()); });
    const Played played = playAllInView(*env.frame);
    EXPECT_EQ(played.ids, script.ids());
    ASSERT_EQ(quietAtCompletion.size(), 4U);
    // On a machine busy with other browsers one completion can come late (its timer's event waits
    // its turn); the tick would make every one late, by 150 ms on average: the middle of the four
    // is held to the margin, each to the tick.
    for (const qint64 quiet : quietAtCompletion) {
        std::cout << "[ figure ] browse completed " << quiet << " ms after its last request (quiet time "
                  << PAGE_QUIET_MS << " ms)" << std::endl;
        EXPECT_GE(quiet, PAGE_QUIET_MS);
        EXPECT_LT(quiet, PAGE_QUIET_MS + TICK_MS * TIME_SCALE);
    }
    std::vector<qint64> sorted = quietAtCompletion;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_LT((sorted[1] + sorted[2]) / 2, PAGE_QUIET_MS + MARGIN_MS * TIME_SCALE);
    EXPECT_TRUE(env.messages->shown.empty());
}

// A request that names no window sends its method, body and headers from the view (the view's
// navigation carries them), and the view shows the server's answer: here httpbin's echo of what it
// received.
TEST(MainFrameViewPlay, ARequestSendsItsBodyAndHeadersFromTheViewWhichShowsTheAnswer)
{
    FrameEnvironment env;
    env.frame->show();
    const std::wstring httpbin = L"127.0.0.1:" + std::to_wstring(HttpFixtureServer::httpbin().port());
    struct Case {
        const char* label;
        std::function<void(Request&)> setUp;
        nlohmann::json form; // as the server parsed the body
        const char* contentType;
        const char* ownHeader; // a header of the request's own, "" for none
    };
    const Case cases[] = {
        { "url-encoded",
            [](Request& request) {
                // Stored headers go only with a multipart body.
                request.setHeaders(L"X-Ostrel-Case: dropped\r\n");
                request.addItem(
                    std::make_unique<Parameter>(request.getDocument(), L"user", L"ann", true, Request::METHOD_POST));
                request.addItem(std::make_unique<Parameter>(
                    request.getDocument(), L"note", L"1+1=2 & more", true, Request::METHOD_POST));
            },
            { { "user", "ann" }, { "note", "1+1=2 & more" } }, "application/x-www-form-urlencoded", "" },
        { "multipart with a header of its own",
            [](Request& request) {
                request.setHeaders(
                    L"Content-Type: multipart/form-data; boundary=BoUnD\r\nX-Ostrel-Case: multipart\r\n");
                request.setMultipartBoundary(L"BoUnD");
                request.addItem(std::make_unique<FormPartItem>(
                    request.getDocument(), "\r\nContent-Disposition: form-data; name=\"plain\"\r\n\r\nvalue"));
            },
            { { "plain", "value" } }, "multipart/form-data; boundary=BoUnD", "multipart" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ScriptBuilder script(httpbin);
        c.setUp(script.request(L"/anything"));
        script.open(*env.frame, env.folder.file("post.ox"));
        EXPECT_EQ(playAllInView(*env.frame).ids, script.ids());
        CBrowserView& view = env.frame->browserView();
        EXPECT_EQ(toUtf8(view.getCurrentLocation()), "http://" + toUtf8(httpbin) + "/anything");
        const nlohmann::json echo = nlohmann::json::parse(pageText(view));
        EXPECT_EQ(echo["method"], "POST");
        EXPECT_EQ(echo["form"], c.form);
        EXPECT_EQ(echo["headers"]["Content-Type"], c.contentType);
        if (*c.ownHeader) {
            EXPECT_EQ(echo["headers"]["X-Ostrel-Case"], c.ownHeader);
        } else {
            EXPECT_FALSE(echo["headers"].contains("X-Ostrel-Case")) << echo.dump();
        }
        EXPECT_EQ(echo["headers"]["User-Agent"].get<std::string>().find("Mozilla/"), 0u) << "sent by the view";
    }
    EXPECT_TRUE(env.messages->shown.empty());
}

// Stop while an item waits for the view's page: for a page the server is slow to send (the
// engine waits on its ticks), and for a page too busy to answer a call (the view waits in its
// nested loop, which the frame's tick stays out of). Either way play ends within a bound far
// below the page's own time, and nothing after the item plays.
TEST(MainFrameViewPlay, StopDuringAPageWaitEndsPlayPromptly)
{
    LoginSite site;
    const std::wstring httpbin = L"127.0.0.1:" + std::to_wstring(HttpFixtureServer::httpbin().port());
    struct Case {
        const char* label;
        std::function<void(ScriptBuilder&)> build;
        std::function<bool(CMainFrame&)> waiting;
    };
    const Case cases[] = {
        { "slow server, for a request naming no window",
            [&](ScriptBuilder& script) { script.request(L"/delay/10", {}, httpbin); },
            [](CMainFrame& frame) {
                return frame.document().getEngine().isPlaying()
                    && frame.browserView().getBrowseContext()->getState() == BrowseContext::WAIT_RESPONSE;
            } },
        { "busy page",
            [](ScriptBuilder& script) {
                script.request(L"/busy", VIEW_WINDOW);
                script.click(L"Busy");
            },
            [&](CMainFrame& frame) {
                const std::vector<std::string> events = site.events();
                return frame.browserView().isInCall()
                    && std::find(events.begin(), events.end(), "GET /api/status view") != events.end();
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FrameEnvironment env;
        env.frame->show();
        ScriptBuilder script(site.host());
        c.build(script);
        script.request(L"/search"); // must not play
        script.open(*env.frame, env.folder.file("stop.ox"));
        CMainFrame& frame = *env.frame;
        // Watched from a timer: the view's wait runs a nested event loop, in which timers still
        // run but a caller's own loop does not get back control until the wait is over.
        QElapsedTimer stopping;
        qint64 stopTime = -1;
        QTimer watcher;
        watcher.setInterval(20);
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            if (!stopping.isValid() && c.waiting(frame)) {
                stopping.start();
                frame.runCommand(commands::STOP);
            }
            if (stopping.isValid() && stopTime < 0 && !frame.document().getEngine().isPlaying())
                stopTime = stopping.elapsed();
        });
        watcher.start();
        // The frame's tick stays out while the view waits for its page.
        int ticksInCall = 0;
        const boost::signals2::scoped_connection ticks = frame.document().tickSignal.connect([&] {
            if (frame.browserView().isInCall())
                ++ticksInCall;
        });
        frame.runCommand(commands::PLAY_ALL);
        ASSERT_TRUE(waitUntil([&] { return stopTime >= 0; }, PLAY_DEADLINE))
            << (stopping.isValid() ? "play did not stop" : "the page was not awaited");
        watcher.stop();
        std::cout << "[ figure ] stop during a page wait (" << c.label << "): " << stopTime << " ms" << std::endl;
        EXPECT_LT(stopTime, 2000 * TIME_SCALE);
        EXPECT_EQ(ticksInCall, 0);
        const std::vector<std::string> events = site.events();
        EXPECT_EQ(std::count_if(events.begin(), events.end(),
                      [](const std::string& event) { return event.starts_with("GET /search"); }),
            0);
    }
}

namespace {

constexpr auto IDLE_DEADLINE = 30s;

// The pages the scripts below ask for, in the order the server saw them.
std::vector<std::string> pagesServed(const LoginSite& site)
{
    std::vector<std::string> pages;
    for (const std::string& event : site.events())
        if (event.starts_with("GET /home") || event.starts_with("GET /frame/"))
            pages.push_back(event.substr(4, event.find(' ', 4) - 4));
    return pages;
}

bool waitIdle(CMainFrame& frame)
{
    return waitUntil([&] { return !frame.document().getEngine().isPlaying(); }, IDLE_DEADLINE);
}

void activate(CMainFrame& frame)
{
    frame.show();
    frame.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &frame; }, 5s));
}

// A command of the tree's popup menu on the item's node.
bool treeCommand(CMainFrame& frame, long itemId, unsigned command)
{
    CScriptTreeView& tree = frame.scriptTree();
    EXPECT_TRUE(tree.editor().selectItem(itemId));
    return tree.runCommand(command);
}

// The tree's "Play" and "Play Whole ..." commands of the outermost item of each shape.
unsigned playCommandOf(Shape shape, bool whole)
{
    switch (shape) {
    case Shape::SuiteTestStep:
        return whole ? SuiteItemHandler::COMMAND_PLAY_WHOLE_SUITE : ItemHandler::COMMAND_PLAY;
    case Shape::TestStep:
        return whole ? TestItemHandler::COMMAND_PLAY_WHOLE_TEST : ItemHandler::COMMAND_PLAY;
    case Shape::Step:
    case Shape::Flat:
        break;
    }
    return whole ? itemcommands::PLAY_ALL : StepHandler::COMMAND_STEP_PLAY;
}

} // namespace

// Whatever the script's shape, every play command plays what the script holds from its play
// position: the requests reach the server in order, and play goes back to idle by itself. A
// single-request play sends one request per command, passing through the suite, test and step
// that hold it.
TEST(MainFrameViewPlay, EveryShapeOfScriptPlaysByEachPlayCommandAndEndsIdle)
{
    LoginSite site;
    FrameEnvironment env;
    CMainFrame& frame = *env.frame;
    activate(frame);
    const std::vector<std::string> both { "/home", "/frame/a" };
    struct Command {
        const char* label;
        std::function<void(Shape, long top)> run; // once; the single-request play once per request
        bool single;
    };
    const Command commandsRun[] = {
        { "F5", [&](Shape, long) { QTest::keyClick(&frame, Qt::Key_F5); }, false },
        { "Play All", [&](Shape, long) { frame.runCommand(commands::PLAY_ALL); }, false },
        { "tree Play", [&](Shape shape, long top) { treeCommand(frame, top, playCommandOf(shape, false)); }, false },
        { "tree Play Whole", [&](Shape shape, long top) { treeCommand(frame, top, playCommandOf(shape, true)); },
            false },
        { "F6", [&](Shape, long) { QTest::keyClick(&frame, Qt::Key_F6); }, true },
    };
    struct ShapeCase {
        const char* label;
        Shape shape;
    };
    const ShapeCase shapes[] = {
        { "suite > test > step", Shape::SuiteTestStep },
        { "test > step", Shape::TestStep },
        { "step", Shape::Step },
        { "flat", Shape::Flat },
    };
    int run = 0;
    for (const ShapeCase& shape : shapes) {
        for (const Command& command : commandsRun) {
            if (shape.shape == Shape::Flat && !command.single && std::string_view(command.label).starts_with("tree"))
                continue; // a request's own Play plays it alone, off the engine
            SCOPED_TRACE(std::string(shape.label) + ", " + command.label);
            ScriptBuilder script(site.host(), shape.shape);
            script.request(L"/home");
            script.request(L"/frame/a");
            script.open(frame, env.folder.file("shape" + std::to_string(++run) + ".ox"));
            const std::size_t before = site.events().size();
            const auto served = [&] {
                std::vector<std::string> pages;
                const std::vector<std::string> events = site.events();
                for (std::size_t i = before; i < events.size(); ++i)
                    if (events[i].starts_with("GET /home") || events[i].starts_with("GET /frame/"))
                        pages.push_back(events[i].substr(4, events[i].find(' ', 4) - 4));
                return pages;
            };
            for (std::size_t sent = 1; sent <= (command.single ? both.size() : 1); ++sent) {
                frame.updateCommands();
                command.run(shape.shape, script.top());
                EXPECT_TRUE(waitIdle(frame)) << "play did not end";
                if (command.single) {
                    EXPECT_EQ(served(), std::vector<std::string>(both.begin(), both.begin() + sent));
                }
            }
            EXPECT_EQ(served(), both);
            EXPECT_EQ(toUtf8(frame.currentStatusText().toStdWString()), "Idle");
        }
    }
    EXPECT_TRUE(env.messages->shown.empty());
}

// F5 and F6 once everything has played (by each of them, and by Play All) start again from the
// top, as Play All does, instead of doing nothing: F5 plays the first step again, F6 the first
// request.
// F6 over a collapsed custom tool plays the whole tool as one step and stops before the item
// after it, which the next F6 plays.
TEST(MainFrameViewPlay, SingleStepPlaysACollapsedCustomToolAsOneUnit)
{
    LoginSite site;
    // Toolboxes of the test's own: the tool is none of another run's.
    ScopedDataHome home;
    FrameEnvironment env;
    CMainFrame& frame = *env.frame;
    activate(frame);
    const auto press = [&] {
        frame.updateCommands();
        QTest::keyClick(&frame, Qt::Key_F6);
        EXPECT_TRUE(waitIdle(frame)) << "play did not end";
    };
    ScriptBuilder script(site.host());
    script.request(L"/frame/before");
    static_cast<void>(script.customTool({ L"/frame/in-1", L"/frame/in-2" }));
    script.request(L"/frame/after");
    script.open(frame, env.folder.file("custom.ox"));
    const std::size_t start = pagesServed(site).size();
    const auto servedSinceStart = [&] {
        std::vector<std::string> pages = pagesServed(site);
        return std::vector<std::string>(pages.begin() + static_cast<std::ptrdiff_t>(start), pages.end());
    };
    press();
    EXPECT_EQ(servedSinceStart(), (std::vector<std::string> { "/frame/before" }));
    press();
    EXPECT_EQ(servedSinceStart(), (std::vector<std::string> { "/frame/before", "/frame/in-1", "/frame/in-2" }))
        << "the tool plays whole and play stops before the item after it";
    press();
    EXPECT_EQ(servedSinceStart(),
        (std::vector<std::string> { "/frame/before", "/frame/in-1", "/frame/in-2", "/frame/after" }));
}

TEST(MainFrameViewPlay, PlayAndSingleStepAtTheEndStartAgainFromTheTop)
{
    LoginSite site;
    FrameEnvironment env;
    CMainFrame& frame = *env.frame;
    activate(frame);
    const auto press = [&](Qt::Key key) {
        frame.updateCommands();
        QTest::keyClick(&frame, key);
        EXPECT_TRUE(waitIdle(frame)) << "play did not end";
    };
    struct Case {
        const char* label;
        std::function<void()> toTheEnd;
        Qt::Key key;
        std::vector<std::string> replayed; // what the key sent at the end
    };
    const auto byF5 = [&] {
        press(Qt::Key_F5);
        press(Qt::Key_F5);
    };
    const auto byF6 = [&] {
        press(Qt::Key_F6); // one request a key, through the step that holds it
        press(Qt::Key_F6);
    };
    const auto byPlayAll = [&] {
        frame.runCommand(commands::PLAY_ALL);
        EXPECT_TRUE(waitIdle(frame));
    };
    const Case cases[] = {
        { "F5 after F5", byF5, Qt::Key_F5, { "/home" } },
        { "F5 after Play All", byPlayAll, Qt::Key_F5, { "/home" } },
        { "F6 after F6", byF6, Qt::Key_F6, { "/home" } },
        { "F6 after Play All", byPlayAll, Qt::Key_F6, { "/home" } },
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ScriptBuilder script(site.host());
        script.request(L"/home");
        static_cast<void>(script.step(L"Step 2"));
        script.request(L"/frame/a");
        script.open(frame, env.folder.file("again" + std::to_string(++run) + ".ox"));
        const std::size_t start = pagesServed(site).size();
        c.toTheEnd();
        std::vector<std::string> pages = pagesServed(site);
        ASSERT_EQ(std::vector<std::string>(pages.begin() + static_cast<std::ptrdiff_t>(start), pages.end()),
            (std::vector<std::string> { "/home", "/frame/a" }))
            << "the script played to its end";
        const std::size_t before = pages.size();
        press(c.key);
        pages = pagesServed(site);
        EXPECT_EQ(
            std::vector<std::string>(pages.begin() + static_cast<std::ptrdiff_t>(before), pages.end()), c.replayed);
        EXPECT_EQ(toUtf8(frame.currentStatusText().toStdWString()), "Idle");
    }
    EXPECT_TRUE(env.messages->shown.empty());
}

// File > Exit after a play asks before the play's results go, as after an edit, and Cancel keeps
// the window; once the script is saved after the play, it asks nothing and closes.
TEST(MainFrameViewPlay, ExitAfterAPlayAsksBeforeItsResultsGo)
{
    LoginSite site;
    struct Case {
        const char* label;
        bool play, saveAfter;
        int asked;
    };
    // The window that closes comes last: nothing of the program is made after its main window
    // closed.
    const Case cases[] = {
        { "played", true, false, 1 },
        { "played and saved", true, true, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FrameEnvironment env;
        // Not recording when the script opens: what recording changes would mark it modified.
        ASSERT_TRUE(env.preferences->setInt(prefs::ENABLE_RECORDING_ON_STARTUP, 0));
        CMainFrame& frame = *env.frame;
        activate(frame);
        ScriptBuilder script(site.host());
        script.request(L"/home");
        script.open(frame, env.folder.file("results.ox"));
        if (c.play) {
            QTest::keyClick(&frame, Qt::Key_F5);
            ASSERT_TRUE(waitIdle(frame));
            ASSERT_FALSE(frame.document().isModified()) << "a play is no edit";
        }
        if (c.saveAfter) {
            // With the play's responses.
            whenModalShown([](QWidget& question) { dynamic_cast<QDialog&>(question).accept(); });
            frame.runCommand(commands::FILE_SAVE);
        }
        int asked = 0;
        frame.setDiscardQuestion([&] {
            ++asked;
            return false; // Cancel
        });
        frame.runCommand(commands::APP_EXIT);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(frame.isVisible(), c.asked > 0) << "Cancel keeps the window, and only Cancel";
    }
}

// Rewind, and Rewind and Play, at the start, in the middle and at the end of a script of two
// steps, and during a play: they return at once, Rewind goes back to the step the position lies
// in (the first step at the start), and Rewind and Play plays that step again, ending idle. A
// Rewind during a play ends the play first; so does Stop.
TEST(MainFrameViewPlay, RewindAndStopAnywhereInAScriptNeverHangAndPlayFromTheStep)
{
    LoginSite site;
    const std::wstring httpbin = L"127.0.0.1:" + std::to_wstring(HttpFixtureServer::httpbin().port());
    FrameEnvironment env;
    CMainFrame& frame = *env.frame;
    activate(frame);
    struct Case {
        const char* label;
        std::function<void()> before; // brings the position where the case says
        int command; // Rewind, Rewind and Play or Stop
        int step; // the step the position rests on after the command: 1 or 2
        std::vector<std::string> replayed; // what the command's own play sent
    };
    const auto playedAll = [&] {
        frame.runCommand(commands::PLAY_ALL);
        EXPECT_TRUE(waitIdle(frame));
    };
    const auto playedFirstStep = [&] {
        QTest::keyClick(&frame, Qt::Key_F5);
        EXPECT_TRUE(waitIdle(frame));
    };
    // Play All, held up in the second step by a slow page. The site serves every case, so only
    // a page served by this play shows that it reached the second step.
    const auto playing = [&] {
        const std::size_t earlier = pagesServed(site).size();
        frame.runCommand(commands::PLAY_ALL);
        EXPECT_TRUE(waitUntil(
            [&] {
                const std::vector<std::string> pages = pagesServed(site);
                return frame.document().getEngine().isPlaying() && pages.size() > earlier
                    && std::find(pages.begin() + static_cast<std::ptrdiff_t>(earlier), pages.end(), "/frame/a")
                    != pages.end();
            },
            PLAY_DEADLINE));
    };
    const Case cases[] = {
        { "rewind at the start", [] {}, commands::REWIND, 1, {} },
        { "rewind and play at the start", [] {}, commands::REWIND_AND_PLAY, 1, { "/home" } },
        { "rewind in the middle", playedFirstStep, commands::REWIND, 2, {} },
        { "rewind and play in the middle", playedFirstStep, commands::REWIND_AND_PLAY, 2, { "/frame/a" } },
        { "rewind at the end", playedAll, commands::REWIND, 2, {} },
        { "rewind and play at the end", playedAll, commands::REWIND_AND_PLAY, 2, { "/frame/a" } },
        { "rewind during a play", playing, commands::REWIND, 2, {} },
        { "rewind and play during a play", playing, commands::REWIND_AND_PLAY, 2, { "/frame/a" } },
        { "stop during a play", playing, commands::STOP, 2, {} },
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ScriptBuilder script(site.host(), Shape::SuiteTestStep);
        script.request(L"/home");
        const long second = script.step(L"Step 2");
        script.request(L"/frame/a");
        script.request(L"/delay/3", {}, httpbin);
        script.open(frame, env.folder.file("rewind" + std::to_string(++run) + ".ox"));
        const long first = script.ids()[2]; // the suite's, the test's, then the first step's
        c.before();
        const std::size_t before = pagesServed(site).size();
        QElapsedTimer took;
        took.start();
        frame.runCommand(c.command);
        EXPECT_LT(took.elapsed(), 5000 * TIME_SCALE) << "the command did not return";
        EXPECT_TRUE(waitIdle(frame)) << "play did not end";
        const std::vector<std::string> pages = pagesServed(site);
        EXPECT_EQ(
            std::vector<std::string>(pages.begin() + static_cast<std::ptrdiff_t>(before), pages.end()), c.replayed);
        if (c.command == commands::REWIND) {
            ScriptItem* position = frame.document().getEngine().getPlayPosition().current();
            ASSERT_NE(position, nullptr);
            EXPECT_EQ(position->getId(), c.step == 1 ? first : second);
        }
    }
}

// A command that comes while a step waits on its page runs after the wait or not at all, never
// inside it: the tree's popup commands are refused then, and the window's own (its keys, the
// view's keys) wait for the step.
TEST(MainFrameViewPlay, CommandsWhileAStepWaitsOnThePageAreRefusedOrQueued)
{
    LoginSite site;
    FrameEnvironment env;
    CMainFrame& frame = *env.frame;
    activate(frame);
    ScriptBuilder script(site.host(), Shape::SuiteTestStep);
    script.request(L"/busy", VIEW_WINDOW);
    script.click(L"Busy");
    script.request(L"/search");
    script.open(frame, env.folder.file("busy.ox"));
    bool refused = false;
    bool rewindRanInside = false;
    bool tried = false;
    QTimer watcher;
    watcher.setInterval(20);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (tried || !frame.browserView().isInCall())
            return;
        tried = true;
        refused = !treeCommand(frame, script.top(), SuiteItemHandler::COMMAND_PLAY_WHOLE_SUITE);
        Q_EMIT frame.browserView().keyCommandPressed(ViewKeyCommand::Rewind);
        rewindRanInside = frame.browserView().isInCall() && !frame.document().getEngine().isPlaying();
        frame.runCommand(commands::STOP);
    });
    watcher.start();
    frame.runCommand(commands::PLAY_ALL);
    ASSERT_TRUE(waitUntil([&] { return tried; }, PLAY_DEADLINE)) << "the page was not awaited";
    EXPECT_TRUE(waitIdle(frame));
    watcher.stop();
    EXPECT_TRUE(refused);
    EXPECT_FALSE(rewindRanInside);
    const std::vector<std::string> events = site.events();
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                  [](const std::string& event) { return event.starts_with("GET /search"); }),
        0);
}
