// Scripts played by the main window in its browser view (requests and page items alike; an
// XMLHttpRequest item goes out raw, off the interface thread), against the loopback login site
// (tests/fixtures/servers/record_site.py), which keeps the requests it served in order with their
// user agents (only the view's names a browser).
#include "ui/browser/CBrowserView.h"
#include "ui/shell/CommandTable.h"
#include "ui/shell/MainFrame.h"

#include "app/items/checks/Assertion.h"
#include "app/items/checks/ContentCheckItem.h"
#include "app/items/http/FormPartItem.h"
#include "app/items/http/Parameter.h"
#include "app/items/http/Request.h"
#include "base/Text.h"
#include "core/browser/BrowseContext.h"
#include "core/browser/ElementReference.h"
#include "core/browser/FormPopulator.h"
#include "core/browser/FormValue.h"
#include "core/browser/Navigation.h"
#include "core/browser/Response.h"
#include "core/engine/ResponsesItem.h"
#include "core/engine/Playable.h"
#include "core/model/Summary.h"
#include "platform/http/HttpClient.h"

#include "tests/support/HttpFixtureServer.h"
#include "tests/support/TestTiming.h"
#include "tests/ui/shell/ShellTestSupport.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <iostream>
#include <sstream>

using namespace ostrel;
using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

constexpr auto PLAY_DEADLINE = 60s;
// A request names the main view as the first browser of the document's list.
constexpr std::wstring_view VIEW_WINDOW = L":0";
constexpr std::int32_t QUIET_MS = 200;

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

// Builds a script of one step and opens it in the frame, as the tester would.
class ScriptBuilder {
public:
    explicit ScriptBuilder(const std::wstring& host)
        : m_host(host)
    {
        m_document.onNewDocument();
        m_document.resetDocument();
        m_step = static_cast<Step*>(m_document.getRoot().addItem(std::make_unique<Step>(&m_document, L"Step 1")));
        m_ids.push_back(m_step->getId());
    }
    Request& request(const std::wstring& path, std::wstring_view window = {}, const std::wstring& host = {})
    {
        auto& item = add(std::make_unique<Request>(&m_document));
        item.setProtocol(L"http");
        item.setHost(host.empty() ? m_host : host);
        item.setPath(path);
        item.setTargetWindow(std::wstring(window));
        item.setQuiescenceTimeMs(QUIET_MS);
        return item;
    }
    FormPopulator& login(const std::wstring& user, const std::wstring& password)
    {
        auto& item = add(std::make_unique<FormPopulator>(&m_document));
        item.setFormName(L"login");
        item.setQuiescenceTimeMs(QUIET_MS);
        item.addItem(std::make_unique<FormValue>(&m_document, L"user", user, false));
        item.addItem(std::make_unique<FormValue>(&m_document, L"password", password, false));
        return item;
    }
    // A click on the button with that text.
    Navigation& click(const std::wstring& text)
    {
        auto& item = add(std::make_unique<Navigation>(&m_document, nullptr));
        item.selectReferenceType(ElementReference::REFERENCE_TYPE_TEXT);
        item.setReferenceValue(text);
        item.setFilterType(L"Buttons");
        item.setQuiescenceTimeMs(QUIET_MS);
        return item;
    }
    // An assertion marked failed when the page does not pass the check.
    long check(const std::wstring& pattern, std::int16_t type)
    {
        auto& assertion = add(std::make_unique<Assertion>(&m_document));
        assertion.setViolationAction(Assertion::MARK_AS_FAILED);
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
        ASSERT_TRUE(m_document.onSaveDocument(file.wstring()));
        ASSERT_TRUE(frame.openDocument(file.wstring()));
    }

private:
    template <typename Item> Item& add(std::unique_ptr<Item> item)
    {
        auto& added = static_cast<Item&>(*m_step->addItem(std::move(item)));
        m_ids.push_back(added.getId());
        return added;
    }

    std::wstring m_host;
    COstrelDoc m_document;
    Step* m_step = nullptr;
    std::vector<long> m_ids;
};

struct Played {
    std::vector<long> ids; // of the items announced as played, in order
    qint64 longestStall = 0; // the longest gap between two runs of a 1 ms timer, in ms
};

// Plays the whole script.
Played playAll(CMainFrame& frame)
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

std::string pageText(CBrowserView& view)
{
    return nlohmann::json::parse(view.evaluate({}, L"document.body ? document.body.innerText : ''")).get<std::string>();
}

} // namespace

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

    EXPECT_EQ(playAll(*env.frame).ids, script.ids());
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

    const Played played = playAll(*env.frame);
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
        EXPECT_EQ(playAll(*env.frame).ids, script.ids());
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
