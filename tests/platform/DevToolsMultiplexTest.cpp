// One browser shared by several clients: the routing rules against hand-written browser messages,
// and the multiplexer's thread against a browser played by the test.
#include "platform/devtools/BrowserMultiplexer.h"
#include "platform/devtools/Connection.h"
#include "platform/devtools/MultiplexRouter.h"
#include "tests/platform/DevToolsTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestLabels.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

using namespace ostrel::devtools;
using nlohmann::json;
using ostrel::test::failureKind;
using ostrel::test::soon;

namespace {

using ClientId = MultiplexRouter::ClientId;
// Client ids are picked by the caller here, and they must differ from MultiplexRouter::BROWSER,
// because a delivery's `to` holds either kind.
constexpr ClientId A = 1;
constexpr ClientId B = 2;

// The router with clients A and B, and short ways to drive it and read what it sends.
class Router {
public:
    Router()
    {
        router.addClient(A);
        router.addClient(B);
    }
    MultiplexRouter router;
    // Replaced by every step, so it shows the last one only. A test that calls `router` directly
    // assigns the result here itself, or the helpers below would read an older step.
    MultiplexRouter::Deliveries out;

    // A command of the client; the browser's id it was given (0 when it did not reach the browser).
    std::int64_t send(ClientId client, int id, const std::string& method, const json& params = json::object(),
        const std::string& sessionId = {})
    {
        json message { { "id", id }, { "method", method }, { "params", params } };
        // The field is left out, not sent empty, for a command meant for the browser itself.
        if (!sessionId.empty())
            message["sessionId"] = sessionId;
        out = router.fromClient(client, message.dump());
        // A forwarded command carries the id the router put in place of the client's. A command
        // the router answers or refuses itself yields only a delivery to the client, so the loop
        // finds nothing and 0 is returned.
        for (const auto& delivery : out)
            if (delivery.to == MultiplexRouter::BROWSER)
                return json::parse(delivery.message)["id"].get<std::int64_t>();
        return 0;
    }
    void browser(const json& message) { out = router.fromBrowser(message.dump()); }
    // Takes the id returned by send(), so answer(send(...), result) plays a whole round trip,
    // after which `out` holds what the client receives.
    void answer(std::int64_t browserId, const json& result) { browser({ { "id", browserId }, { "result", result } }); }
    void event(const std::string& method, const json& params, const std::string& sessionId = {})
    {
        json message { { "method", method }, { "params", params } };
        if (!sessionId.empty())
            message["sessionId"] = sessionId;
        browser(message);
    }
    // The clients the last step delivered to, in order (the browser as 0).
    [[nodiscard]] std::vector<ClientId> recipients() const
    {
        std::vector<ClientId> to;
        for (const auto& delivery : out)
            to.push_back(delivery.to);
        return to;
    }
    // Checks that the last step made exactly one delivery, to this client, and returns its
    // message. The expectation does not stop the test, so an empty `out` gives a null value
    // instead of reading a front element that does not exist.
    [[nodiscard]] json only(ClientId to) const
    {
        EXPECT_EQ(recipients(), std::vector<ClientId> { to });
        return out.empty() ? json() : json::parse(out.front().message);
    }
    // The commands the last step sent to the browser, as method names.
    [[nodiscard]] std::vector<std::string> browserMethods() const
    {
        std::vector<std::string> methods;
        for (const auto& delivery : out)
            if (delivery.to == MultiplexRouter::BROWSER)
                methods.push_back(json::parse(delivery.message).value("method", ""));
        return methods;
    }
    // Gives the client a context of its own.
    void makeContext(ClientId client, const std::string& context)
    {
        // The router learns the owner from the answer, not the command: it has to remember that
        // this id was a context creation by this client and read browserContextId from the result.
        answer(send(client, 90, "Target.createBrowserContext"), { { "browserContextId", context } });
    }
};

json targetInfo(const std::string& targetId, const std::string& context)
{
    return { { "targetId", targetId }, { "type", "page" }, { "browserContextId", context } };
}

} // namespace

OSTREL_TEST_LABEL(MultiplexRouter, threads);

TEST(MultiplexRouter, RenumbersCommandsAndGivesEachAnswerBackToItsClient)
{
    Router r;
    // Both clients use id 1 on purpose: forwarded unchanged, the two answers could not be told
    // apart.
    const std::int64_t fromA = r.send(A, 1, "Browser.getVersion");
    const std::int64_t fromB = r.send(B, 1, "Browser.getVersion");
    ASSERT_NE(fromA, 0);
    ASSERT_NE(fromB, 0);
    EXPECT_NE(fromA, fromB);
    // B's answer comes first although A asked first, so matching by order of arrival would fail
    // here.
    r.answer(fromB, { { "product", "b" } });
    json answer = r.only(B);
    EXPECT_EQ(answer["id"], 1);
    EXPECT_EQ(answer["result"]["product"], "b");
    // An error finds its way back by id just as a result does, with the client's own id restored.
    r.browser({ { "id", fromA }, { "error", { { "code", -32000 }, { "message", "no" } } } });
    answer = r.only(A);
    EXPECT_EQ(answer["id"], 1);
    EXPECT_EQ(answer["error"]["message"], "no");
    r.answer(fromA, json::object()); // answered twice: nobody waits any more
    EXPECT_TRUE(r.out.empty());
    // Each waiting entry is dropped with its answer, and the repeated answer neither revives one
    // nor upsets the count.
    EXPECT_EQ(r.router.pendingCount(), 0U);
}

TEST(MultiplexRouter, RoutesBrowserLevelEventsByTheirContext)
{
    Router r;
    r.makeContext(A, "ctxA");
    r.makeContext(B, "ctxB");
    EXPECT_EQ(r.router.contextOwner("ctxA"), A);
    EXPECT_EQ(r.router.contextOwner("ctxB"), B);
    // This event does two jobs: its context picks the recipient, and the router notes that T1
    // belongs there, which the next events rely on because they carry only a targetId.
    r.event("Target.targetCreated", { { "targetInfo", targetInfo("T1", "ctxB") } });
    EXPECT_EQ(r.only(B)["params"]["targetInfo"]["targetId"], "T1");
    r.event("Target.targetCrashed", { { "targetId", "T1" } }); // by the target learned above
    (void)r.only(B);
    // The owner must still be looked up before the target is forgotten, so that B hears of the
    // end. The same event repeated then finds no owner.
    r.event("Target.targetDestroyed", { { "targetId", "T1" } });
    (void)r.only(B);
    r.event("Target.targetDestroyed", { { "targetId", "T1" } }); // forgotten
    EXPECT_TRUE(r.out.empty());
    // Nobody's context, or none at all: dropped, never broadcast.
    r.event("Target.targetCreated", { { "targetInfo", targetInfo("T2", "ctxOther") } });
    EXPECT_TRUE(r.out.empty());
    // With neither a context, a known target nor a session in it, there is nothing to route this
    // by.
    r.event("Browser.downloadProgress", { { "guid", "g" } });
    EXPECT_TRUE(r.out.empty());
    // Here the context id sits directly in params, not inside targetInfo, and has to be found
    // there too.
    r.event("Browser.downloadWillBegin", { { "browserContextId", "ctxA" } });
    (void)r.only(A);
}

TEST(MultiplexRouter, RoutesSessionEventsAndTheChildrenOfASession)
{
    Router r;
    r.makeContext(A, "ctxA");
    // The sessionId in the answer makes S1 A's; no attachedToTarget event is played for it.
    r.answer(r.send(A, 2, "Target.attachToTarget", { { "targetId", "P" } }), { { "sessionId", "S1" } });
    EXPECT_EQ(r.router.sessionOwner("S1"), A);
    r.event("Page.loadEventFired", json::object(), "S1");
    EXPECT_EQ(r.only(A)["sessionId"], "S1");
    // A worker auto-attached to the page: announced on the parent's session, the child is A's too.
    r.event("Target.attachedToTarget",
        { { "sessionId", "S2" }, { "targetInfo", targetInfo("W", "ctxA") }, { "waitingForDebugger", true } }, "S1");
    (void)r.only(A);
    // S2 never appeared in an answer to A, so its owner can only come from the attach event seen
    // on S1.
    r.event("Network.requestWillBeSent", json::object(), "S2");
    (void)r.only(A);
    // The detach travels on the parent S1 and names the child in params. A still gets it, and only
    // afterwards do events on S2 stop.
    r.event("Target.detachedFromTarget", { { "sessionId", "S2" } }, "S1");
    (void)r.only(A);
    r.event("Network.requestWillBeSent", json::object(), "S2");
    EXPECT_TRUE(r.out.empty());
    // A browser-level attachment in A's context (a page's new window) makes its session A's.
    r.answer(r.send(A, 3, "Target.setAutoAttach", { { "autoAttach", true }, { "waitForDebuggerOnStart", true } }),
        json::object());
    // There is no parent session to inherit from, so the context decides. A's setAutoAttach just
    // above matters as well: a waiting target whose owner never asked for auto-attach is released
    // instead, as the next test shows.
    r.event("Target.attachedToTarget",
        { { "sessionId", "S3" }, { "targetInfo", targetInfo("Popup", "ctxA") }, { "waitingForDebugger", true } });
    (void)r.only(A);
    EXPECT_EQ(r.router.sessionOwner("S3"), A);
    r.event("Target.detachedFromTarget", { { "sessionId", "S3" } });
    (void)r.only(A);
    // BROWSER as the owner means that no client has the session.
    EXPECT_EQ(r.router.sessionOwner("S3"), MultiplexRouter::BROWSER);
    // Unknown sessions' events go nowhere.
    r.event("Page.loadEventFired", json::object(), "S9");
    EXPECT_TRUE(r.out.empty());
}

TEST(MultiplexRouter, ReleasesWaitingTargetsNobodyWillRun)
{
    Router r;
    r.makeContext(A, "ctxA"); // A never turns auto-attach on
    r.makeContext(B, "ctxB");
    // The setting holds for the whole shared browser, so B's request also pauses new targets in
    // contexts that are not B's.
    r.answer(r.send(B, 1, "Target.setAutoAttach", { { "autoAttach", true }, { "waitForDebuggerOnStart", true } }),
        json::object());
    // First a context whose owner never asked for auto-attach, then one without an owner. In both,
    // no client would resume the target and it would stay paused.
    for (const char* context : { "ctxA", "ctxNobody" }) {
        SCOPED_TRACE(context);
        r.event("Target.attachedToTarget",
            { { "sessionId", "W" }, { "targetInfo", targetInfo("T", context) }, { "waitingForDebugger", true } });
        EXPECT_EQ(r.recipients(), (std::vector<ClientId> { MultiplexRouter::BROWSER, MultiplexRouter::BROWSER }));
        // The order counts: the resume is sent on session W itself, so it has to go out before the
        // detach ends that session.
        EXPECT_EQ(r.browserMethods(),
            (std::vector<std::string> { "Runtime.runIfWaitingForDebugger", "Target.detachFromTarget" }));
        EXPECT_EQ(json::parse(r.out.front().message)["sessionId"], "W");
    }
    // Not waiting (someone's explicit attach): nothing to release; its client learns it from the answer.
    r.event("Target.attachedToTarget", { { "sessionId", "X" }, { "targetInfo", targetInfo("T", "ctxNobody") } });
    EXPECT_TRUE(r.out.empty());
}

TEST(MultiplexRouter, KeepsSharedSettingsOnWhileAnyClientWantsThem)
{
    Router r;
    constexpr ClientId C = 3;
    r.router.addClient(C);
    const json on { { "autoAttach", true }, { "waitForDebuggerOnStart", true }, { "flatten", true } };
    const json off { { "autoAttach", false }, { "waitForDebuggerOnStart", false }, { "flatten", true } };
    // The browser's answer to this is never played, so B and C below are answered by the router
    // even while the first command is still outstanding.
    EXPECT_NE(r.send(A, 5, "Target.setAutoAttach", on), 0); // the first turns it on
    EXPECT_EQ(r.send(B, 5, "Target.setAutoAttach", on), 0); // already on: answered here
    EXPECT_EQ(r.only(B)["id"], 5);
    EXPECT_EQ(r.send(C, 5, "Target.setAutoAttach", on), 0);
    // Traced through: A, B and C want it, then B and C after this line, then C alone once B is
    // removed, then nobody. Only that last step may send a command to the browser.
    EXPECT_EQ(r.send(A, 6, "Target.setAutoAttach", off), 0); // B and C still want it
    EXPECT_EQ(r.only(A)["id"], 6);
    r.out = r.router.removeClient(B);
    EXPECT_TRUE(r.out.empty());
    r.out = r.router.removeClient(C); // the last one goes: off
    ASSERT_EQ(r.browserMethods(), std::vector<std::string> { "Target.setAutoAttach" });
    EXPECT_EQ(json::parse(r.out.front().message)["params"]["autoAttach"], false);
}

TEST(MultiplexRouter, DisposesOfTheContextsOfAClientThatGoes)
{
    Router r;
    r.makeContext(A, "ctx1");
    r.answer(r.send(A, 2, "Target.attachToTarget", { { "targetId", "P" } }), { { "sessionId", "S1" } });
    // Left unanswered on purpose: when A goes, this context may come to exist in the browser, but
    // its id is not known yet.
    const std::int64_t late = r.send(A, 3, "Target.createBrowserContext");
    const std::int64_t pending = r.send(A, 4, "Browser.getVersion");
    r.out = r.router.removeClient(A);
    // Only ctx1 can be disposed of now. The session S1 and the two unanswered commands cause no
    // commands of their own.
    ASSERT_EQ(r.browserMethods(), std::vector<std::string> { "Target.disposeBrowserContext" });
    EXPECT_EQ(json::parse(r.out.front().message)["params"]["browserContextId"], "ctx1");
    EXPECT_EQ(r.router.sessionOwner("S1"), MultiplexRouter::BROWSER);
    r.answer(pending, json::object()); // its answers go nowhere
    EXPECT_TRUE(r.out.empty());
    // The router must therefore keep the waiting entry of a creation after its client is gone.
    // Dropping it with the others would leave ctx2 in the browser with nobody to dispose of it.
    r.answer(late, { { "browserContextId", "ctx2" } }); // made after it went: disposed of too
    ASSERT_EQ(r.browserMethods(), std::vector<std::string> { "Target.disposeBrowserContext" });
    EXPECT_EQ(json::parse(r.out.front().message)["params"]["browserContextId"], "ctx2");
    // The client disposing of its own context itself: the context is forgotten with the answer.
    r.makeContext(B, "ctx3");
    r.answer(r.send(B, 7, "Target.disposeBrowserContext", { { "browserContextId", "ctx3" } }), json::object());
    EXPECT_EQ(r.router.contextOwner("ctx3"), MultiplexRouter::BROWSER);
    // As ctx3 was forgotten, B's leaving must not ask the browser to dispose of it a second time.
    r.out = r.router.removeClient(B);
    EXPECT_TRUE(r.browserMethods().empty());
}

TEST(MultiplexRouter, RefusesWhatWouldReachAnotherClientOrEndTheBrowser)
{
    Router r;
    r.makeContext(A, "ctxA");
    // No targetCreated event is played, so the router can tell that P is A's only from A's own
    // commands and their answers.
    r.answer(r.send(A, 1, "Target.createTarget", { { "browserContextId", "ctxA" } }), { { "targetId", "P" } });
    r.answer(r.send(A, 2, "Target.attachToTarget", { { "targetId", "P" } }), { { "sessionId", "SA" } });
    struct Case {
        const char* name;
        std::string method;
        json params;
        std::string sessionId;
    };
    const Case cases[] = {
        { "another client's session", "Runtime.evaluate", { { "expression", "1" } }, "SA" },
        { "another client's context", "Target.createTarget",
            { { "url", "about:blank" }, { "browserContextId", "ctxA" } }, "" },
        { "disposing of another's context", "Target.disposeBrowserContext", { { "browserContextId", "ctxA" } }, "" },
        { "attaching to another client's page", "Target.attachToTarget", { { "targetId", "P" } }, "" },
        { "closing the browser", "Browser.close", json::object(), "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 0 means that nothing went to the browser. A refusal sent along with a forwarded command
        // would still fail here.
        EXPECT_EQ(r.send(B, 11, c.method, c.params, c.sessionId), 0);
        const json answer = r.only(B);
        // The refusal carries B's own id, so the caller gets an error for that command instead of
        // waiting for its deadline.
        EXPECT_EQ(answer["id"], 11);
        EXPECT_TRUE(answer.contains("error"));
    }
    // The refused dispose must not have changed the records either: A keeps its context.
    EXPECT_EQ(r.router.contextOwner("ctxA"), A);
}

TEST(MultiplexRouter, DropsBrokenBrowserMessages)
{
    Router r;
    r.makeContext(A, "ctxA");
    // Covers text that is no JSON, valid JSON that is no object, ids that are a string or a
    // fraction, and fields of the wrong type or absent. The attach and detach messages get past
    // the method check and fail only when their params are read.
    for (const char* message : { "", "[]", "7", "{", "{\"id\":\"x\"}", "{\"id\":1.5}", "{\"method\":3}",
             "{\"method\":\"Target.attachedToTarget\",\"params\":[]}",
             "{\"method\":\"Target.attachedToTarget\",\"params\":{\"targetInfo\":3,\"sessionId\":{}}}",
             "{\"method\":\"Target.detachedFromTarget\"}", "{\"sessionId\":5,\"method\":\"X\"}" }) {
        SCOPED_TRACE(message);
        EXPECT_NO_THROW(r.out = r.router.fromBrowser(message));
        EXPECT_TRUE(r.out.empty());
    }
}

// What the router drops is named in its debug lines, not shown: an answer nobody waits for may
// hold a page's body, an event nobody owns a form's posted values.
TEST(MultiplexRouter, DebugLinesOfDroppedMessagesLeaveOutWhatTheyCarry)
{
    const std::string secret = "s3cret-Pw";
    // Must exist before the messages are played, since the lines are read back from it at the end.
    const ostrel::test::LogCapture debug("MultiplexRouter");
    Router r;
    // The router handed out no ids in this test, so nobody waits for 4242.
    r.out = r.router.fromBrowser(json { { "id", 4242 }, { "result", { { "body", "echo " + secret } } } }.dump());
    EXPECT_TRUE(r.out.empty());
    r.out = r.router.fromBrowser(json { { "method", "Network.requestWillBeSent" },
        { "params", { { "request", { { "postData", "password=" + secret } } } } } }
                                     .dump());
    EXPECT_TRUE(r.out.empty());
    const std::string logged = debug.text();
    // These two checks prove that the drops were logged at all. Without them, the check for the
    // secret would also pass on an empty log.
    EXPECT_NE(logged.find("4242"), std::string::npos) << logged;
    EXPECT_NE(logged.find("Network.requestWillBeSent"), std::string::npos) << logged;
    EXPECT_EQ(logged.find(secret), std::string::npos) << logged;
}

namespace {

// The browser's end of the pipe, played on the multiplexer's thread: every command sent is
// handed to `answer`, which queues what the browser writes back. Thread-safe: the test adds
// events and closes it from its own thread.
class FakeBrowser : public InterruptibleTransport {
public:
    // When empty, commands are still recorded but get no reply.
    std::function<void(const json& command, FakeBrowser& self)> answer;

    void send(std::string_view message) override
    {
        const json command = json::parse(message);
        {
            // The lock covers the recording only. `answer` usually calls write(), which takes the
            // same non-recursive mutex, so calling it with the lock held would deadlock.
            const std::lock_guard lock(m_mutex);
            m_sent.push_back(command);
        }
        if (answer)
            answer(command, *this);
    }
    std::optional<std::string> receive(Deadline until) override
    {
        std::unique_lock lock(m_mutex);
        // The state is tested before sleeping, so a message, close or interrupt that came before
        // this call is not missed.
        m_changed.wait_until(lock, until, [this] { return !m_inbox.empty() || m_closed || m_interrupted; });
        // One interrupt ends one receive. If a message is waiting as well, the message is returned
        // and the interrupt is used up with it.
        m_interrupted = false;
        // Deadline, interrupt and close all end up here as nullopt; isClosed() is what tells a
        // close from the others.
        if (m_inbox.empty())
            return std::nullopt;
        std::string message = std::move(m_inbox.front());
        m_inbox.pop_front();
        return message;
    }
    bool isClosed() const override
    {
        const std::lock_guard lock(m_mutex);
        // Reports closed only once the inbox is drained, so what was written before close() is
        // still received.
        return m_closed && m_inbox.empty();
    }
    std::string closeReason() const override { return "the browser closed its pipe; last line: boom"; }
    void interrupt() override
    {
        {
            const std::lock_guard lock(m_mutex);
            m_interrupted = true;
        }
        m_changed.notify_all();
    }

    void write(const json& message)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_inbox.push_back(message.dump());
        }
        m_changed.notify_all();
    }
    // Echoes the id as it arrived, which is the router's number and not the client's.
    void reply(const json& command, const json& result) { write({ { "id", command["id"] }, { "result", result } }); }
    void close()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_closed = true;
        }
        m_changed.notify_all();
    }
    // Returns a copy made under the lock, so a test can walk through it while the multiplexer's
    // thread goes on recording commands.
    [[nodiscard]] std::vector<json> sent() const
    {
        const std::lock_guard lock(m_mutex);
        return m_sent;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::string> m_inbox;
    std::vector<json> m_sent;
    bool m_closed = false;
    bool m_interrupted = false;
};

struct Shared {
    // Usable only while `multiplexer` is alive. It is taken before the unique_ptr is moved into
    // start().
    FakeBrowser* browser = nullptr; // owned by the multiplexer
    std::shared_ptr<BrowserMultiplexer> multiplexer;
};

// A multiplexer over a browser that numbers the contexts it makes ("ctx1", ...) and answers
// everything else with an empty result.
Shared makeShared()
{
    auto browser = std::make_unique<FakeBrowser>();
    Shared shared { browser.get(), nullptr };
    int contexts = 0;
    // The counter lives inside the stored lambda, hence `mutable`: it carries on between commands,
    // and each makeShared() begins again at ctx1. The handler is set before start(), so no command
    // can arrive without one.
    browser->answer = [contexts](const json& command, FakeBrowser& self) mutable {
        if (command["method"] == "Target.createBrowserContext")
            self.reply(command, { { "browserContextId", "ctx" + std::to_string(++contexts) } });
        else
            self.reply(command, json::object());
    };
    shared.multiplexer = BrowserMultiplexer::start(std::move(browser));
    return shared;
}

} // namespace

OSTREL_TEST_LABEL(BrowserMultiplexer, threads);

TEST(BrowserMultiplexer, GivesEachConnectionItsOwnAnswersAndEvents)
{
    Shared shared = makeShared();
    Connection first(shared.multiplexer->openClient(), "browser");
    Connection second(shared.multiplexer->openClient(), "browser");
    const json firstContext = first.root().call("Target.createBrowserContext", json::object(), soon());
    const json secondContext = second.root().call("Target.createBrowserContext", json::object(), soon());
    ASSERT_NE(firstContext["browserContextId"], secondContext["browserContextId"]);
    // Declared before the subscriptions, whose callbacks refer to them, so the counters are
    // destroyed after those.
    int firstSeen = 0;
    int secondSeen = 0;
    const Subscription a = first.root().on("Target.targetCreated", [&](const json&) { ++firstSeen; });
    const Subscription b = second.root().on("Target.targetCreated", [&](const json&) { ++secondSeen; });
    shared.browser->write({ { "method", "Target.targetCreated" },
        { "params", { { "targetInfo", targetInfo("T", secondContext["browserContextId"]) } } } });
    // The second's event is delivered before the answer to its next call, which the browser
    // writes after it.
    (void)second.root().call("Browser.getVersion", json::object(), soon());
    second.processEvents(Deadline());
    // The multiplexer handled the event before the second's answer, so a copy wrongly sent to the
    // first would already be waiting for it here.
    first.processEvents(Deadline());
    EXPECT_EQ(secondSeen, 1);
    EXPECT_EQ(firstSeen, 0);
}

TEST(BrowserMultiplexer, ClosesEveryClientWithTheBrowsersReason)
{
    Shared shared = makeShared();
    Connection first(shared.multiplexer->openClient(), "browser");
    Connection second(shared.multiplexer->openClient(), "browser");
    shared.browser->answer = nullptr; // never answers again
    shared.browser->close();
    // Whether a client's call starts before or after the multiplexer notices the close, it must
    // fail as Closed and carry the text from closeReason().
    for (Connection* connection : { &first, &second }) {
        std::string message;
        EXPECT_EQ(
            failureKind([&] { (void)connection->root().call("Browser.getVersion", json::object(), soon()); }, &message),
            DevToolsError::Kind::Closed);
        EXPECT_NE(message.find("boom"), std::string::npos) << message;
    }
    EXPECT_TRUE(shared.multiplexer->isClosed());
    // Opening a client on a closed multiplexer still succeeds; the failure shows at its first
    // call.
    Connection late(shared.multiplexer->openClient(), "browser");
    EXPECT_EQ(failureKind([&] { (void)late.root().call("Browser.getVersion", json::object(), soon()); }),
        DevToolsError::Kind::Closed);
}

TEST(BrowserMultiplexer, DisposesOfAClosedClientsContextWhileTheBrowserStays)
{
    Shared shared = makeShared();
    Connection staying(shared.multiplexer->openClient(), "browser");
    // Kept outside the block because the id is compared after its connection is gone.
    std::string context;
    {
        // The end of this block destroys the connection, and that alone has to trigger the
        // dispose; the test sends no command for it.
        Connection going(shared.multiplexer->openClient(), "browser");
        context = going.root().call("Target.createBrowserContext", json::object(), soon())["browserContextId"];
    }
    // The dispose goes out before anything the staying client sends after the other closed.
    (void)staying.root().call("Browser.getVersion", json::object(), soon());
    const std::vector<json> sent = shared.browser->sent();
    const auto dispose = std::find_if(sent.begin(), sent.end(),
        [](const json& command) { return command["method"] == "Target.disposeBrowserContext"; });
    // Stops the test here, since the next line would otherwise dereference the end iterator.
    ASSERT_NE(dispose, sent.end());
    EXPECT_EQ((*dispose)["params"]["browserContextId"], context);
}
