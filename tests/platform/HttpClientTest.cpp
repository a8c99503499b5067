#include "platform/http/HttpClient.h"
#include "base/Logging.h"
#include "platform/http/Forms.h"
#include "platform/http/HttpError.h"

#include "tests/support/HttpFixtureServer.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TestTiming.h"

#include <gtest/gtest.h>
#include <log4cpp/Category.hh>
#include <log4cpp/OstreamAppender.hh>
#include <log4cpp/PatternLayout.hh>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <csignal>
#include <functional>
#include <stop_token>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace ostrel::http {
namespace {

using test::HttpFixtureServer;
using namespace std::chrono_literals;

std::string httpbin(std::string_view path) { return HttpFixtureServer::httpbin().url(path); }

// Direct connections: a proxy in the environment must not see loopback test traffic.
std::unique_ptr<HttpClient> makeClient()
{
    auto client = std::make_unique<HttpClient>();
    client->setProxy("");
    return client;
}

HttpRequest get(std::string url)
{
    HttpRequest request;
    request.url = std::move(url);
    return request;
}

nlohmann::json echo(const HttpResponse& response)
{
    EXPECT_EQ(response.status, 200) << response.body;
    return nlohmann::json::parse(response.body);
}

TEST(HttpClient, GetSendsHeadersAndReportsResponse)
{
    auto client = makeClient();
    client->setUserAgent("Ostrel Web Test Session");
    HttpRequest request = get(httpbin("/get?q=1"));
    request.headers = { { "X-First", "one" }, { "X-Second", "two: with colon" }, { "X-Empty", "" } };
    const HttpResponse response = client->send(request);
    const auto json = echo(response);
    EXPECT_EQ(response.reason, "OK");
    EXPECT_EQ(response.header("content-type"), "application/json");
    EXPECT_EQ(json["headers"]["X-First"], "one");
    EXPECT_EQ(json["headers"]["X-Second"], "two: with colon");
    EXPECT_EQ(json["headers"]["X-Empty"], "");
    EXPECT_EQ(json["headers"]["User-Agent"], "Ostrel Web Test Session");
    EXPECT_EQ(json["args"]["q"], "1");
    EXPECT_EQ(response.finalUrl, request.url);
    EXPECT_TRUE(response.redirects.empty());
    EXPECT_GT(response.timing.total.count(), 0);
    EXPECT_LE(response.timing.firstByte, response.timing.total);
    EXPECT_LE(response.timing.connect, response.timing.firstByte);

    // The client is reused: options of one request must not leak into the next.
    HttpRequest head = get(httpbin("/get"));
    head.method = "HEAD";
    const HttpResponse headResponse = client->send(head);
    EXPECT_EQ(headResponse.status, 200);
    EXPECT_TRUE(headResponse.body.empty());
    EXPECT_FALSE(echo(client->send(get(httpbin("/get"))))["headers"].contains("X-First"));
}

// Drives its loop itself while its one exchange runs.
struct DrivingTask final : TransferLoop::Task {
    TransferLoop loop;
    void suspend() override
    {
        while (loop.poll(10ms).empty()) { }
    }
};

// Plays on a client of its own handle, then on one that a loop lends handles to.
template <typename Play> void onOwnAndLentHandles(const Play& play)
{
    DrivingTask task;
    auto own = makeClient();
    auto lent = makeClient();
    lent->setLoop(&task.loop, &task);
    for (HttpClient* client : { own.get(), lent.get() }) {
        SCOPED_TRACE(client == own.get() ? "own handle" : "lent handle");
        play(*client);
    }
}

// Plays every case once on the clients (check: client, its index, case). With two they take turns
// half the cases apart: each meets a handle the other set up for another kind of request.
template <typename Case, std::size_t N, typename Check>
void playInTurns(const std::vector<HttpClient*>& clients, const Case (&cases)[N], const Check& check)
{
    for (std::size_t i = 0; i < N; ++i) {
        for (std::size_t k = 0; k < clients.size(); ++k) {
            const Case& c = cases[(i + k * N / 2) % N];
            SCOPED_TRACE(std::string(c.name) + (k > 0 ? " (other client)" : ""));
            check(*clients[k], k, c);
        }
    }
}

// A client keeps what one plain GET shares with the next set on its handle: whatever else a
// request sets (a verb, a body, credentials, an encoding, headers, a time-out that failed it)
// must reach that request alone, in any order. So on its own handle, on the handles a loop lends
// it, and when two clients of a loop take turns on one handle (each sending on the handle the
// other gave back last): nothing of one client's requests reaches the other's.
TEST(HttpClient, NoRequestInheritsTheOptionsOfTheOneBefore)
{
    struct Case {
        const char* name;
        std::string method;
        std::string body;
        bool credentials;
        std::optional<std::string> encoding;
        Headers headers;
    };
    const std::optional<std::string> none;
    const Case cases[] = {
        { "plain", "GET", "", false, none, {} },
        { "plain again", "GET", "", false, none, {} },
        { "post", "POST", "a=1", false, none, { { "Content-Type", "text/plain" } } },
        { "plain after post", "GET", "", false, none, {} },
        { "basic credentials", "GET", "", true, none, {} },
        { "plain after credentials", "GET", "", false, none, {} },
        { "encoding", "GET", "", false, "gzip", {} },
        { "plain after encoding", "GET", "", false, none, {} },
        { "header", "GET", "", false, none, { { "X-Once", "1" } } },
        { "plain after header", "GET", "", false, none, {} },
        { "delete", "DELETE", "", false, none, {} },
        { "plain after delete", "GET", "", false, none, {} },
    };
    const auto check = [](HttpClient& client, const Case& c) {
        HttpRequest request = get(httpbin("/anything"));
        request.method = c.method;
        request.body = c.body;
        request.acceptEncoding = c.encoding;
        request.headers = c.headers;
        if (c.credentials)
            request.serverCredentials = Credentials { "user", "passwd", Credentials::Use::SendBasic };
        const auto json = echo(client.send(request));
        EXPECT_EQ(json["method"], c.method);
        EXPECT_EQ(json["data"], c.body);
        EXPECT_EQ(json["headers"].contains("Authorization"), c.credentials);
        EXPECT_EQ(json["headers"].contains("Accept-Encoding"), c.encoding.has_value());
        EXPECT_EQ(json["headers"].contains("X-Once"), findHeader(c.headers, "X-Once").has_value());
        EXPECT_EQ(json["headers"].contains("Content-Type"), c.method == "POST");
    };
    DrivingTask task;
    auto own = makeClient();
    auto lent = makeClient();
    lent->setLoop(&task.loop, &task);
    auto other = makeClient();
    other->setLoop(&task.loop, &task);
    const std::vector<std::pair<const char*, std::vector<HttpClient*>>> setups = { { "own handle", { own.get() } },
        { "lent handle", { lent.get() } }, { "two clients taking turns", { lent.get(), other.get() } } };
    for (const auto& [setup, clients] : setups) {
        SCOPED_TRACE(setup);
        for (int round = 0; round < 2; ++round) {
            playInTurns(clients, cases, [&](HttpClient& client, std::size_t, const Case& c) { check(client, c); });
            // A request that fails leaves nothing behind either.
            HttpRequest slow = get(httpbin("/delay/2"));
            slow.timeout = 50ms;
            EXPECT_THROW(static_cast<void>(clients.front()->send(slow)), HttpError);
        }
        for (HttpClient* client : clients)
            EXPECT_EQ(echo(client->send(get(httpbin("/anything"))))["method"], "GET");
    }
}

// A plain GET after one of the same kind runs on the handle as that one left it: what curl holds
// of each exchange there (its address, the header lines, where the response goes, the error text,
// the stop token it asks) must be the new exchange's alone. Each case: the first exchange, then a
// second that must see nothing of it; on the client's own handle and on the handles a loop lends.
TEST(HttpClient, AKeptHandleCarriesNothingOfOneExchangeIntoTheNext)
{
    const std::string refused = "http://127.0.0.1:" + std::to_string(test::unusedLoopbackPort()) + "/nothing";
    std::stop_source firstStop;
    struct Case {
        const char* name;
        std::function<void(HttpClient&)> first;
        std::function<void(HttpClient&)> second;
    };
    const Case cases[] = {
        { "address",
            [](HttpClient& client) {
                EXPECT_EQ(echo(client.send(get(httpbin("/anything/first"))))["url"], httpbin("/anything/first"));
            },
            [](HttpClient& client) {
                EXPECT_EQ(echo(client.send(get(httpbin("/anything"))))["url"], httpbin("/anything"));
            } },
        { "header lines",
            [](HttpClient& client) {
                HttpRequest request = get(httpbin("/anything"));
                request.headers = { { "X-Once", "1" }, { "Referer", "http://first.invalid/" } };
                EXPECT_EQ(echo(client.send(request))["headers"]["X-Once"], "1");
            },
            [](HttpClient& client) {
                const auto json = echo(client.send(get(httpbin("/anything"))));
                EXPECT_FALSE(json["headers"].contains("X-Once"));
                EXPECT_FALSE(json["headers"].contains("Referer"));
            } },
        { "response",
            [](HttpClient& client) {
                const HttpResponse response = client.send(get(httpbin("/response-headers?X-Answer=first")));
                EXPECT_EQ(response.header("X-Answer"), "first");
            },
            [](HttpClient& client) {
                const HttpResponse response = client.send(get(httpbin("/anything")));
                EXPECT_FALSE(response.header("X-Answer").has_value());
                EXPECT_EQ(response.body.find("X-Answer"), std::string::npos);
                EXPECT_EQ(echo(response)["url"], httpbin("/anything"));
            } },
        { "error text",
            [&](HttpClient& client) {
                HttpRequest slow = get(httpbin("/delay/2"));
                slow.timeout = 50ms;
                slow.stop = firstStop.get_token(); // of the same kind as the second
                EXPECT_THROW(static_cast<void>(client.send(slow)), HttpError);
            },
            // Ended by a stop, of which curl writes no text in a loop.
            [&](HttpClient& client) {
                std::stop_source stopped;
                stopped.request_stop();
                for (HttpRequest request : { get(refused), get(httpbin("/delay/2")) }) {
                    request.stop = stopped.get_token();
                    try {
                        static_cast<void>(client.send(request));
                        ADD_FAILURE() << "no error";
                    } catch (const HttpError& error) {
                        EXPECT_EQ(error.getKind(), HttpError::Kind::Transport);
                        EXPECT_EQ(error.getDetail().find("imed out"), std::string::npos) << error.getDetail();
                    }
                }
            } },
        // The first exchange's token is stopped once it has ended: the second asks its own.
        { "stop token",
            [&](HttpClient& client) {
                HttpRequest request = get(httpbin("/anything"));
                request.stop = firstStop.get_token();
                EXPECT_EQ(client.send(request).status, 200);
                firstStop.request_stop();
            },
            [](HttpClient& client) {
                std::stop_source own;
                HttpRequest request = get(httpbin("/anything"));
                request.stop = own.get_token();
                EXPECT_EQ(client.send(request).status, 200);
                // Its own stop still ends it.
                own.request_stop();
                request.url = httpbin("/delay/3");
                const auto started = std::chrono::steady_clock::now();
                EXPECT_THROW(static_cast<void>(client.send(request)), HttpError);
                EXPECT_LT(std::chrono::steady_clock::now() - started, 2s * test::TIME_SCALE);
            } },
    };
    onOwnAndLentHandles([&](HttpClient& client) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            firstStop = std::stop_source();
            c.first(client);
            c.second(client);
        }
    });
}

// A stop asked from another thread while the server is silent ends the exchange: at once on the
// handles a loop lends (the loop hears of it), within about a second on the client's own handle
// (curl looks at the token while it waits).
TEST(HttpClient, AStopFromAnotherThreadEndsAnExchangeUnderWay)
{
    DrivingTask task;
    auto own = makeClient();
    auto lent = makeClient();
    lent->setLoop(&task.loop, &task);
    struct Case {
        const char* name;
        HttpClient* client;
        std::chrono::milliseconds within;
    };
    for (const Case& c : { Case { "own handle", own.get(), 1800ms }, Case { "lent handle", lent.get(), 700ms } }) {
        SCOPED_TRACE(c.name);
        std::stop_source stop;
        HttpRequest request = get(httpbin("/delay/5"));
        request.stop = stop.get_token();
        const auto started = std::chrono::steady_clock::now();
        std::thread stopper([&] {
            std::this_thread::sleep_for(300ms);
            stop.request_stop();
        });
        EXPECT_THROW(static_cast<void>(c.client->send(request)), HttpError);
        stopper.join();
        EXPECT_LT(std::chrono::steady_clock::now() - started, 300ms + c.within * test::TIME_SCALE);
        // The handle goes on, stop token or not.
        request.url = httpbin("/anything");
        request.stop = std::stop_source().get_token();
        EXPECT_EQ(c.client->send(request).status, 200);
        EXPECT_EQ(c.client->send(get(httpbin("/anything"))).status, 200);
    }
}

// The client's User-Agent and a request's Accept-Encoding go out once each, as header lines of
// the exchange: a request's own header of that name replaces them, and neither reaches a later
// request or another client's, on the client's own handle, on handles a loop lends, and when two
// clients of different User-Agents take turns on one handle. A gzip body still comes decoded.
TEST(HttpClient, SendsTheUserAgentAndEncodingOnceAndARequestsOwnHeaderWins)
{
    static HttpFixtureServer raw(test::fixturesDir() / "servers" / "raw_answers.py", {});
    struct Case {
        const char* name;
        std::optional<std::string> encoding;
        Headers headers;
        std::optional<std::string> userAgent; // expected; none: the client's
        std::optional<std::string> acceptEncoding; // expected; "*": any (curl's list)
    };
    const std::optional<std::string> none;
    const Case cases[] = {
        { "plain", none, {}, none, none },
        { "own user agent", none, { { "User-Agent", "Own/2" } }, "Own/2", none },
        { "gzip", "gzip", {}, none, "gzip" },
        { "every encoding", "", {}, none, "*" },
        { "own encoding", "gzip", { { "accept-encoding", "identity" } }, none, "identity" },
        { "plain after all", none, {}, none, none },
    };
    // Each header line of the request as received, by name without case.
    const auto received = [](const std::string& head, std::string_view name) {
        std::vector<std::string> values;
        std::istringstream lines(head);
        for (std::string line; std::getline(lines, line);) {
            if (const auto header = parseHeaderLine(line); header && equalsIgnoreCase(header->name, name))
                values.push_back(header->value);
        }
        return values;
    };
    const auto check = [&](HttpClient& client, const std::string& clientAgent, const Case& c) {
        HttpRequest request = get(raw.url("/request-head"));
        request.acceptEncoding = c.encoding;
        request.headers = c.headers;
        const HttpResponse response = client.send(request);
        ASSERT_EQ(response.status, 200);
        EXPECT_EQ(
            received(response.body, "User-Agent"), std::vector<std::string> { c.userAgent.value_or(clientAgent) });
        const auto encodings = received(response.body, "Accept-Encoding");
        ASSERT_EQ(encodings.size(), c.acceptEncoding ? 1U : 0U);
        if (c.acceptEncoding == "*") {
            EXPECT_NE(encodings.front().find("gzip"), std::string::npos);
        } else if (c.acceptEncoding) {
            EXPECT_EQ(encodings.front(), *c.acceptEncoding);
        }
    };
    DrivingTask task;
    auto own = makeClient();
    own->setUserAgent("Agent/A");
    auto lent = makeClient();
    lent->setUserAgent("Agent/A");
    lent->setLoop(&task.loop, &task);
    auto other = makeClient();
    other->setUserAgent("Agent/B");
    other->setLoop(&task.loop, &task);
    const std::vector<std::pair<const char*, std::vector<HttpClient*>>> setups = { { "own handle", { own.get() } },
        { "lent handle", { lent.get() } }, { "two clients taking turns", { lent.get(), other.get() } } };
    for (const auto& [setup, clients] : setups) {
        SCOPED_TRACE(setup);
        for (int round = 0; round < 2; ++round) {
            playInTurns(clients, cases, [&](HttpClient& client, std::size_t k, const Case& c) {
                check(client, k == 0 ? "Agent/A" : "Agent/B", c);
            });
        }
        HttpRequest gzipped = get(httpbin("/gzip"));
        gzipped.acceptEncoding = "gzip";
        EXPECT_EQ(echo(clients.front()->send(gzipped))["gzipped"], true);
    }
    // More lines than a usual request's, each once and in order, then a request with none.
    HttpRequest many = get(raw.url("/request-head"));
    std::vector<std::string> expected;
    for (int i = 0; i < 20; ++i) {
        many.headers.push_back({ "X-Line-" + std::to_string(i), std::string(static_cast<std::size_t>(i) * 40, 'v') });
        expected.push_back(many.headers.back().value);
    }
    for (HttpClient* client : { own.get(), lent.get() }) {
        const std::string head = client->send(many).body;
        std::vector<std::string> sent;
        for (int i = 0; i < 20; ++i) {
            const auto values = received(head, "X-Line-" + std::to_string(i));
            ASSERT_EQ(values.size(), 1U) << head;
            sent.push_back(values.front());
        }
        EXPECT_EQ(sent, expected);
        EXPECT_LT(head.find("X-Line-0:"), head.find("X-Line-19:"));
        EXPECT_EQ(client->send(get(raw.url("/request-head"))).body.find("X-Line-"), std::string::npos);
    }
    // A client without one sends none.
    auto anonymous = makeClient();
    EXPECT_TRUE(received(anonymous->send(get(raw.url("/request-head"))).body, "User-Agent").empty());
    // Through a proxy (which a CONNECT would tell the User-Agent too), still once.
    auto proxied = makeClient();
    proxied->setUserAgent("Agent/P");
    proxied->setProxy(raw.baseUrl());
    const std::string head = proxied->send(get("http://fixture.invalid/request-head")).body;
    EXPECT_EQ(received(head, "User-Agent"), std::vector<std::string> { "Agent/P" }) << head;
}

TEST(HttpClient, PostsUrlEncodedAndMultipartBodies)
{
    auto client = makeClient();
    HttpRequest form = get(httpbin("/post"));
    form.method = "POST";
    form.headers = { { "Content-Type", "application/x-www-form-urlencoded" } };
    form.body = encodeUrlEncodedForm({ { "name", "J Doe" }, { "text", "a&b=c" } });
    auto json = echo(client->send(form));
    EXPECT_EQ(json["form"]["name"], "J Doe");
    EXPECT_EQ(json["form"]["text"], "a&b=c");

    const MultipartBody multipart = encodeMultipart(
        { { "title", "Report", "", "" }, { "upload", "line 1\nline 2\n", "notes.txt", "text/plain" } });
    HttpRequest upload = get(httpbin("/post"));
    upload.method = "POST";
    upload.headers = { { "Content-Type", multipart.contentType } };
    upload.body = multipart.body;
    json = echo(client->send(upload));
    EXPECT_EQ(json["form"]["title"], "Report");
    EXPECT_EQ(json["files"]["upload"], "line 1\nline 2\n");

    HttpRequest put = get(httpbin("/put"));
    put.method = "PUT";
    put.headers = { { "Content-Type", "application/json" } };
    put.body = R"({"a":1})";
    json = echo(client->send(put));
    EXPECT_EQ(json["data"], R"({"a":1})");
}

TEST(HttpClient, FollowsRedirectsOnlyWhenAskedAndCountsThem)
{
    auto client = makeClient();
    HttpRequest request = get(httpbin("/redirect/3"));
    const HttpResponse unfollowed = client->send(request);
    EXPECT_EQ(unfollowed.status, 302);
    EXPECT_TRUE(unfollowed.header("Location"));
    EXPECT_TRUE(unfollowed.redirects.empty());
    EXPECT_EQ(unfollowed.finalUrl, request.url);

    request.redirects = Redirects::Follow;
    const HttpResponse followed = client->send(request);
    EXPECT_EQ(followed.status, 200);
    EXPECT_EQ(followed.finalUrl, httpbin("/get"));
    ASSERT_EQ(followed.redirects.size(), 3u);
    EXPECT_EQ(followed.redirects[0].url, request.url);
    for (const RedirectHop& hop : followed.redirects) {
        SCOPED_TRACE(hop.url);
        EXPECT_EQ(hop.status, 302);
        EXPECT_FALSE(hop.location.empty());
    }
    EXPECT_EQ(followed.header("Location"), std::nullopt); // headers are the final response's

    request.maxRedirects = 2;
    EXPECT_THROW((void)client->send(request), HttpError);
}

TEST(HttpClient, KeepsCookiesPerClientAndSendsThem)
{
    auto client = makeClient();
    const HttpResponse set = client->send(get(httpbin("/cookies/set?session=abc&theme=dark")));
    EXPECT_EQ(set.status, 302);
    EXPECT_EQ(headerValues(set.headers, "Set-Cookie").size(), 2u);
    EXPECT_EQ(client->getCookiesFor(httpbin("/cookies")).size(), 2u);
    EXPECT_TRUE(client->getCookiesFor("http://localhost/").empty()); // another host

    client->setCookie(httpbin("/"), "added", "by hand");
    auto json = echo(client->send(get(httpbin("/cookies"))));
    EXPECT_EQ(json["cookies"], nlohmann::json({ { "session", "abc" }, { "theme", "dark" }, { "added", "by hand" } }));

    auto other = makeClient();
    EXPECT_TRUE(echo(other->send(get(httpbin("/cookies"))))["cookies"].empty());

    client->clearCookies();
    EXPECT_TRUE(client->getCookies().empty());
    EXPECT_TRUE(echo(client->send(get(httpbin("/cookies"))))["cookies"].empty());
}

TEST(HttpClient, AnswersAuthenticationChallengesOnceFromCredentials)
{
    auto client = makeClient();
    HttpRequest basic = get(httpbin("/basic-auth/user/passwd"));
    EXPECT_EQ(client->send(basic).status, 401);

    basic.serverCredentials = Credentials { "user", "wrong" };
    EXPECT_EQ(client->send(basic).status, 401);

    basic.serverCredentials = Credentials { "user", "passwd" };
    const auto json = echo(client->send(basic));
    EXPECT_EQ(json["authenticated"], true);
    EXPECT_EQ(json["user"], "user");

    HttpRequest digest = get(httpbin("/digest-auth/auth/user/passwd"));
    EXPECT_EQ(client->send(digest).status, 401);
    digest.serverCredentials = Credentials { "user", "passwd" };
    const HttpResponse answered = client->send(digest);
    EXPECT_EQ(answered.status, 200);
    EXPECT_EQ(echo(answered)["authenticated"], true);
}

TEST(HttpClient, ErrorStatusesAreOrdinaryResponses)
{
    auto client = makeClient();
    for (int status : { 404, 500, 503 }) {
        SCOPED_TRACE(status);
        EXPECT_EQ(client->send(get(httpbin("/status/" + std::to_string(status)))).status, status);
    }
}

TEST(HttpClient, TransportFailuresThrowWithTheUrl)
{
    auto client = makeClient();
    const std::string refused = "http://127.0.0.1:" + std::to_string(test::unusedLoopbackPort()) + "/nothing";
    try {
        (void)client->send(get(refused));
        FAIL() << "no error for a refused connection";
    } catch (const HttpError& error) {
        EXPECT_EQ(error.getKind(), HttpError::Kind::Transport);
        EXPECT_EQ(error.getUrl(), refused);
        EXPECT_NE(std::string(error.what()).find(refused), std::string::npos);
        EXPECT_FALSE(error.getDetail().empty());
    }

    HttpRequest slow = get(httpbin("/delay/5"));
    slow.timeout = 300ms;
    const auto started = std::chrono::steady_clock::now();
    try {
        (void)client->send(slow);
        FAIL() << "no error for a time-out";
    } catch (const HttpError& error) {
        EXPECT_EQ(error.getKind(), HttpError::Kind::Timeout);
        EXPECT_NE(std::string(error.what()).find(slow.url), std::string::npos);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
}

TEST(HttpClient, RefusesOtherProtocolsAndHeaderInjection)
{
    auto client = makeClient();
    // Each refused twice right after an allowed one: what the client keeps of the URL it sent
    // last lets nothing else through.
    for (const std::string url : { "file:///etc/passwd", "ftp://127.0.0.1/", "not a url" }) {
        SCOPED_TRACE(url);
        EXPECT_EQ(client->send(get(httpbin("/get"))).status, 200);
        for (int again = 0; again < 2; ++again) {
            try {
                (void)client->send(get(url));
                FAIL() << "sent";
            } catch (const HttpError& error) {
                EXPECT_EQ(error.getKind(), HttpError::Kind::InvalidRequest);
            }
        }
    }
    // A server must not redirect us into a local file.
    HttpRequest redirect = get(httpbin("/redirect-to?url=file%3A%2F%2F%2Fetc%2Fpasswd"));
    redirect.redirects = Redirects::Follow;
    EXPECT_THROW((void)client->send(redirect), HttpError);

    HttpRequest injected = get(httpbin("/get"));
    injected.headers = { { "X-Test", "a\r\nX-Injected: yes" } };
    EXPECT_THROW((void)client->send(injected), HttpError);
    HttpRequest encoding = get(httpbin("/get"));
    encoding.acceptEncoding = "gzip\r\nX-Injected: yes";
    EXPECT_THROW((void)client->send(encoding), HttpError);
    client->setUserAgent("Agent\r\nX-Injected: yes");
    EXPECT_THROW((void)client->send(get(httpbin("/get"))), HttpError);
}

TEST(HttpClient, CapsTheBodyAtTheGivenSize)
{
    auto client = makeClient();
    struct Case {
        std::size_t cap, kept;
        bool truncated;
    };
    for (const Case c : { Case { 1000, 1000, true }, Case { 0, 100000, false }, Case { 200000, 100000, false } }) {
        SCOPED_TRACE(c.cap);
        HttpRequest request = get(httpbin("/bytes/100000"));
        request.maxBodyBytes = c.cap;
        const HttpResponse response = client->send(request);
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.body.size(), c.kept);
        EXPECT_EQ(response.bodyTruncated, c.truncated);
    }
    // The cut transfer leaves the client usable.
    EXPECT_EQ(client->send(get(httpbin("/get"))).status, 200);
}
// Bodies smaller and larger than a receive buffer (4 KB or curl's 16 KB), in turn, arrive whole and
// unchanged on every exchange, on the client's own handle (reset between its exchanges) and on the
// handles a loop lends. (Many exchanges of a loop at once, with smaller buffers: tests/app.)
TEST(HttpClient, BodiesLargerThanTheReceiveBufferArriveWholeOnEveryExchange)
{
    onOwnAndLentHandles([](HttpClient& client) {
        for (const std::size_t size : { 10, 100000, 4095, 4097, 65539, 1 }) {
            SCOPED_TRACE(size);
            const HttpResponse response = client.send(get(httpbin("/range/" + std::to_string(size))));
            ASSERT_EQ(response.status, 200);
            ASSERT_EQ(response.body.size(), size);
            std::size_t wrong = 0;
            for (std::size_t i = 0; i < size; ++i)
                wrong += response.body[i] == static_cast<char>('a' + i % 26) ? 0 : 1;
            EXPECT_EQ(wrong, 0U);
        }
    });
}

// A loop goes on over connections that end between exchanges: closed by the server after each
// answer (the next socket mostly gets the number of the last), or kept and then closed by the server
// while idle, seen by the loop as it waits or only when the next exchange takes the connection.
// Each exchange is answered at once, on a connection of its own, and the loop's waits last. Once
// more with child processes holding copies of the sockets (as a started program does until it
// runs), so that a socket the loop closed lives on under a number a new socket takes.
TEST(HttpClient, ALoopGoesOnOverConnectionsTheServerClosed)
{
    static HttpFixtureServer raw(test::fixturesDir() / "servers" / "raw_answers.py", {});
    enum class Idle { No, LoopWaits, Sleeps };
    struct Case {
        const char* path;
        Idle idle;
    };
    const Case cases[] = { { "/peer-close", Idle::No }, { "/peer-close", Idle::No }, { "/peer-close", Idle::No },
        { "/peer-linger", Idle::LoopWaits }, { "/peer-linger", Idle::Sleeps }, { "/peer-linger", Idle::LoopWaits },
        { "/peer-linger", Idle::Sleeps }, { "/peer-linger", Idle::LoopWaits }, { "/peer", Idle::No } };
    for (const bool children : { false, true }) {
        SCOPED_TRACE(children ? "with children holding the sockets" : "alone");
        DrivingTask task;
        auto client = makeClient();
        client->setLoop(&task.loop, &task);
        // Ended however the case ends: a paused child would otherwise outlive the test.
        struct Holders {
            std::vector<pid_t> pids;
            ~Holders()
            {
                for (const pid_t child : pids) {
                    ::kill(child, SIGKILL);
                    ::waitpid(child, nullptr, 0);
                }
            }
        } holders;
        std::set<std::string> peers;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.path) + " after exchange " + std::to_string(peers.size()));
            if (children) {
                const pid_t child = ::fork();
                if (child == 0) {
                    ::pause();
                    ::_exit(0);
                }
                ASSERT_GT(child, 0);
                holders.pids.push_back(child);
            }
            HttpRequest request = get(raw.url(c.path));
            request.timeout = 10s;
            const auto start = std::chrono::steady_clock::now();
            const HttpResponse response = client->send(request);
            EXPECT_EQ(response.status, 200);
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000 * test::TIME_SCALE));
            peers.insert(response.body);
            // Past the server's closing of a lingering connection, which does not cut the loop's
            // waits short while no exchange runs.
            if (c.idle == Idle::LoopWaits) {
                const auto until = std::chrono::steady_clock::now() + 400ms;
                int waits = 0;
                for (; std::chrono::steady_clock::now() < until; ++waits)
                    EXPECT_TRUE(task.loop.poll(50ms).empty());
                EXPECT_LE(waits, 12);
            } else if (c.idle == Idle::Sleeps) {
                std::this_thread::sleep_for(400ms);
            }
        }
        EXPECT_EQ(peers.size(), std::size(cases));
    }
}

// An exchange that failed, however it failed, leaves its client whole: a good GET and a good POST
// on the same client succeed next, on its own handle, on a handle a loop lends, and when several
// clients of one loop take turns on its handles. (A name that did not resolve once left the kept
// handle unusable: every later exchange of the session failed at once with "bad argument".)
TEST(HttpClient, AFailedExchangeLeavesTheClientWhole)
{
    static HttpFixtureServer raw(test::fixturesDir() / "servers" / "raw_answers.py", {});
    const std::string rawPort = std::to_string(raw.port());
    struct Case {
        const char* name;
        std::string url;
        bool throws; // a transport failure; otherwise an answer with the status below
        int status = 0;
    };
    const Case cases[] = {
        { "a name that does not resolve", "http://no-such-host.invalid/anything", true },
        { "a refused connection", "http://127.0.0.1:" + std::to_string(test::unusedLoopbackPort()) + "/x", true },
        { "a time-out", httpbin("/delay/3"), true },
        { "a connection reset by the peer", "http://127.0.0.1:" + rawPort + "/reset", true },
        { "a broken TLS handshake", "https://127.0.0.1:" + rawPort + "/peer", true },
        { "a server error", httpbin("/status/503"), false, 503 },
        { "a body cut short", "http://127.0.0.1:" + rawPort + "/cut-body", true },
    };
    const auto goodGet = [](HttpClient& client) {
        HttpRequest request = get(httpbin("/anything"));
        request.timeout = 10s;
        EXPECT_EQ(echo(client.send(request))["method"], "GET");
    };
    const auto goodPost = [](HttpClient& client) {
        HttpRequest request = get(httpbin("/anything"));
        request.method = "POST";
        request.body = "a=1";
        request.headers = { { "Content-Type", "application/x-www-form-urlencoded" } };
        request.timeout = 10s;
        const auto json = echo(client.send(request));
        EXPECT_EQ(json["method"], "POST");
        EXPECT_EQ(json["form"]["a"], "1");
    };
    DrivingTask task;
    auto own = makeClient();
    auto lent = makeClient();
    lent->setLoop(&task.loop, &task);
    std::vector<std::unique_ptr<HttpClient>> many;
    for (int i = 0; i < 3; ++i) {
        many.push_back(makeClient());
        many.back()->setLoop(&task.loop, &task);
    }
    const std::vector<std::pair<const char*, std::vector<HttpClient*>>> setups
        = { { "own handle", { own.get() } }, { "lent handle", { lent.get() } },
              { "clients of one loop taking turns", { many[0].get(), many[1].get(), many[2].get() } } };
    for (const auto& [setup, clients] : setups) {
        SCOPED_TRACE(setup);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            for (HttpClient* client : clients) {
                // A good exchange first, so that the failure meets a handle kept set up.
                goodGet(*client);
                HttpRequest failing = get(c.url);
                failing.timeout = 300ms;
                if (c.throws) {
                    EXPECT_THROW(static_cast<void>(client->send(failing)), HttpError);
                } else {
                    EXPECT_EQ(client->send(failing).status, c.status);
                }
            }
            for (HttpClient* client : clients) {
                goodGet(*client);
                goodPost(*client);
                goodGet(*client);
            }
        }
    }
}

// A received body is kept in a buffer close to its size, whether the server states its length or
// streams it without one (a doubling buffer would hold up to twice as much for as long as the page).
TEST(HttpClient, ABodyIsKeptInABufferCloseToItsSize)
{
    auto client = makeClient();
    for (const std::string path : { "/range/100000", "/range/40000", "/stream-bytes/100000?chunk_size=3000&seed=1",
             "/stream-bytes/40000?chunk_size=1000&seed=1", "/range/10" }) {
        SCOPED_TRACE(path);
        const HttpResponse response = client->send(get(httpbin(path)));
        ASSERT_EQ(response.status, 200);
        const std::size_t size = response.body.size();
        EXPECT_EQ(size, path == "/range/10" ? 10U : path.find("100000") != std::string::npos ? 100000U : 40000U);
        EXPECT_LE(response.body.capacity(), size + std::max<std::size_t>(size / 4, 4096));
    }
}

TEST(HttpClient, SendsThroughTheGivenProxy)
{
    auto client = makeClient();
    client->setProxy(HttpFixtureServer::httpbin().baseUrl());
    // httpbin answers the proxy-form request itself, so the echoed Host shows where we asked to go.
    const auto json = echo(client->send(get("http://fixture.invalid/get")));
    EXPECT_EQ(json["headers"]["Host"], "fixture.invalid");
}

// Sets environment variables for its lifetime, then puts back what was there.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const std::vector<std::pair<std::string, std::string>>& variables)
    {
        for (const auto& [name, value] : variables) {
            const char* old = std::getenv(name.c_str());
            m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            ::setenv(name.c_str(), value.c_str(), 1);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : m_saved)
            value ? static_cast<void>(::setenv(name.c_str(), value->c_str(), 1))
                  : static_cast<void>(::unsetenv(name.c_str()));
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// Without a proxy of its own a client takes the environment's as curl's rules read it, once, when
// it is made: a later change of the environment does not reach it.
TEST(HttpClient, TakesTheProxyFromTheEnvironmentItWasMadeIn)
{
    const std::string proxy = HttpFixtureServer::httpbin().baseUrl();
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> environment;
        bool proxied;
    };
    const std::vector<Case> cases = {
        { "http_proxy", { { "http_proxy", proxy } }, true },
        { "all_proxy", { { "all_proxy", proxy } }, true },
        { "ALL_PROXY", { { "ALL_PROXY", proxy } }, true },
        { "HTTP_PROXY is not taken for http", { { "HTTP_PROXY", proxy } }, false },
        { "https_proxy is for https", { { "https_proxy", proxy } }, false },
        { "empty http_proxy ends the search", { { "http_proxy", "" }, { "all_proxy", proxy } }, false },
        { "no_proxy excludes the host", { { "http_proxy", proxy }, { "no_proxy", "fixture.invalid" } }, false },
        { "NO_PROXY excludes the host", { { "http_proxy", proxy }, { "NO_PROXY", ".invalid" } }, false },
    };
    const ScopedEnvironment clean({ { "http_proxy", "" }, { "HTTP_PROXY", "" }, { "https_proxy", "" },
        { "HTTPS_PROXY", "" }, { "all_proxy", "" }, { "ALL_PROXY", "" }, { "no_proxy", "" }, { "NO_PROXY", "" } });
    for (const char* name :
        { "http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY" })
        ::unsetenv(name);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<HttpClient> client;
        {
            const ScopedEnvironment environment(c.environment);
            client = std::make_unique<HttpClient>();
        }
        // Made where the proxy was set; sent where it is not.
        HttpRequest request = get("http://fixture.invalid/get");
        request.timeout = 5s;
        if (c.proxied) {
            EXPECT_EQ(echo(client->send(request))["headers"]["Host"], "fixture.invalid");
        } else {
            EXPECT_THROW(static_cast<void>(client->send(request)), HttpError); // the name resolves nowhere
        }
    }
}

TEST(HttpClient, AnswersAProxyChallengeFromProxyCredentials)
{
    const HttpFixtureServer proxy(test::fixturesDir() / "servers" / "proxy_auth.py", { "proxyuser:proxy secret" });
    auto client = makeClient();
    client->setProxy(proxy.baseUrl());
    HttpRequest request = get("http://fixture.invalid/page?x=1");
    EXPECT_EQ(client->send(request).status, 407);
    request.serverCredentials = Credentials { "proxyuser", "proxy secret" }; // the server's, not the proxy's
    EXPECT_EQ(client->send(request).status, 407);
    request.proxyCredentials = Credentials { "proxyuser", "wrong" };
    EXPECT_EQ(client->send(request).status, 407);
    request.proxyCredentials = Credentials { "proxyuser", "proxy secret" };
    const HttpResponse response = client->send(request);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "proxied http://fixture.invalid/page?x=1");
}

TEST(HttpClient, ChecksServerCertificates)
{
    // Self-signed, for another name, expired: refused by default, and relaxing name and date
    // checks must still refuse an issuer nobody trusts.
    const HttpFixtureServer server(test::fixturesDir() / "servers" / "https_self_signed.py", {});
    const std::string url = "https://127.0.0.1:" + std::to_string(server.port()) + "/";
    auto client = makeClient();
    for (const CertificateCheck check : { CertificateCheck::Full, CertificateCheck::IgnoreNameAndDate }) {
        SCOPED_TRACE(static_cast<int>(check));
        HttpRequest request = get(url);
        request.certificateCheck = check;
        try {
            const HttpResponse response = client->send(request);
            FAIL() << "accepted an untrusted certificate: " << response.body;
        } catch (const HttpError& error) {
            EXPECT_EQ(error.getKind(), HttpError::Kind::Transport);
            EXPECT_NE(error.getDetail().find("certificate"), std::string::npos) << error.getDetail();
        }
    }
}

TEST(HttpClient, DebugLogMasksSecrets)
{
    std::ostringstream logged;
    log4cpp::Category& category = HttpClient::log;
    auto* appender = new log4cpp::OstreamAppender("capture", &logged); // the category takes ownership
    appender->setLayout(new log4cpp::PatternLayout()); // the appender takes ownership
    category.addAppender(appender);
    const auto oldPriority = category.getPriority();
    setLogPriority(category, log4cpp::Priority::DEBUG);

    auto client = makeClient();
    // httpbin's digest challenge sets the cookie "fake=fake_value": a secret that is not in the URL.
    HttpRequest request = get(httpbin("/digest-auth/auth/user/passwd"));
    request.headers = { { "Authorization", "Bearer header-secret" }, { "Cookie", "old=cookie-old-secret" } };
    const HttpResponse response = client->send(request);
    const std::string withUser
        = "http://user:url-secret@127.0.0.1:" + std::to_string(HttpFixtureServer::httpbin().port()) + "/get";
    EXPECT_EQ(client->send(get(withUser)).status, 200);

    category.removeAppender(appender);
    setLogPriority(category, oldPriority);
    const std::string text = logged.str();
    EXPECT_EQ(response.status, 401);
    EXPECT_NE(text.find("Authorization: Bearer ***"), std::string::npos) << text;
    EXPECT_NE(text.find("Set-Cookie: fake=***"), std::string::npos) << text;
    EXPECT_NE(text.find("http://***@127.0.0.1"), std::string::npos) << text;
    for (const char* secret : { "header-secret", "fake_value", "cookie-old-secret", "url-secret" }) {
        SCOPED_TRACE(secret);
        EXPECT_EQ(text.find(secret), std::string::npos) << text;
    }
}

TEST(HttpFixtureServer, ServesStaticFixtureFiles)
{
    auto client = makeClient();
    const HttpResponse response = client->send(get(HttpFixtureServer::staticFiles().url("/index.html")));
    EXPECT_EQ(response.status, 200);
    EXPECT_NE(response.body.find("Static fixture page"), std::string::npos);
    EXPECT_EQ(client->send(get(HttpFixtureServer::staticFiles().url("/missing.html"))).status, 404);
}

} // namespace
} // namespace ostrel::http
