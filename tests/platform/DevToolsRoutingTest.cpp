// The DevTools layer's framing, address checks and message routing, against a scripted transport.
#include "platform/devtools/Connection.h"
#include "platform/devtools/LoopbackUrl.h"
#include "platform/devtools/MessageFramer.h"
#include "tests/platform/DevToolsTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>

using namespace ostrel::devtools;
using nlohmann::json;
using ostrel::test::failureKind;
using namespace std::string_literals;

namespace {

// Plays the browser: every message sent is parsed and handed to `answer`, which queues what the
// browser would write back.
class ScriptedTransport : public Transport {
public:
    std::function<void(const json& command, ScriptedTransport& self)> answer;
    std::deque<std::string> inbox;
    std::vector<json> sent;
    bool closed = false;
    Clock::duration longestWait {}; // the longest a receive() was allowed to block

    void send(std::string_view message) override
    {
        sent.push_back(json::parse(message));
        if (answer)
            answer(sent.back(), *this);
    }
    std::optional<std::string> receive(Deadline until) override
    {
        longestWait = std::max(longestWait, until - Clock::now());
        if (inbox.empty())
            return std::nullopt;
        std::string message = inbox.front();
        inbox.pop_front();
        return message;
    }
    bool isClosed() const override { return closed && inbox.empty(); }
    std::string closeReason() const override { return closed ? "pipe closed; last line: boom" : ""; }
    void reply(const json& command, const json& result)
    {
        inbox.push_back(json { { "id", command["id"] }, { "result", result } }.dump());
    }
};

struct Routed {
    std::unique_ptr<Connection> connection;
    ScriptedTransport* transport;
};

Routed makeConnection()
{
    auto transport = std::make_unique<ScriptedTransport>();
    ScriptedTransport* raw = transport.get();
    return { std::make_unique<Connection>(std::move(transport), "browser"), raw };
}

const Deadline SHORT() { return deadlineAfter(std::chrono::milliseconds(50)); }

} // namespace

TEST(MessageFramer, SplitsAtNulAcrossChunks)
{
    MessageFramer framer;
    EXPECT_TRUE(framer.append("{\"a\":1}"));
    EXPECT_FALSE(framer.next()); // not ended yet
    EXPECT_TRUE(framer.append("\0{\"b\""s));
    EXPECT_TRUE(framer.append(":2}\0\0x"s));
    EXPECT_EQ(framer.next(), "{\"a\":1}");
    EXPECT_EQ(framer.next(), "{\"b\":2}");
    EXPECT_EQ(framer.next(), ""); // an empty message is still one message
    EXPECT_FALSE(framer.next());
    EXPECT_TRUE(framer.append("\0"s));
    EXPECT_EQ(framer.next(), "x");
}

TEST(MessageFramer, RefusesAMessageThatNeverEnds)
{
    MessageFramer framer(10);
    EXPECT_TRUE(framer.append("0123456789\0"s)); // exactly the limit is fine
    EXPECT_EQ(framer.next(), "0123456789");
    EXPECT_TRUE(framer.append("01234"));
    EXPECT_FALSE(framer.append("567890"));
    EXPECT_TRUE(framer.isOverflowed());
    EXPECT_FALSE(framer.append("\0"s));
    EXPECT_FALSE(framer.next());
}

TEST(LoopbackUrl, AcceptsOnlyLoopbackEndpoints)
{
    struct Case {
        const char* url;
        const char* scheme;
        bool ok;
        const char* host;
        int port;
        const char* target;
    };
    const Case cases[] = {
        { "ws://127.0.0.1:9222/devtools/browser/ab-cd", "ws", true, "127.0.0.1", 9222, "/devtools/browser/ab-cd" },
        { "ws://localhost:1/x?y=1", "ws", true, "127.0.0.1", 1, "/x?y=1" },
        { "ws://[::1]:65535", "ws", true, "::1", 65535, "/" },
        { "http://127.0.0.1:80/json", "http", true, "127.0.0.1", 80, "/json" },
        { "ws://10.0.0.1:9222/devtools/browser/x", "ws", false, "", 0, "" },
        { "ws://127.0.0.1.evil.org:9222/", "ws", false, "", 0, "" },
        { "ws://user@127.0.0.1:9222/", "ws", false, "", 0, "" },
        { "ws://127.0.0.1/", "ws", false, "", 0, "" },
        { "ws://127.0.0.1:0/", "ws", false, "", 0, "" },
        { "ws://127.0.0.1:65536/", "ws", false, "", 0, "" },
        { "ws://127.0.0.1:92x2/", "ws", false, "", 0, "" },
        { "wss://127.0.0.1:9222/", "ws", false, "", 0, "" },
        { "ws:/127.0.0.1:9222/", "ws", false, "", 0, "" },
        { "ws://[::1/", "ws", false, "", 0, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const auto url = parseLoopbackUrl(c.url, c.scheme);
        ASSERT_EQ(url.has_value(), c.ok);
        if (url) {
            EXPECT_EQ(url->host, c.host);
            EXPECT_EQ(url->port, c.port);
            EXPECT_EQ(url->target, c.target);
        }
    }
}

TEST(Connection, RoutesAnswersPastStrayAndBrokenMessages)
{
    Routed routed = makeConnection();
    auto& connection = routed.connection;
    ScriptedTransport* transport = routed.transport;
    int rootEvents = 0;
    const Subscription subscription = connection->root().on("Some.event", [&](const json& params) {
        EXPECT_EQ(params.value("n", 0), 7);
        ++rootEvents;
    });
    transport->answer = [](const json& command, ScriptedTransport& self) {
        self.inbox.push_back("not json at all");
        self.inbox.push_back("[1,2,3]");
        self.inbox.push_back(R"({"id":"1","result":{}})");
        self.inbox.push_back(R"({"id":424242,"result":{}})");
        self.inbox.push_back(R"({"method":"Some.event","sessionId":"nobody","params":{"n":1}})");
        self.inbox.push_back(R"({"method":"Some.event","params":{"n":7}})");
        self.inbox.push_back(R"({"noIdNoMethod":true})");
        self.reply(command, { { "v", 1 } });
    };
    EXPECT_EQ(connection->root().call("A.b", json::object(), SHORT()), json({ { "v", 1 } }));
    EXPECT_EQ(rootEvents, 0) << "events wait while a call waits";
    connection->processEvents(Deadline());
    EXPECT_EQ(rootEvents, 1);

    transport->answer = [](const json& command, ScriptedTransport& self) {
        self.inbox.push_back(
            json { { "id", command["id"] }, { "error", { { "code", -32601 }, { "message", "'X.y' wasn't found" } } } }
                .dump());
    };
    std::string message;
    EXPECT_EQ(failureKind([&] { (void)connection->root().call("X.y", json::object(), SHORT()); }, &message),
        DevToolsError::Kind::Protocol);
    EXPECT_NE(message.find("X.y"), std::string::npos) << message;
    EXPECT_NE(message.find("wasn't found"), std::string::npos) << message;
}

// Debug lines name each message, its session and size, never what it carries: a page's body (a
// password the server echoes back), a form's posted values, text typed into a page.
TEST(Connection, DebugLinesLeaveOutWhatMessagesCarry)
{
    const std::string secret = "s3cret-Pw";
    const ostrel::test::LogCapture debug("Connection");
    Routed routed = makeConnection();
    auto& connection = routed.connection;
    routed.transport->answer = [&secret](const json& command, ScriptedTransport& self) {
        self.inbox.push_back(json { { "method", "Network.requestWillBeSent" },
            { "params", { { "request", { { "postData", "user=me&password=" + secret } } } } } }
                                 .dump());
        self.reply(command, { { "body", "<p>Signed in with " + secret + "</p>" }, { "base64Encoded", false } });
    };
    EXPECT_EQ(connection->root().call("Network.getResponseBody", { { "requestId", "7" } }, SHORT())["body"],
        "<p>Signed in with " + secret + "</p>");
    static_cast<void>(connection->root().call("Input.insertText", { { "text", secret } }, SHORT()));
    connection->processEvents(Deadline());
    const std::string logged = debug.text();
    for (const char* named : { "SEND 1 Network.getResponseBody", "SEND 2 Input.insertText", "RECV answer 1",
             "RECV Network.requestWillBeSent" })
        EXPECT_NE(logged.find(named), std::string::npos) << named << "\n" << logged;
    EXPECT_EQ(logged.find(secret), std::string::npos) << logged;
}

TEST(Connection, SessionEndingFailsOnlyItsOwnCalls)
{
    struct Case {
        const char* event;
        bool onRoot; // detach is told to the parent, a crash to the target itself
        DevToolsError::Kind kind;
        Session::State state;
    };
    const Case cases[] = {
        { "Target.detachedFromTarget", true, DevToolsError::Kind::Closed, Session::State::Detached },
        { "Inspector.targetCrashed", false, DevToolsError::Kind::Crashed, Session::State::Crashed },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        Routed routed = makeConnection();
        auto& connection = routed.connection;
        ScriptedTransport* transport = routed.transport;
        transport->answer = [&](const json& command, ScriptedTransport& self) {
            const std::string method = command["method"];
            if (method == "Target.attachToTarget") {
                self.inbox.push_back(json { { "method", "Target.attachedToTarget" },
                    { "params", { { "sessionId", "S1" }, { "targetInfo", { { "targetId", "T1" } } } } } }
                                         .dump());
                self.reply(command, { { "sessionId", "S1" } });
            } else if (method == "Hang.forever") {
                json event { { "method", c.event }, { "params", { { "sessionId", "S1" } } } };
                if (!c.onRoot)
                    event["sessionId"] = "S1";
                self.inbox.push_back(event.dump());
            } else {
                self.reply(command, json::object());
            }
        };
        const std::shared_ptr<Session> page = connection->attach("T1", SHORT());
        EXPECT_EQ(page->getTargetId(), "T1");
        EXPECT_EQ(transport->sent.back().value("params", json()).value("flatten", false), true);
        std::string message;
        EXPECT_EQ(failureKind([&] { (void)page->call("Hang.forever", json::object(), SHORT()); }, &message), c.kind);
        EXPECT_NE(message.find("Hang.forever"), std::string::npos) << message;
        EXPECT_NE(message.find("T1"), std::string::npos) << message;
        EXPECT_EQ(page->getState(), c.state);
        const std::size_t sentBefore = transport->sent.size();
        EXPECT_EQ(failureKind([&] { (void)page->call("Other.call", json::object(), SHORT()); }), c.kind);
        EXPECT_EQ(transport->sent.size(), sentBefore) << "nothing is sent to an ended target";
        EXPECT_NO_THROW((void)connection->root().call("Still.works", json::object(), SHORT()));
    }
}

TEST(Connection, ClosedTransportFailsEveryCallWithTheReason)
{
    Routed routed = makeConnection();
    auto& connection = routed.connection;
    ScriptedTransport* transport = routed.transport;
    transport->answer = [](const json& command, ScriptedTransport& self) {
        if (command["method"] == "Target.attachToTarget") {
            self.inbox.push_back(json { { "method", "Target.attachedToTarget" },
                { "params", { { "sessionId", "S1" }, { "targetInfo", { { "targetId", "T1" } } } } } }
                                     .dump());
            self.reply(command, { { "sessionId", "S1" } });
        } else {
            self.closed = true;
        }
    };
    const std::shared_ptr<Session> page = connection->attach("T1", SHORT());
    std::string message;
    EXPECT_EQ(failureKind([&] { (void)page->call("Page.navigate", json::object(), SHORT()); }, &message),
        DevToolsError::Kind::Closed);
    EXPECT_NE(message.find("Page.navigate"), std::string::npos) << message;
    EXPECT_NE(message.find("last line: boom"), std::string::npos) << message;
    EXPECT_TRUE(connection->isClosed());
    EXPECT_EQ(page->getState(), Session::State::Closed);
    EXPECT_EQ(failureKind([&] { (void)connection->root().call("Browser.getVersion", json::object(), SHORT()); }),
        DevToolsError::Kind::Closed);
    EXPECT_EQ(
        failureKind([&] { (void)page->waitForEvent("Page.loadEventFired", SHORT()); }), DevToolsError::Kind::Closed);
}

TEST(Connection, SubscriptionsEndWithTheirHandles)
{
    Routed routed = makeConnection();
    auto& connection = routed.connection;
    ScriptedTransport* transport = routed.transport;
    std::vector<std::string> seen;
    Subscription first = connection->root().on("E.v", [&](const json&) { seen.push_back("first"); });
    Subscription second;
    {
        Subscription scoped = connection->root().on("E.v", [&](const json&) { seen.push_back("scoped"); });
        second = connection->root().on("E.v", [&](const json&) {
            seen.push_back("second");
            first.reset(); // a handler may end another subscription
        });
        transport->inbox.push_back(R"({"method":"E.v","params":{}})");
        connection->processEvents(Deadline());
    }
    transport->inbox.push_back(R"({"method":"E.v","params":{}})");
    transport->inbox.push_back(R"({"method":"E.other","params":{}})");
    connection->processEvents(Deadline());
    EXPECT_EQ(seen, (std::vector<std::string> { "first", "scoped", "second", "second" }));
}

TEST(Connection, PumpedCallNeverHoldsTheThreadForLong)
{
    // Like Qt WebEngine: the answer only comes once the caller's own event loop has run.
    Routed routed = makeConnection();
    auto& connection = routed.connection;
    ScriptedTransport* transport = routed.transport;
    json command;
    transport->answer = [&](const json& sent, ScriptedTransport&) { command = sent; };
    int pumped = 0;
    const json result
        = connection->root().call("Runtime.evaluate", json::object(), deadlineAfter(std::chrono::seconds(5)), [&] {
              if (++pumped == 5)
                  transport->reply(command, { { "value", "answered" } });
          });
    EXPECT_EQ(result, json({ { "value", "answered" } }));
    EXPECT_EQ(pumped, 5);
    EXPECT_LE(transport->longestWait, std::chrono::milliseconds(2));

    // Without a pump the same wait blocks on the transport up to the deadline.
    transport->answer = [](const json& sent, ScriptedTransport& self) { self.reply(sent, json::object()); };
    (void)connection->root().call("Runtime.evaluate", json::object(), deadlineAfter(std::chrono::seconds(5)));
    EXPECT_GT(transport->longestWait, std::chrono::seconds(4));
}

TEST(Connection, SessionsOutlivingTheirConnectionReportClosed)
{
    Routed routed = makeConnection();
    auto& connection = routed.connection;
    ScriptedTransport* transport = routed.transport;
    transport->answer = [](const json& command, ScriptedTransport& self) {
        self.inbox.push_back(json { { "method", "Target.attachedToTarget" },
            { "params", { { "sessionId", "S1" }, { "targetInfo", { { "targetId", "T1" } } } } } }
                                 .dump());
        self.reply(command, { { "sessionId", "S1" } });
    };
    const std::shared_ptr<Session> page = connection->attach("T1", SHORT());
    const Subscription subscription = page->on("Page.loadEventFired", [](const json&) {});
    connection.reset();
    EXPECT_EQ(page->getState(), Session::State::Closed);
    EXPECT_EQ(failureKind([&] { (void)page->call("Runtime.evaluate", json::object(), SHORT()); }),
        DevToolsError::Kind::Closed);
    EXPECT_EQ(
        failureKind([&] { (void)page->waitForEvent("Page.loadEventFired", SHORT()); }), DevToolsError::Kind::Closed);
}
