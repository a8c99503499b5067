// Sessions against a real headless Chromium: calls, events, errors, dialogs, crashes, pumping.
#include "tests/platform/DevToolsTestSupport.h"
#include "tests/support/TestLabels.h"

#include <gtest/gtest.h>

#include <regex>

using namespace ostrel::devtools;
using namespace ostrel::test;
using nlohmann::json;

namespace {

void navigate(Session& page, const std::string& url)
{
    (void)page.call("Page.navigate", { { "url", url } }, soon());
    (void)page.waitForEvent("Page.loadEventFired", soon());
}

} // namespace

OSTREL_TEST_LABEL(HeadlessChromium, browser);

TEST(HeadlessChromium, LaunchesAndAnswersBrowserVersion)
{
    const json version = sharedBrowser().root().call("Browser.getVersion", json::object(), soon());
    EXPECT_NE(version.value("product", "").find("Chrome"), std::string::npos) << version.dump();
    EXPECT_EQ(version.value("protocolVersion", ""), "1.3");
    EXPECT_EQ(sharedBrowser().root().getTargetId(), "browser");
}

OSTREL_TEST_LABEL(Session, browser);

TEST(Session, NavigatesAndEvaluatesScript)
{
    const auto page = HeadlessChromium::openPage(sharedBrowser(), soon());
    navigate(*page, dataUrl("<title>Greeting</title><p id='p'>Hello</p>"));
    struct Case {
        const char* expression;
        json value;
    };
    const Case cases[] = {
        { "document.title", "Greeting" },
        { "document.getElementById('p').textContent + ' ' + (6 * 7)", "Hello 42" },
        { "({list: [1, 'two', null], nested: {ok: true}})",
            { { "list", { 1, "two", nullptr } }, { "nested", { { "ok", true } } } } },
        { "new Promise(resolve => setTimeout(resolve, 20, 'later'))", "later" },
        { "'\\u00e9\\u4e2d\\ud83d\\ude00'", "\u00e9\u4e2d\U0001F600" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(evaluate(*page, c.expression), c.value);
    }
    const json thrown = page->call("Runtime.evaluate", { { "expression", "throw new Error('nope')" } }, soon());
    EXPECT_NE(thrown.value("exceptionDetails", json::object()).dump().find("nope"), std::string::npos) << thrown.dump();
}

TEST(Session, EventsReachOnlyTheSessionOfTheirTarget)
{
    const auto first = HeadlessChromium::openPage(sharedBrowser(), soon());
    const auto second = HeadlessChromium::openPage(sharedBrowser(), soon());
    ASSERT_NE(first->getSessionId(), second->getSessionId());
    int firstLoads = 0;
    int secondLoads = 0;
    const Subscription a = first->on("Page.loadEventFired", [&](const json&) { ++firstLoads; });
    const Subscription b = second->on("Page.loadEventFired", [&](const json&) { ++secondLoads; });
    (void)first->call("Page.navigate", { { "url", dataUrl("<p>first</p>") } }, soon());
    EXPECT_EQ(firstLoads, 0) << "no handler runs inside a call";
    const json load = first->waitForEvent("Page.loadEventFired", soon());
    EXPECT_TRUE(load.contains("timestamp"));
    EXPECT_EQ(firstLoads, 1);
    // A round trip on the other page: whatever was on its way has arrived by then.
    EXPECT_EQ(evaluate(*second, "document.body ? document.body.textContent : ''"), "");
    sharedBrowser().processEvents(Deadline());
    EXPECT_EQ(secondLoads, 0);
    EXPECT_EQ(evaluate(*first, "document.body.textContent"), "first");
}

TEST(Session, ProtocolErrorNamesMethodAndKeepsCode)
{
    const auto page = HeadlessChromium::openPage(sharedBrowser(), soon());
    try {
        (void)page->call("Nothing.likeThis", json::object(), soon());
        FAIL() << "no error";
    } catch (const DevToolsError& error) {
        EXPECT_EQ(error.getKind(), DevToolsError::Kind::Protocol);
        EXPECT_EQ(error.getProtocolCode(), -32601);
        EXPECT_NE(std::string(error.what()).find("Nothing.likeThis"), std::string::npos) << error.what();
    }
    EXPECT_EQ(evaluate(*page, "1 + 1"), 2) << "the session goes on after an error";
}

TEST(Session, CallTimesOutNamingMethodTargetAndTimeThenGoesOn)
{
    const auto page = HeadlessChromium::openPage(sharedBrowser(), soon());
    std::string message;
    const auto kind = failureKind(
        [&] {
            (void)page->call("Runtime.evaluate",
                { { "expression", "new Promise(resolve => setTimeout(resolve, 300, 'late'))" },
                    { "awaitPromise", true }, { "returnByValue", true } },
                deadlineAfter(std::chrono::milliseconds(100)));
        },
        &message);
    EXPECT_EQ(kind, DevToolsError::Kind::Timeout);
    EXPECT_NE(message.find("Runtime.evaluate"), std::string::npos) << message;
    EXPECT_NE(message.find(page->getTargetId()), std::string::npos) << message;
    std::smatch waited;
    ASSERT_TRUE(std::regex_search(message, waited, std::regex("after ([0-9]+) ms"))) << message;
    EXPECT_GE(std::stoi(waited[1]), 100);
    EXPECT_LT(std::stoi(waited[1]), 1000);
    // The late answer arrives during this call and must not be taken for its answer.
    EXPECT_EQ(evaluate(*page, "new Promise(resolve => setTimeout(resolve, 500, 'own'))"), "own");
    EXPECT_EQ(failureKind([&] {
        (void)page->waitForEvent("Page.loadEventFired", deadlineAfter(std::chrono::milliseconds(50)));
    }),
        DevToolsError::Kind::Timeout);
}

TEST(Session, PageDialogsAreAlwaysAnswered)
{
    const auto page = HeadlessChromium::openPage(sharedBrowser(), soon());
    struct Case {
        const char* script;
        bool handler;
        json result;
        const char* type;
    };
    const Case cases[] = {
        { "alert('one'); 'after alert'", false, "after alert", "alert" },
        { "confirm('sure?')", false, false, "confirm" },
        { "prompt('name?', 'x')", false, nullptr, "prompt" },
        { "confirm('sure?')", true, true, "confirm" },
        { "prompt('name?', 'x')", true, "typed by handler", "prompt" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        std::vector<JavaScriptDialog> seen;
        page->setDialogHandler([&](const JavaScriptDialog& dialog) {
            seen.push_back(dialog);
            return c.handler ? DialogAnswer { true, "typed by handler" } : defaultDialogAnswer(dialog);
        });
        EXPECT_EQ(evaluate(*page, c.script), c.result);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].type, c.type);
    }
    // A failing handler still leaves the page answered (with the default).
    page->setDialogHandler([](const JavaScriptDialog&) -> DialogAnswer { throw std::runtime_error("handler bug"); });
    EXPECT_EQ(evaluate(*page, "confirm('again?')"), false);
    page->setDialogHandler({});
    EXPECT_EQ(evaluate(*page, "alert('x'); 5"), 5);
}

TEST(Session, CrashedTargetFailsItsOwnCallsOnly)
{
    const auto doomed = HeadlessChromium::openPage(sharedBrowser(), soon());
    const auto bystander = HeadlessChromium::openPage(sharedBrowser(), soon());
    EXPECT_EQ(
        failureKind([&] { (void)doomed->call("Page.crash", json::object(), soon()); }), DevToolsError::Kind::Crashed);
    EXPECT_EQ(doomed->getState(), Session::State::Crashed);
    std::string message;
    EXPECT_EQ(failureKind([&] { (void)evaluate(*doomed, "1"); }, &message), DevToolsError::Kind::Crashed);
    EXPECT_NE(message.find(doomed->getTargetId()), std::string::npos) << message;
    EXPECT_EQ(evaluate(*bystander, "'alive'"), "alive");
}

TEST(Session, PumpRunsWhileACallWaits)
{
    const auto page = HeadlessChromium::openPage(sharedBrowser(), soon());
    int pumped = 0;
    const auto start = Clock::now();
    const json value
        = evaluate(*page, "new Promise(resolve => setTimeout(resolve, 200, 'pumped'))", soon(), [&] { ++pumped; });
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    EXPECT_EQ(value, "pumped");
    // The pump runs at least every few milliseconds of the wait (2 ms slices, generous margin).
    EXPECT_GE(pumped, waited / 20) << pumped << " pump runs in " << waited << " ms";
    // Waiting for an event pumps too.
    const int before = pumped;
    (void)page->call("Page.navigate", { { "url", dataUrl("<p>x</p>") } }, soon(), [&] { ++pumped; });
    (void)page->waitForEvent("Page.loadEventFired", soon(), [&] { ++pumped; });
    EXPECT_GT(pumped, before);
}

TEST(Session, PostedCommandsRunWithoutWaitingAndFailOnlyInTheLog)
{
    const auto page = HeadlessChromium::openPage(sharedBrowser(), soon());
    page->post("Page.navigate", { { "url", dataUrl("<title>Posted</title>") } });
    (void)page->waitForEvent("Page.loadEventFired", soon());
    EXPECT_EQ(evaluate(*page, "document.title"), "Posted");
    page->post("Nothing.likeThis", json::object()); // its error answer is dropped
    EXPECT_EQ(evaluate(*page, "6 * 7"), 42);
    (void)sharedBrowser().root().call("Target.closeTarget", { { "targetId", page->getTargetId() } }, soon());
    for (const Deadline until = soon(); page->getState() == Session::State::Attached && Clock::now() < until;)
        sharedBrowser().processEvents(deadlineAfter(std::chrono::milliseconds(20)));
    EXPECT_EQ(failureKind([&] { page->post("Page.reload", json::object()); }), DevToolsError::Kind::Closed);
}
