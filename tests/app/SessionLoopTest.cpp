// Sessions on one loop: they share its thread and its waiting, nothing else. Exchanges against
// the loopback httpbin, waits against the clock.
#include "app/loadtest/SessionLoop.h"

#include "base/StackSpace.h"
#include "platform/http/HttpClient.h"
#include "platform/http/HttpError.h"
#include "tests/app/LoadProbeRequest.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/TestLabels.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TestTiming.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <fstream>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace ostrel {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::HttpFixtureServer;
using test::waitFor;

// A session whose play is a function given the loop it runs on; it records where it ran and
// whether it ended.
class ScriptedSession : public SessionLoop::Session {
public:
    explicit ScriptedSession(std::function<void(SessionLoop&)> play)
        : m_play(std::move(play))
    {
    }
    void runOnLoop() noexcept override
    {
        thread = std::this_thread::get_id();
        try {
            m_play(*SessionLoop::current());
        } catch (const std::exception& e) {
            std::lock_guard guard(lock);
            error = e.what();
        }
        ended.store(true);
    }
    [[nodiscard]] bool stopRequested() const override { return stop.load(); }
    void requestStop() override { stop.store(true); }
    void abandon() noexcept override { ended.store(true); }

    std::atomic<bool> stop { false };
    std::atomic<bool> ended { false };
    std::thread::id thread;
    std::mutex lock;
    std::string error;

private:
    std::function<void(SessionLoop&)> m_play;
};

// A client whose exchanges run in the loop of the calling session.
std::unique_ptr<http::HttpClient> loopClient(SessionLoop& loop)
{
    auto client = std::make_unique<http::HttpClient>();
    client->setProxy("");
    client->setLoop(&loop.transfers(), &loop.currentTask());
    return client;
}

http::HttpRequest get(std::string url)
{
    http::HttpRequest request;
    request.url = std::move(url);
    return request;
}

// The resident bytes of the mapping that holds the address (/proc/self/smaps), 0 when none does.
std::size_t residentBytesAround(const void* address)
{
    std::ifstream maps("/proc/self/smaps");
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    bool inside = false;
    std::string line;
    while (std::getline(maps, line)) {
        unsigned long long from = 0;
        unsigned long long to = 0;
        if (std::sscanf(line.c_str(), "%llx-%llx ", &from, &to) == 2 && line.find('-') < line.find(' ')) {
            inside = from <= at && at < to;
            continue;
        }
        unsigned long long kilobytes = 0;
        if (inside && std::sscanf(line.c_str(), "Rss: %llu kB", &kilobytes) == 1)
            return static_cast<std::size_t>(kilobytes) * 1024;
    }
    return 0;
}

// Touches that many bytes of stack below the caller, a page-sized frame at a time.
[[gnu::noinline]] void touchStack(std::size_t bytes)
{
    volatile unsigned char frame[4096];
    frame[0] = 1;
    if (bytes > sizeof frame)
        touchStack(bytes - sizeof frame);
    frame[sizeof frame - 1] = frame[0]; // after the call: no tail call
}

// The same, every byte of each frame written, as a play that fills its frames writes them.
[[gnu::noinline]] void writeStack(std::size_t bytes)
{
    volatile unsigned char frame[4096];
    for (auto& byte : frame)
        byte = 1;
    if (bytes > sizeof frame)
        writeStack(bytes - sizeof frame);
    frame[sizeof frame - 1] = frame[0];
}

bool allEnded(const std::vector<std::shared_ptr<ScriptedSession>>& sessions)
{
    return std::all_of(sessions.begin(), sessions.end(), [](const auto& s) { return s->ended.load(); });
}

OSTREL_TEST_LABEL(SessionLoop, threads);

TEST(SessionLoop, SessionsShareItsThreadAndWaitTogetherButKeepTheirCookies)
{
    constexpr int SESSIONS = 12;
    // Started here: a fixture server ends with the thread that started it, and the loop's thread
    // ends with the loop.
    const std::string httpbin = HttpFixtureServer::httpbin().baseUrl();
    SessionLoop loop;
    std::mutex lock;
    std::vector<nlohmann::json> seen(SESSIONS);
    std::vector<std::string> ports(SESSIONS);
    std::vector<std::shared_ptr<ScriptedSession>> sessions;
    for (int i = 0; i < SESSIONS; ++i) {
        sessions.push_back(std::make_shared<ScriptedSession>([i, &lock, &seen, &httpbin](SessionLoop& on) {
            const auto client = loopClient(on);
            const std::string mine = std::to_string(i);
            // Every session is in its first exchange before any is answered: a second on the
            // server, which answers them side by side.
            static_cast<void>(client->send(get(httpbin + "/delay/1")));
            http::HttpRequest set = get(httpbin + "/cookies/set?session=" + mine);
            set.redirects = http::Redirects::Follow;
            const http::HttpResponse answer = client->send(set);
            std::lock_guard guard(lock);
            seen[static_cast<std::size_t>(i)] = nlohmann::json::parse(answer.body)["cookies"];
        }));
    }
    const Clock::time_point start = Clock::now();
    for (const auto& session : sessions)
        ASSERT_TRUE(loop.add(session));
    ASSERT_TRUE(waitFor([&] { return allEnded(sessions); }));
    // Played one after the other, the delays alone would take twelve seconds.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(6 * test::TIME_SCALE));
    for (int i = 0; i < SESSIONS; ++i) {
        SCOPED_TRACE(i);
        const auto& session = *sessions[static_cast<std::size_t>(i)];
        EXPECT_EQ(session.error, "");
        EXPECT_EQ(session.thread, sessions.front()->thread);
        EXPECT_EQ(seen[static_cast<std::size_t>(i)], nlohmann::json({ { "session", std::to_string(i) } }));
    }
    EXPECT_NE(sessions.front()->thread, std::this_thread::get_id());
    EXPECT_TRUE(waitFor([&] { return loop.sessionCount() == 0; }));
}

// Sessions that send together hold a receive buffer each: the first of a loop get curl's own size,
// those beyond one that holds what the session received the last time (curl's least when nothing
// yet, never more than curl's size), and bodies larger than either arrive whole.
TEST(SessionLoop, ExchangesBeyondTheFirstGetSmallerBuffersAndBodiesArriveWhole)
{
    constexpr std::size_t SESSIONS = 24;
    constexpr std::size_t FULL_BUFFERS = 16;
    const std::string httpbin = HttpFixtureServer::httpbin().baseUrl(); // started here, as above
    SessionLoop loop;
    const Clock::time_point together = Clock::now() + 300ms;
    std::mutex lock;
    std::vector<long> buffers;
    // Beyond the first sixteen: by what came the last time, the buffer asked for.
    const std::vector<std::pair<std::size_t, long>> fitted { { 0, 1024 }, { 1, 1024 }, { 1024, 1024 }, { 1263, 2048 },
        { 4097, 5120 }, { 16384, 16384 }, { 100000, 16384 } };
    std::vector<std::vector<long>> fittedSeen;
    std::vector<std::shared_ptr<ScriptedSession>> sessions;
    for (std::size_t i = 0; i < SESSIONS; ++i) {
        sessions.push_back(std::make_shared<ScriptedSession>([&, together](SessionLoop& on) {
            const auto client = loopClient(on);
            // All wake in one round; the large body comes slowly, so that no exchange has ended
            // while the others start theirs (the loop takes answers in between).
            static_cast<void>(on.sleepUntil(together));
            {
                std::lock_guard guard(lock);
                buffers.push_back(on.transfers().receiveBufferBytes());
                if (buffers.back() != 0) {
                    std::vector<long> seen;
                    for (const auto& [received, buffer] : fitted)
                        seen.push_back(on.transfers().receiveBufferBytes(received));
                    fittedSeen.push_back(std::move(seen));
                }
            }
            for (const std::size_t size : { 100000U, 4097U }) {
                const std::string slowly = size > 10000 ? "?duration=0.5" : "";
                const http::HttpResponse response
                    = client->send(get(httpbin + "/range/" + std::to_string(size) + slowly));
                std::size_t wrong = response.body.size() == size ? 0 : 1;
                for (std::size_t at = 0; at < response.body.size(); ++at)
                    wrong += response.body[at] == static_cast<char>('a' + at % 26) ? 0 : 1;
                if (response.status != 200 || wrong != 0)
                    throw std::runtime_error("a body of " + std::to_string(size) + " bytes arrived changed");
            }
        }));
    }
    for (const auto& session : sessions)
        ASSERT_TRUE(loop.add(session));
    ASSERT_TRUE(waitFor([&] { return allEnded(sessions); }));
    for (const auto& session : sessions)
        EXPECT_EQ(session->error, "");
    ASSERT_EQ(buffers.size(), SESSIONS);
    EXPECT_EQ(std::count(buffers.begin(), buffers.end(), 0L), static_cast<long>(FULL_BUFFERS));
    EXPECT_EQ(std::count(buffers.begin(), buffers.end(), 1024L), static_cast<long>(SESSIONS - FULL_BUFFERS));
    std::vector<long> expected;
    for (const auto& [received, buffer] : fitted)
        expected.push_back(buffer);
    ASSERT_EQ(fittedSeen.size(), SESSIONS - FULL_BUFFERS);
    for (const auto& seen : fittedSeen)
        EXPECT_EQ(seen, expected);
}

// Sessions that wake together start their exchanges one after another; the loop sends those
// started and takes the answers already in as it goes, so that an early answer is not held until
// the last session of the round has started (each held a handle and buffers meanwhile, and its
// response time grew by the others' turns).
TEST(SessionLoop, AnswersAreTakenWhileSessionsThatWokeTogetherStillStartTheirs)
{
    constexpr std::size_t SESSIONS = 24;
    const std::string httpbin = HttpFixtureServer::httpbin().baseUrl();
    SessionLoop loop;
    const Clock::time_point together = Clock::now() + 300ms;
    std::mutex lock;
    std::vector<char> events; // 's': an exchange starts, 'a': an answer is in
    std::vector<std::shared_ptr<ScriptedSession>> sessions;
    for (std::size_t i = 0; i < SESSIONS; ++i) {
        sessions.push_back(std::make_shared<ScriptedSession>([&, together](SessionLoop& on) {
            const auto client = loopClient(on);
            static_cast<void>(on.sleepUntil(together));
            // A turn of some length, as the play of a request takes: the round lasts long enough
            // for the first answers to come while later sessions still take theirs.
            const Clock::time_point busyUntil = Clock::now() + 10ms;
            while (Clock::now() < busyUntil) { }
            {
                std::lock_guard guard(lock);
                events.push_back('s');
            }
            const http::HttpResponse response = client->send(get(httpbin + "/get"));
            {
                std::lock_guard guard(lock);
                events.push_back('a');
            }
            if (response.status != 200)
                throw std::runtime_error("status " + std::to_string(response.status));
        }));
    }
    for (const auto& session : sessions)
        ASSERT_TRUE(loop.add(session));
    ASSERT_TRUE(waitFor([&] { return allEnded(sessions); }));
    for (const auto& session : sessions)
        EXPECT_EQ(session->error, "");
    ASSERT_EQ(events.size(), 2 * SESSIONS);
    const auto firstAnswer = std::find(events.begin(), events.end(), 'a');
    const auto lastStart = std::find(events.rbegin(), events.rend(), 's').base() - 1;
    EXPECT_LT(firstAnswer - events.begin(), lastStart - events.begin()) << std::string(events.begin(), events.end());
}

// Clients of a loop send on handles the loop lends them in turn: the next client gets the handle
// the last one gave back, and nothing of the last one's with it.
TEST(SessionLoop, LentHandlesCarryNoCookiesOrConnectionsFromOneClientToTheNext)
{
    static HttpFixtureServer raw(test::fixturesDir() / "servers" / "raw_answers.py", {});
    const HttpFixtureServer untrusted(test::fixturesDir() / "servers" / "https_self_signed.py", {});
    const std::string httpbin = HttpFixtureServer::httpbin().baseUrl();
    SessionLoop loop;
    std::vector<std::string> ports;
    std::vector<nlohmann::json> jars;
    std::vector<std::string> early;
    std::string refusal;
    auto session = std::make_shared<ScriptedSession>([&](SessionLoop& on) {
        // A cookie set before the client joins the loop stays in its jar.
        http::HttpClient first;
        first.setProxy("");
        first.setCookie(httpbin, "early", "1");
        first.setLoop(&on.transfers(), &on.currentTask());
        const auto second = loopClient(on);
        static_cast<void>(first.send(get(httpbin + "/cookies/set?who=first")));
        for (http::HttpClient* client : { second.get(), &first })
            jars.push_back(nlohmann::json::parse(client->send(get(httpbin + "/cookies")).body)["cookies"]);
        for (const http::Cookie& cookie : second->getCookies())
            early.push_back(cookie.name);
        for (int round = 0; round < 2; ++round) {
            for (http::HttpClient* client : { &first, second.get() })
                ports.push_back(client->send(get(raw.url("/peer"))).body);
            // The first exchange over TLS gives the client a TLS session cache of its own, between
            // its exchanges: its connections and cookies stay.
            if (round == 0) {
                try {
                    static_cast<void>(first.send(get("https://127.0.0.1:" + std::to_string(untrusted.port()) + "/")));
                } catch (const http::HttpError& error) {
                    refusal = error.getDetail();
                }
            }
        }
        jars.push_back(nlohmann::json::parse(first.send(get(httpbin + "/cookies")).body)["cookies"]);
    });
    ASSERT_TRUE(loop.add(session));
    ASSERT_TRUE(waitFor([&] { return session->ended.load(); }));
    ASSERT_EQ(session->error, "");
    ASSERT_EQ(jars.size(), 3U);
    EXPECT_EQ(jars[0], nlohmann::json::object());
    EXPECT_EQ(jars[1], nlohmann::json({ { "early", "1" }, { "who", "first" } }));
    EXPECT_EQ(jars[2], jars[1]);
    EXPECT_NE(refusal.find("certificate"), std::string::npos) << refusal;
    EXPECT_TRUE(early.empty());
    // Each client comes back on its own kept connection, never on the other's.
    ASSERT_EQ(ports.size(), 4U);
    EXPECT_NE(ports[0], ports[1]);
    EXPECT_EQ(ports[2], ports[0]);
    EXPECT_EQ(ports[3], ports[1]);
}

TEST(SessionLoop, AWaitEndsWhenDueOrAtOnceWhenItsSessionIsStopped)
{
    SessionLoop loop;
    std::atomic<long long> shortWaitMs { -1 };
    std::atomic<bool> shortStopped { true };
    std::atomic<bool> longStopped { false };
    std::atomic<Clock::rep> longWokeAt { 0 };
    auto timed = std::make_shared<ScriptedSession>([&](SessionLoop& on) {
        const Clock::time_point start = Clock::now();
        shortStopped.store(on.sleepUntil(start + 300ms));
        shortWaitMs.store(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    });
    auto stopped = std::make_shared<ScriptedSession>([&](SessionLoop& on) {
        longStopped.store(on.sleepUntil(Clock::now() + 1h));
        longWokeAt.store(Clock::now().time_since_epoch().count());
    });
    ASSERT_TRUE(loop.add(timed));
    ASSERT_TRUE(loop.add(stopped));
    ASSERT_TRUE(waitFor([&] { return timed->ended.load(); }));
    EXPECT_FALSE(shortStopped.load());
    EXPECT_GE(shortWaitMs.load(), 300);
    // Bounds leave room for a loaded machine; what they tell apart is "when due" from "much later".
    EXPECT_LT(shortWaitMs.load(), 300 + 700 * test::TIME_SCALE);
    // The long wait goes on until its session is stopped, and no longer.
    EXPECT_FALSE(stopped->ended.load());
    const Clock::time_point stopAt = Clock::now();
    stopped->requestStop();
    loop.wake();
    ASSERT_TRUE(waitFor([&] { return stopped->ended.load(); }, 5s));
    const Clock::time_point wokeAt { Clock::duration { longWokeAt.load() } };
    EXPECT_LT(wokeAt - stopAt, std::chrono::milliseconds(1000 * test::TIME_SCALE));
    EXPECT_TRUE(longStopped.load());
}

// A session waiting for another thread (a script host's engine) leaves the loop to the others:
// their sleeps all end while it waits, and it goes on once the other thread raises its signal. A
// raise that came before the wait is kept for it.
TEST(SessionLoop, ASessionWaitingForASignalLetsTheOthersPlay)
{
    constexpr int SLEEPS = 20;
    SessionLoop loop;
    SessionLoop::Signal signal(loop);
    std::atomic<int> waitsDone { 0 };
    auto waiting = std::make_shared<ScriptedSession>([&](SessionLoop& on) {
        on.waitFor(signal); // raised before the session began
        waitsDone.store(1);
        on.waitFor(signal);
        waitsDone.store(2);
    });
    auto sleeper = std::make_shared<ScriptedSession>([](SessionLoop& on) {
        for (int i = 0; i < SLEEPS; ++i)
            static_cast<void>(on.sleepUntil(Clock::now() + 10ms));
    });
    signal.raise();
    const Clock::time_point start = Clock::now();
    ASSERT_TRUE(loop.add(waiting));
    ASSERT_TRUE(loop.add(sleeper));
    ASSERT_TRUE(waitFor([&] { return sleeper->ended.load(); }, 5s));
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(SLEEPS * 10 + 1000 * test::TIME_SCALE));
    EXPECT_EQ(waitsDone.load(), 1);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(waitsDone.load(), 1); // nothing but the signal ends the wait
    EXPECT_FALSE(waiting->ended.load());
    signal.raise();
    ASSERT_TRUE(waitFor([&] { return waiting->ended.load(); }, 5s));
    EXPECT_EQ(waitsDone.load(), 2);
    EXPECT_EQ(waiting->thread, sleeper->thread);
}

TEST(SessionLoop, AFailedExchangeEndsOnlyItsOwnSession)
{
    const std::string httpbin = HttpFixtureServer::httpbin().baseUrl(); // started here, as above
    SessionLoop loop;
    const int refused = test::unusedLoopbackPort();
    std::atomic<int> answered { 0 };
    std::vector<std::shared_ptr<ScriptedSession>> sessions;
    for (int i = 0; i < 6; ++i) {
        const bool failing = i % 2 == 0;
        sessions.push_back(std::make_shared<ScriptedSession>([failing, refused, &answered, &httpbin](SessionLoop& on) {
            const auto client = loopClient(on);
            const std::string url = failing ? "http://127.0.0.1:" + std::to_string(refused) + "/get" : httpbin + "/get";
            for (int round = 0; round < 3; ++round) {
                try {
                    if (client->send(get(url)).status == 200)
                        ++answered;
                } catch (const http::HttpError&) {
                    if (!failing)
                        throw;
                }
            }
            if (failing)
                throw std::runtime_error("failed as planned");
        }));
    }
    for (const auto& session : sessions)
        ASSERT_TRUE(loop.add(session));
    ASSERT_TRUE(waitFor([&] { return allEnded(sessions); }));
    EXPECT_EQ(answered.load(), 9);
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sessions[i]->error, i % 2 == 0 ? "failed as planned" : "");
    }
}

// The loop wakes for an exchange's own time-out, not only for its sockets: a server that never
// answers ends that exchange when it is due, alone on its loop (nothing else stirs it) or while
// other sessions' exchanges go on.
TEST(SessionLoop, AnExchangeEndsAtItsTimeOutWhileTheOthersGoOn)
{
    const std::string httpbin = HttpFixtureServer::httpbin().baseUrl(); // started here, as above
    constexpr auto TIMEOUT = 400ms;
    for (const int others : { 0, 3 }) {
        SCOPED_TRACE(others);
        SessionLoop loop;
        std::atomic<long long> failedAfterMs { -1 };
        std::atomic<bool> timedOut { false };
        std::atomic<int> answered { 0 };
        auto slow = std::make_shared<ScriptedSession>([&](SessionLoop& on) {
            const auto client = loopClient(on);
            http::HttpRequest request = get(httpbin + "/delay/10");
            request.timeout = TIMEOUT;
            const Clock::time_point start = Clock::now();
            try {
                static_cast<void>(client->send(request));
            } catch (const http::HttpError& error) {
                timedOut.store(error.getKind() == http::HttpError::Kind::Timeout);
            }
            failedAfterMs.store(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
        });
        std::vector<std::shared_ptr<ScriptedSession>> sessions { slow };
        for (int i = 0; i < others; ++i) {
            sessions.push_back(std::make_shared<ScriptedSession>([&](SessionLoop& on) {
                const auto client = loopClient(on);
                for (int round = 0; round < 5; ++round)
                    answered += client->send(get(httpbin + "/get")).status == 200 ? 1 : 0;
            }));
        }
        for (const auto& session : sessions)
            ASSERT_TRUE(loop.add(session));
        ASSERT_TRUE(waitFor([&] { return allEnded(sessions); }, 15s));
        EXPECT_EQ(answered.load(), 5 * others);
        EXPECT_TRUE(timedOut.load());
        EXPECT_GE(failedAfterMs.load(), TIMEOUT.count());
        EXPECT_LT(failedAfterMs.load(), TIMEOUT.count() + 1500 * test::TIME_SCALE);
    }
}

// The loop goes only when its sessions have ended: it asks them to stop and waits for them.
TEST(SessionLoop, GoingStopsItsWaitingSessionsAndWaitsForThem)
{
    // Told to quit first, it asks the same without waiting: they end while the loop still stands.
    for (const bool quitFirst : { false, true }) {
        SCOPED_TRACE(quitFirst);
        std::vector<std::shared_ptr<ScriptedSession>> sessions;
        {
            SessionLoop loop;
            for (int i = 0; i < 3; ++i) {
                sessions.push_back(std::make_shared<ScriptedSession>([](SessionLoop& on) {
                    while (!on.sleepUntil(Clock::now() + 1h)) { }
                }));
                ASSERT_TRUE(loop.add(sessions.back()));
            }
            ASSERT_TRUE(waitFor([&] { return loop.sessionCount() == 3; }));
            if (quitFirst) {
                loop.quit();
                EXPECT_TRUE(waitFor([&] { return allEnded(sessions); }));
            }
        }
        EXPECT_TRUE(allEnded(sessions));
    }
}

// A session measures the stack it runs on, its fiber's, both before and after a wait (a reader of
// nested input stops where that stack ends); the loop's own thread measures its own again.
TEST(SessionLoop, ASessionsFreeStackIsItsFibersOwn)
{
    SessionLoop loop;
    std::size_t threadFree = 0;
    std::array<std::size_t, 2> fiberFree {};
    std::array<std::uintptr_t, 2> position {};
    auto session = std::make_shared<ScriptedSession>([&](SessionLoop& on) {
        fiberFree[0] = freeStackBytes();
        position[0] = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
        static_cast<void>(on.sleepUntil(Clock::now() + 10ms));
        fiberFree[1] = freeStackBytes();
        position[1] = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    });
    ASSERT_TRUE(loop.add(session));
    ASSERT_TRUE(waitFor([&] { return session->ended.load(); }));
    std::thread([&] { threadFree = freeStackBytes(); }).join();
    for (std::size_t i = 0; i < fiberFree.size(); ++i) {
        SCOPED_TRACE(i);
        // A session's stack is as large as a thread's (8 MB, and its guard page), nearly all of it
        // free at the top of its play, and not the loop thread's stack, which lies elsewhere.
        EXPECT_GT(fiberFree[i], 7U * 1024U * 1024U);
        EXPECT_LE(fiberFree[i], 8U * 1024U * 1024U + 64U * 1024U);
    }
    EXPECT_EQ(position[0], position[1]);
    EXPECT_GT(threadFree, 0U);
    EXPECT_LT(threadFree, 1024U * 1024U * 1024U) << "a thread's own stack was not found";
}

// A waiting user keeps the stack its wait needs, not the deepest its play went: the pages below
// the sleeping frames go back, and every frame that sleeps keeps its data. Sessions that go to
// sleep in the same round give theirs back together.
TEST(SessionLoop, ALongSleepGivesBackTheStackBelowItsFramesAndKeepsThem)
{
    constexpr std::size_t DEEP = 512 * 1024;
    struct Seen {
        std::size_t deep = 0;
        std::size_t asleep = 0;
        bool kept = false;
    };
    for (const std::size_t count : { std::size_t { 1 }, std::size_t { 24 } }) {
        SCOPED_TRACE(testing::Message() << count << " sessions");
        SessionLoop loop;
        std::vector<Seen> seen(count);
        std::vector<std::shared_ptr<ScriptedSession>> sessions;
        // One due time for all: they sleep in the same round and wake in the same round. A session
        // that comes to its sleep late (a machine busy with other tests) still sleeps long.
        const Clock::time_point due = Clock::now() + 1s;
        for (std::size_t index = 0; index < count; ++index)
            sessions.push_back(std::make_shared<ScriptedSession>([&seen, index, due](SessionLoop& on) {
                Seen& mine = seen[index];
                std::array<unsigned char, 3000> live {};
                for (std::size_t i = 0; i < live.size(); ++i)
                    live[i] = static_cast<unsigned char>(i * 7 + index);
                touchStack(DEEP);
                mine.deep = residentBytesAround(__builtin_frame_address(0));
                static_cast<void>(on.sleepUntil(std::max(due, Clock::now() + 500ms)));
                mine.asleep = residentBytesAround(__builtin_frame_address(0));
                mine.kept = true;
                for (std::size_t i = 0; i < live.size(); ++i)
                    mine.kept = mine.kept && live[i] == static_cast<unsigned char>(i * 7 + index);
            }));
        for (const auto& session : sessions)
            ASSERT_TRUE(loop.add(session));
        ASSERT_TRUE(waitFor([&] { return allEnded(sessions); }, 10s));
        for (std::size_t index = 0; index < count; ++index) {
            SCOPED_TRACE(testing::Message() << "session " << index);
            EXPECT_GE(seen[index].deep, DEEP);
            EXPECT_LT(seen[index].asleep, DEEP / 4);
            EXPECT_TRUE(seen[index].kept);
        }
    }
}

// A session that sleeps at the same depth again and again gives back what lies below only when a
// play has been there since its last long sleep: one whose play went deep again between two long
// sleeps gives the pages back at the next (written frames) or a few long sleeps later (frames that
// left most of their bytes unwritten), and keeps what its frames hold.
TEST(SessionLoop, AStackThatWentDeepAgainGoesBackAtALaterLongSleep)
{
    constexpr std::size_t DEEP = 512 * 1024;
    struct Case {
        const char* name;
        void (*touch)(std::size_t);
        int sleepsAfter; // long sleeps after the deep play, the last measured
    };
    for (const Case& with : { Case { "written frames", writeStack, 1 }, Case { "sparse frames", touchStack, 20 } }) {
        SCOPED_TRACE(with.name);
        SessionLoop loop;
        std::size_t firstAsleep = 0;
        std::size_t deep = 0;
        std::size_t asleep = 0;
        bool kept = true;
        auto session = std::make_shared<ScriptedSession>([&](SessionLoop& on) {
            std::array<unsigned char, 3000> live {};
            for (std::size_t i = 0; i < live.size(); ++i)
                live[i] = static_cast<unsigned char>(i * 5);
            with.touch(DEEP);
            static_cast<void>(on.sleepUntil(Clock::now() + 150ms));
            firstAsleep = residentBytesAround(__builtin_frame_address(0));
            for (int i = 0; i < 3; ++i) // at the same depth: nothing new below
                static_cast<void>(on.sleepUntil(Clock::now() + 150ms));
            with.touch(DEEP);
            deep = residentBytesAround(__builtin_frame_address(0));
            for (int i = 0; i < with.sleepsAfter; ++i)
                static_cast<void>(on.sleepUntil(Clock::now() + 110ms));
            asleep = residentBytesAround(__builtin_frame_address(0));
            for (std::size_t i = 0; i < live.size(); ++i)
                kept = kept && live[i] == static_cast<unsigned char>(i * 5);
        });
        ASSERT_TRUE(loop.add(session));
        ASSERT_TRUE(waitFor([&] { return session->ended.load(); }, 20s));
        EXPECT_LT(firstAsleep, DEEP / 4);
        EXPECT_GE(deep, DEEP);
        EXPECT_LT(asleep, DEEP / 4) << "the pages of the second deep play were kept";
        EXPECT_TRUE(kept);
    }
}

// A call a session has made on the loop's stack runs on the loop's thread outside any fiber, goes
// as deep as it likes without touching the session's stack, and hands its own session what it
// made or threw; the session then goes on. Sessions asking together each get only their own. A
// call for room made within such a call, or off the loop, runs where it is.
TEST(SessionLoop, ACallOnTheLoopsStackLeavesTheFibersPagesAndAnswersOnlyItsSession)
{
    constexpr std::size_t DEEP = 512 * 1024;
    struct Case {
        const char* name;
        bool throws;
    };
    const std::array<Case, 6> cases { { { "value", false }, { "error", true }, { "second value", false },
        { "second error", true }, { "third value", false }, { "third error", true } } };
    struct Seen {
        std::thread::id callThread;
        bool onFiber = true;
        std::size_t before = 0;
        std::size_t after = 0;
        std::string made;
        std::string caught;
        bool wentOn = false;
        bool nestedInPlace = false;
    };
    SessionLoop loop;
    std::vector<Seen> seen(cases.size());
    std::vector<std::shared_ptr<ScriptedSession>> sessions;
    for (std::size_t index = 0; index < cases.size(); ++index)
        sessions.push_back(std::make_shared<ScriptedSession>([&seen, &cases, index](SessionLoop& on) {
            Seen& mine = seen[index];
            const Case& mineCase = cases[index];
            mine.before = residentBytesAround(__builtin_frame_address(0));
            std::string made;
            const std::function<void()> call = [&] {
                mine.callThread = std::this_thread::get_id();
                mine.onFiber = SessionLoop::current() != nullptr;
                const void* outer = __builtin_frame_address(0);
                runWithStackRoom([&] {
                    // In place: a frame just below this one, on the same thread.
                    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
                    const auto above = reinterpret_cast<std::uintptr_t>(outer);
                    mine.nestedInPlace
                        = std::this_thread::get_id() == mine.callThread && here < above && above - here < 64U * 1024U;
                });
                touchStack(DEEP);
                if (mineCase.throws)
                    throw std::runtime_error(mineCase.name);
                made = mineCase.name;
            };
            try {
                runWithStackRoom(call);
            } catch (const std::runtime_error& e) {
                mine.caught = e.what();
            }
            mine.made = made;
            mine.after = residentBytesAround(__builtin_frame_address(0));
            static_cast<void>(on.sleepUntil(Clock::now() + 10ms));
            mine.wentOn = true;
        }));
    for (const auto& session : sessions)
        ASSERT_TRUE(loop.add(session));
    ASSERT_TRUE(waitFor([&] { return allEnded(sessions); }));
    for (std::size_t index = 0; index < cases.size(); ++index) {
        SCOPED_TRACE(cases[index].name);
        const Seen& mine = seen[index];
        EXPECT_EQ(mine.callThread, sessions[index]->thread);
        EXPECT_FALSE(mine.onFiber);
        EXPECT_LT(mine.after, DEEP / 4) << "the call ran on the session's stack";
        EXPECT_LE(mine.after, mine.before + 16U * 1024U);
        EXPECT_EQ(mine.made, cases[index].throws ? "" : cases[index].name);
        EXPECT_EQ(mine.caught, cases[index].throws ? cases[index].name : "");
        EXPECT_TRUE(mine.wentOn);
        EXPECT_TRUE(mine.nestedInPlace);
    }
    // Off any loop, on the caller's own thread and stack.
    std::thread::id ranOn;
    runWithStackRoom([&] { ranOn = std::this_thread::get_id(); });
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

// The stack of an ended session goes back (its pages with the round's other ranges) and then
// serves a session started later, which finds none of the pages the first one touched.
TEST(SessionLoop, AnEndedSessionsStackGoesBackAndServesALaterSession)
{
    constexpr std::size_t DEEP = 512 * 1024;
    constexpr std::size_t COUNT = 8;
    struct Seen {
        std::uintptr_t frame = 0;
        std::size_t atStart = 0;
        std::size_t deep = 0;
    };
    SessionLoop loop;
    const auto batch = [&loop](std::vector<Seen>& seen) {
        std::vector<std::shared_ptr<ScriptedSession>> sessions;
        // The sessions of a batch are under way together, each on a stack of its own: one that
        // ended before the last was added would lend its stack to it.
        auto started = std::make_shared<std::size_t>(0);
        for (std::size_t index = 0; index < COUNT; ++index)
            sessions.push_back(std::make_shared<ScriptedSession>([&seen, index, started](SessionLoop& on) {
                Seen& mine = seen[index];
                mine.frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
                mine.atStart = residentBytesAround(__builtin_frame_address(0));
                touchStack(DEEP);
                mine.deep = residentBytesAround(__builtin_frame_address(0));
                ++*started;
                while (*started < COUNT)
                    static_cast<void>(on.sleepUntil(std::chrono::steady_clock::now() + 1ms));
            }));
        for (const auto& session : sessions)
            ASSERT_TRUE(loop.add(session));
        ASSERT_TRUE(waitFor([&] { return allEnded(sessions); }, 10s));
    };
    std::vector<Seen> first(COUNT);
    std::vector<Seen> later(COUNT);
    batch(first);
    // Once the loop has gone round after their end.
    ASSERT_TRUE(waitFor([&] { return loop.sessionCount() == 0; }));
    batch(later);
    std::set<std::uintptr_t> firstFrames;
    for (const Seen& seen : first)
        firstFrames.insert(seen.frame);
    for (std::size_t index = 0; index < COUNT; ++index) {
        SCOPED_TRACE(testing::Message() << "session " << index);
        EXPECT_GE(first[index].deep, DEEP);
        EXPECT_TRUE(firstFrames.contains(later[index].frame)) << "a new stack for a later session";
        EXPECT_LT(later[index].atStart, DEEP / 4) << "the pages of the ended session came along";
        EXPECT_GE(later[index].deep, DEEP);
    }
}

} // namespace
} // namespace ostrel
