#include "app/loadtest/BackgroundSessionThread.h"
#include "app/loadtest/WorkerPool.h"

#include "app/items/checks/Assertion.h"
#include "app/items/checks/AssertionFailure.h"
#include "app/items/checks/Timer.h"
#include "app/items/checks/VariableCheck.h"
#include "app/items/http/Request.h"
#include "app/loadtest/ThreadController.h"
#include "app/loadtest/ThreadItem.h"
#include "app/loadtest/ThreadResultQueue.h"
#include "tests/app/LoadTestSupport.h"
#include "app/shell/OstrelDoc.h"
#include "app/tree/HandlerFactory.h"
#include "app/tree/ItemHandler.h"
#include "core/browser/Browser.h"
#include "core/browser/MessageBoxItem.h"
#include "core/browser/Response.h"
#include "core/browser/ResponseCheckItem.h"
#include "core/engine/ConsolePrint.h"
#include "core/engine/ResponsesItem.h"
#include "core/model/Statistics.h"
#include "core/model/Variable.h"
#include "core/engine/Step.h"

#include "tests/app/LoadProbeRequest.h"
#include "tests/app/SessionProbes.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/TestLabels.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace ostrel {

namespace {

using namespace std::chrono_literals;
using test::waitFor;

// A loopback HTTP server that counts the requests it receives and holds every answer until it is
// released: a test can act while a request is surely in flight.
class HeldAnswers {
public:
    HeldAnswers()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0
            || ::listen(m_listener, 8) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("no loopback listener");
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    HeldAnswers(const HeldAnswers&) = delete;
    HeldAnswers& operator=(const HeldAnswers&) = delete;
    ~HeldAnswers()
    {
        release();
        // A client still connected (a test that failed early) must not keep the server reading.
        if (const int connection = m_connection.load(); connection >= 0)
            ::shutdown(connection, SHUT_RDWR);
        ::shutdown(m_listener, SHUT_RDWR);
        ::close(m_listener);
        m_thread.join();
    }
    [[nodiscard]] int port() const { return m_port; }
    [[nodiscard]] int received() const { return m_received.load(); }
    // Answers what is held and everything after at once.
    void release()
    {
        {
            std::lock_guard guard(m_lock);
            m_released = true;
        }
        m_changed.notify_all();
    }

private:
    // One connection at a time, kept alive: the raw engine reuses its connection.
    void serve()
    {
        for (;;) {
            const int connection = ::accept(m_listener, nullptr, nullptr);
            if (connection < 0)
                return;
            m_connection.store(connection);
            std::string pending;
            char buffer[4096];
            for (;;) {
                const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
                if (got <= 0)
                    break;
                pending.append(buffer, static_cast<std::size_t>(got));
                for (auto end = pending.find("\r\n\r\n"); end != std::string::npos; end = pending.find("\r\n\r\n")) {
                    pending.erase(0, end + 4);
                    ++m_received;
                    std::unique_lock guard(m_lock);
                    m_changed.wait(guard, [this] { return m_released; });
                    guard.unlock();
                    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
                    static_cast<void>(::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL));
                }
            }
            m_connection.store(-1);
            ::close(connection);
        }
    }

    int m_listener = -1;
    int m_port = 0;
    std::atomic<int> m_received { 0 };
    std::atomic<int> m_connection { -1 };
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_released = false;
    std::thread m_thread;
};

// Collects the console's messages while it lives.
class ConsoleCapture {
public:
    ConsoleCapture()
    {
        setConsolePrinter([this](std::string_view text) {
            std::lock_guard guard(m_lock);
            m_text += text;
        });
    }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;
    ~ConsoleCapture() { setConsolePrinter(nullptr); }
    // How many lines start with the prefix.
    [[nodiscard]] int linesStartingWith(std::string_view prefix) const
    {
        std::lock_guard guard(m_lock);
        int lines = 0;
        for (std::size_t start = 0; start < m_text.size();) {
            const std::size_t end = std::min(m_text.find('\n', start), m_text.size());
            if (std::string_view(m_text).substr(start, end - start).starts_with(prefix))
                ++lines;
            start = end + 1;
        }
        return lines;
    }

private:
    mutable std::mutex m_lock;
    std::string m_text;
};

// A "Raw" session of the thread item itemId, as the load test's controller would make it.
WorkerSetup rawSession(ScriptDocument& document, long itemId, std::shared_ptr<Statistics> statistics, int iterations,
    int index, bool numberThreads = false)
{
    WorkerSetup spec;
    spec.document = &document;
    spec.engine = L"Raw";
    spec.itemId = itemId;
    spec.statistics = std::move(statistics);
    spec.iterations = iterations;
    spec.index = index;
    spec.numberThreads = numberThreads;
    return spec;
}

class BackgroundSessionThreadTest : public ::testing::Test {
protected:
    BackgroundSessionThreadTest()
    {
        step = static_cast<Step*>(document.getRoot().addItem(std::make_unique<Step>(&document, L"load")));
        get = &probe(host, L"/get", L"");
        failing = &probe(host, L"/status/500", L"");
        labelled = &probe(host, L"/anything/${threadNum}", L"mine");
    }
    ~BackgroundSessionThreadTest() override
    {
        controller.stopAll();
        EXPECT_EQ(test::loadTestOf(document).waitForWorkers(30s), 0U);
        test::dropQueuedResults(document);
    }
    LoadProbeRequest& probe(const std::wstring& host, const std::wstring& path, const std::wstring& label)
    {
        auto& request = static_cast<LoadProbeRequest&>(*step->addItem(std::make_unique<LoadProbeRequest>(&document)));
        request.setHost(host);
        request.setPath(path);
        request.setLabel(label);
        return request;
    }
    std::size_t count(Playable& item, std::wstring_view name, std::wstring_view measure)
    {
        return controller.getStatistics()
            ->getStatistic(format(L"%s (%d)", std::wstring(name), item.getId()), measure)
            .getCount();
    }
    // Runs the workers to their end.
    void run(int workers, int iterations)
    {
        controller.setStopGrace(0ms);
        controller.createThreads(L"Raw", workers, workers, 0, iterations, false, step->getId(), std::nullopt, true);
        ASSERT_TRUE(waitFor([&] { return controller.getThreadCount() == 0; }));
        ASSERT_TRUE(test::loadTestOf(document).waitForWorkers(30s) == 0U);
    }
    // Files the queued results under the main document's items as the thread item does (the
    // counts of unrecorded plays by the document's own filing); the results filed per item id.
    std::map<long, std::vector<std::unique_ptr<ScriptItem>>> fileResults()
    {
        std::map<long, std::vector<std::unique_ptr<ScriptItem>>> filed;
        test::loadTestOf(document).results().drain([&](ThreadResultQueue::Entry& entry) {
            if (entry.kind != ThreadResultQueue::Entry::Kind::ITEM)
                return false;
            const long id = entry.itemId;
            std::unique_ptr<ScriptItem>& result = entry.item;
            auto* item = dynamic_cast<Playable*>(document.getRoot().find(id));
            if (!item || !result)
                return false;
            std::unique_ptr<ScriptItem> copy = result->clone(&document);
            if (dynamic_cast<Response*>(result.get()))
                item->getResponses()->addItem(std::move(copy));
            else
                item->addItem(std::move(copy));
            filed[id].push_back(std::move(result));
            return true;
        });
        test::loadTestOf(document).fileResults();
        return filed;
    }

    const std::wstring host = L"127.0.0.1:" + std::to_wstring(test::HttpFixtureServer::httpbin().port());
    COstrelDoc document;
    Step* step = nullptr;
    LoadProbeRequest* get = nullptr;
    LoadProbeRequest* failing = nullptr;
    LoadProbeRequest* labelled = nullptr;
    ThreadController controller { &document };
};

} // namespace

OSTREL_TEST_LABEL(BackgroundSessionThreadTest, threads);

TEST_F(BackgroundSessionThreadTest, WorkersPlayTheirCopiesAndReportEveryRequest)
{
    controller.setStopGrace(0ms);
    controller.createThreads(L"Raw", 3, 3, 0, 2, false, step->getId(), std::nullopt, true);
    ASSERT_TRUE(waitFor([&] { return controller.getThreadCount() == 0; }));
    EXPECT_TRUE(test::loadTestOf(document).waitForWorkers(30s) == 0U);

    const std::wstring host = get->getHost(Request::Substitute::No);
    EXPECT_EQ(count(*get, host + L"/get", L"Response Time"), 6U);
    EXPECT_EQ(count(*get, host + L"/get", L"Errors"), 0U);
    // An HTTP error counts once per play under host and path, and its time is still reported.
    EXPECT_EQ(count(*failing, host + L"/status/500", L"Errors"), 6U);
    EXPECT_EQ(count(*failing, host + L"/status/500", L"Response Time"), 6U);
    EXPECT_EQ(count(*labelled, L"[mine] " + host + L"/anything/${threadNum}", L"Response Time"), 6U);

    // The first response of each play reaches the main document's item, which counts every play
    // of every copy once through it, and still after it recounts its children.
    const auto filed = fileResults();
    EXPECT_EQ(filed.at(get->getId()).size(), 6U);
    EXPECT_EQ(filed.at(failing->getId()).size(), 6U);
    EXPECT_EQ(filed.at(labelled->getId()).size(), 6U);
    for (Playable* item : std::initializer_list<Playable*> { get, failing, labelled }) {
        SCOPED_TRACE(item->getId());
        EXPECT_EQ(item->getSummary().getPlayed(), 6);
        item->setModified(item->getId());
        EXPECT_EQ(item->getSummary().getPlayed(), 6);
    }
    EXPECT_EQ(failing->getSummary().getFailed(), 6);
    EXPECT_EQ(step->getSummary().getPlayed(), 18);
}

// Items whose responses are not recorded post nothing; their plays are counted in the main
// item all the same, and kept where its own recount finds them when it has a container.
TEST_F(BackgroundSessionThreadTest, UnrecordedItemsAreCountedOnceAndKeepTheirCounts)
{
    get->setRecordResponses(false);
    static_cast<void>(get->getResponses()); // a container of its own
    failing->setRecordResponses(false); // none
    document.defineVariable(L"flavour", L"plain");
    auto& assertion = static_cast<Assertion&>(*step->addItem(std::make_unique<Assertion>(&document)));
    assertion.setViolationAction(Assertion::MARK_AS_FAILED);
    assertion.setRecordResponses(false);
    static_cast<void>(assertion.getResponses());
    auto& check = static_cast<VariableCheck&>(*assertion.addItem(std::make_unique<VariableCheck>(&document)));
    check.setVariableName(L"flavour");
    check.setRegex(L"^spicy$");
    run(2, 2);
    const auto filed = fileResults();
    EXPECT_FALSE(filed.contains(get->getId()));
    EXPECT_FALSE(filed.contains(failing->getId()));
    EXPECT_EQ(filed.at(labelled->getId()).size(), 4U);
    EXPECT_EQ(get->getSummary().getPlayed(), 4);
    EXPECT_EQ(failing->getSummary().getPlayed(), 4);
    EXPECT_EQ(failing->getSummary().getFailed(), 4);
    get->setModified(get->getId());
    EXPECT_EQ(get->getSummary().getPlayed(), 4);
    EXPECT_EQ(get->getResponses()->getNonRecordedStats().getPlayed(), 4);
    // Each failure record a session made counts once (each session's assertion records its
    // failure once, as in the recorded case), though none is posted.
    EXPECT_FALSE(filed.contains(assertion.getId()));
    EXPECT_EQ(assertion.getSummary().getAssertions(), 2);
    assertion.setModified(assertion.getId());
    EXPECT_EQ(assertion.getSummary().getAssertions(), 2);
}

// A main document that records no responses: its sessions keep a record only of failed browses
// unless an item reads records. Every play still counts once, failures as failures, and a
// response check still finds the response it checks.
TEST_F(BackgroundSessionThreadTest, SessionsWithoutRecordsCountEveryPlayAndFeedResponseChecks)
{
    document.setResponseRecordingPolicy(nullptr);
    auto& checked = *static_cast<Step*>(document.getRoot().addItem(std::make_unique<Step>(&document, L"checked")));
    auto& request = static_cast<LoadProbeRequest&>(*checked.addItem(std::make_unique<LoadProbeRequest>(&document)));
    request.setHost(host);
    request.setPath(L"/get");
    auto& assertion = static_cast<Assertion&>(*checked.addItem(std::make_unique<Assertion>(&document)));
    assertion.setViolationAction(Assertion::MARK_AS_FAILED);
    static_cast<void>(assertion.addItem(std::make_unique<ResponseCheckItem>(&document)));
    constexpr int WORKERS = 2;
    constexpr int ITERATIONS = 3;
    constexpr int PLAYS = WORKERS * ITERATIONS;
    for (Step* played : { step, &checked }) {
        SCOPED_TRACE(played->getName());
        ThreadController workers(&document);
        workers.setStopGrace(0ms);
        workers.createThreads(L"Raw", WORKERS, WORKERS, 0, ITERATIONS, false, played->getId(), std::nullopt, true);
        ASSERT_TRUE(waitFor([&] { return workers.getThreadCount() == 0; }));
        ASSERT_EQ(test::loadTestOf(document).waitForWorkers(30s), 0U);
        test::loadTestOf(document).fileResults();
        const auto statistic = [&](Playable& item, const std::wstring& name, std::wstring_view measure) {
            return workers.getStatistics()->getStatistic(format(L"%s (%d)", name, item.getId()), measure).getCount();
        };
        if (played == step) {
            EXPECT_EQ(statistic(*get, host + L"/get", L"Response Time"), static_cast<std::size_t>(PLAYS));
            EXPECT_EQ(statistic(*get, host + L"/get", L"Errors"), 0U);
            EXPECT_EQ(statistic(*failing, host + L"/status/500", L"Errors"), static_cast<std::size_t>(PLAYS));
            for (Playable* item : std::initializer_list<Playable*> { get, failing, labelled }) {
                SCOPED_TRACE(item->getId());
                EXPECT_EQ(item->getSummary().getPlayed(), PLAYS);
            }
            EXPECT_EQ(get->getSummary().getSucceeded(), PLAYS);
            EXPECT_EQ(get->getSummary().getFailed(), 0);
            EXPECT_EQ(failing->getSummary().getFailed(), PLAYS);
            EXPECT_EQ(step->getSummary().getPlayed(), 3 * PLAYS);
        } else {
            EXPECT_EQ(request.getSummary().getPlayed(), PLAYS);
            EXPECT_EQ(request.getSummary().getSucceeded(), PLAYS);
            // Without the record of the request before it, the check would find no response.
            EXPECT_EQ(
                statistic(assertion, format(L"Assertion %d on %s", assertion.getId(), host + L"/get"), L"Errors"), 0U);
            EXPECT_EQ(assertion.getSummary().getAssertions(), 0);
        }
    }
}

// Sessions hand the counts of unrecorded plays over in batches, those of one item summed: after
// many plays (more than one batch each) the main items hold every play once, failures included.
TEST_F(BackgroundSessionThreadTest, CountsOfManyPlaysReachTheMainItemsOnceEach)
{
    get->setRecordResponses(false);
    static_cast<void>(get->getResponses());
    failing->setRecordResponses(false);
    labelled->setRecordResponses(false);
    constexpr int WORKERS = 2;
    constexpr int ITERATIONS = 40;
    run(WORKERS, ITERATIONS);
    const auto filed = fileResults();
    EXPECT_TRUE(filed.empty());
    for (Playable* item : std::initializer_list<Playable*> { get, failing, labelled }) {
        SCOPED_TRACE(item->getId());
        EXPECT_EQ(item->getSummary().getPlayed(), WORKERS * ITERATIONS);
    }
    EXPECT_EQ(failing->getSummary().getFailed(), WORKERS * ITERATIONS);
    EXPECT_EQ(get->getSummary().getFailed(), 0);
    EXPECT_EQ(get->getResponses()->getNonRecordedStats().getPlayed(), WORKERS * ITERATIONS);
    EXPECT_EQ(step->getSummary().getPlayed(), 3 * WORKERS * ITERATIONS);
}

// The counts a session hands over in one batch reach every main item still there, past one that
// went meanwhile.
TEST_F(BackgroundSessionThreadTest, ABatchOfCountsReachesTheItemsAfterOneThatWent)
{
    Summary played;
    played.played(10.0, true);
    std::vector<ThreadResultQueue::PlayCounts> batch;
    batch.push_back({ get->getId() + 1000, played });
    batch.push_back({ step->getId(), played });
    test::loadTestOf(document).results().queueCounts(std::move(batch));
    test::loadTestOf(document).fileResults();
    EXPECT_EQ(step->getSummary().getPlayed(), 1);
    EXPECT_EQ(test::loadTestOf(document).results().size(), 0U);
}

// A session that sleeps (a long pause after its request) hands over what it counted first: the
// main item shows the play while the session still waits, not when it ends.
TEST_F(BackgroundSessionThreadTest, CountsReachTheMainItemBeforeTheSessionSleeps)
{
    auto& waiting = *static_cast<Step*>(document.getRoot().addItem(std::make_unique<Step>(&document, L"waiting")));
    auto& request = static_cast<LoadProbeRequest&>(*waiting.addItem(std::make_unique<LoadProbeRequest>(&document)));
    request.setHost(host);
    request.setPath(L"/get");
    request.setRecordResponses(false);
    auto& pause = static_cast<Timer&>(*waiting.addItem(std::make_unique<Timer>(&document)));
    pause.setWaitType(Timer::WAIT_FIXED);
    pause.setWaitMs(L"600000");
    controller.setStopGrace(0ms);
    controller.createThreads(L"Raw", 1, 1, 0, -1, false, waiting.getId(), std::nullopt, true);
    EXPECT_TRUE(waitFor([&] {
        test::loadTestOf(document).fileResults();
        return request.getSummary().getPlayed() == 1;
    }));
    // Its response time too has reached the statistics, which the session shares with others.
    EXPECT_TRUE(waitFor([&] { return count(request, host + L"/get", L"Response Time") == 1; }));
    EXPECT_EQ(controller.getThreadCount(), 1);
}

// Sessions hand their response times to the shared statistics in batches: every one is there
// when the sessions have ended, short of a batch and beyond one.
TEST_F(BackgroundSessionThreadTest, EveryResponseTimeReachesTheStatisticsInBatches)
{
    struct Case {
        int workers;
        int iterations;
    };
    // One play of `get` per iteration; the window holds the last 100.
    constexpr int BATCH = BackgroundSessionThread::MAX_PENDING_PLAYS;
    for (const Case c :
        { Case { 1, 1 }, Case { 1, BATCH / 3 }, Case { 1, BATCH / 3 + 1 }, Case { 2, BATCH / 3 + 5 } }) {
        SCOPED_TRACE(testing::Message() << c.workers << " x " << c.iterations);
        controller.getStatistics()->clear();
        run(c.workers, c.iterations);
        const std::wstring where = get->getHost(Request::Substitute::No) + L"/get";
        EXPECT_EQ(count(*get, where, L"Response Time"), static_cast<std::size_t>(c.workers * c.iterations));
        test::dropQueuedResults(document);
    }
}

// A step whose play fails counts one error per play under its tree label (a class without a tree
// handler: its class name and id), a failed assertion under its name and the item it checked, and
// the assertion's failure record is posted once per session however many iterations produce it.
TEST_F(BackgroundSessionThreadTest, ItemErrorsCountUnderTheirLabelAndFailuresPostOncePerSession)
{
    document.defineVariable(L"flavour", L"plain");
    auto& assertion = static_cast<Assertion&>(*step->addItem(std::make_unique<Assertion>(&document)));
    assertion.setViolationAction(Assertion::MARK_AS_FAILED);
    auto& check = static_cast<VariableCheck&>(*assertion.addItem(std::make_unique<VariableCheck>(&document)));
    check.setVariableName(L"flavour");
    check.setRegex(L"^spicy$");
    auto& broken = static_cast<BrokenStep&>(*step->addItem(std::make_unique<BrokenStep>(&document, L"broken")));
    LoadProbeRequest& after = probe(host, L"/anything/after", L"");
    DefaultHandlerHost handlerHost;
    HandlerFactory labels(document, nullptr, handlerHost);
    const auto labelOf = [&](Playable& item) {
        const auto handler = labels.createHandler(item);
        return handler && !handler->getLabel().empty()
            ? handler->getLabel()
            : format(L"%s %d", fromUtf8(item.getRuntimeClass().name), item.getId());
    };
    // Its label comes from its handler, which a session makes at its first error.
    ASSERT_NE(labels.createHandler(broken), nullptr);
    ASSERT_FALSE(labels.createHandler(broken)->getLabel().empty());

    run(2, 3);
    // An assertion counts under its own name and the item it checked, the request before it.
    EXPECT_EQ(
        count(assertion, format(L"Assertion %d on %s", assertion.getId(), host + L"/anything/${threadNum}"), L"Errors"),
        6U);
    EXPECT_EQ(count(broken, labelOf(broken), L"Errors"), 6U);
    // The items after the broken step still play.
    EXPECT_EQ(count(after, host + L"/anything/after", L"Response Time"), 6U);
    const auto filed = fileResults();
    ASSERT_EQ(filed.at(assertion.getId()).size(), 2U);
    EXPECT_NE(dynamic_cast<AssertionFailure*>(filed.at(assertion.getId()).front().get()), nullptr);
    EXPECT_EQ(assertion.getSummary().getAssertions(), 2);
}

// The raw engine shows no message boxes: a message-box item played there counts its playback
// warning (an item that records no responses keeps the count), no error, and the requests around
// it play on.
TEST_F(BackgroundSessionThreadTest, AMessageBoxItemOnTheRawEngineWarnsWithoutAnError)
{
    auto& box = static_cast<MessageBoxItem&>(*step->addItem(std::make_unique<MessageBoxItem>(
        &document, L"Are you sure?", MessageBoxItem::DEFAULT_TYPE, MessageBoxItem::RESPONSE_OK)));
    box.setRecordResponses(false);
    LoadProbeRequest& after = probe(host, L"/anything/after", L"");

    run(1, 2);
    static_cast<void>(fileResults());
    EXPECT_EQ(box.getSummary().getWarnings(), 2);
    const std::wstring boxId = format(L"(%d)", box.getId());
    for (const std::wstring& name : controller.getStatistics()->getObjectNames()) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(name.ends_with(boxId)) << "the box counted an error";
    }
    EXPECT_EQ(count(*failing, host + L"/status/500", L"Errors"), 2U); // a real failure still counts
    EXPECT_EQ(count(after, host + L"/anything/after", L"Response Time"), 2U);
}

// A navigation reports its time under its value; the session goes on after it as after any item.
TEST_F(BackgroundSessionThreadTest, NavigationsReportTheirTimeUnderTheirValue)
{
    auto& navigation = static_cast<NavigationProbe&>(*step->addItem(std::make_unique<NavigationProbe>(&document)));
    navigation.reference = L"Sign in";
    navigation.url = L"http://127.0.0.1:" + std::to_wstring(test::HttpFixtureServer::httpbin().port()) + L"/html";
    run(1, 2);
    EXPECT_EQ(count(navigation, L"Sign in", L"Response Time"), 2U);
    EXPECT_EQ(count(navigation, L"Sign in", L"Errors"), 0U);
    EXPECT_EQ(fileResults().at(navigation.getId()).size(), 2U);
}

// A screenshot's captures reach the main document once per session: the walk over its children
// passes its container of responses and stops at the first capture already posted.
TEST_F(BackgroundSessionThreadTest, ScreenShotCapturesArePostedOncePerSession)
{
    auto& shot = static_cast<ScreenShotProbe&>(*step->addItem(std::make_unique<ScreenShotProbe>(&document)));
    run(2, 3);
    const auto filed = fileResults();
    ASSERT_EQ(filed.at(shot.getId()).size(), 2U);
    for (const auto& capture : filed.at(shot.getId()))
        EXPECT_NE(dynamic_cast<AssertionFailure*>(capture.get()), nullptr);
}

// The private copy serves the data sources of its variables: a step repeating over a value list
// plays once for each value in a worker, and sees that value.
TEST_F(BackgroundSessionThreadTest, StepsRepeatOverTheValuesOfADataSourceInAWorker)
{
    for (const wchar_t* value : { L"p", L"q", L"r" })
        ASSERT_TRUE(document.variables().addValueToVariable(L"letter", value));
    auto& letters = static_cast<Step&>(*step->addItem(std::make_unique<Step>(&document, L"letters")));
    letters.setRepeatType(Step::REPEAT_OVER_VALUES);
    letters.setRepeatVariable(L"letter");
    auto& each = static_cast<Request&>(*letters.addItem(std::make_unique<Request>(&document)));
    each.setHost(host);
    each.setPath(L"/anything/${letter}");
    run(1, 1);
    std::vector<std::string> seen;
    auto filed = fileResults();
    for (const auto& result : filed[each.getId()]) {
        const std::string& content = static_cast<Response&>(*result).getContent();
        // httpbin echoes the address it was asked for.
        const auto at = content.find("/anything/", content.find("\"url\""));
        seen.push_back(at == std::string::npos ? content : content.substr(at + 10, 1));
    }
    EXPECT_EQ(seen, (std::vector<std::string> { "p", "q", "r" }));
}

// A stop that comes while a request waits for its answer still counts that answer: the run's
// figures hold every request the server saw.
TEST_F(BackgroundSessionThreadTest, AStoppedSessionCountsTheAnswerItWasWaitingFor)
{
    HeldAnswers server;
    auto& held = *static_cast<Step*>(document.getRoot().addItem(std::make_unique<Step>(&document, L"held")));
    auto& request = static_cast<LoadProbeRequest&>(*held.addItem(std::make_unique<LoadProbeRequest>(&document)));
    const std::wstring where = L"127.0.0.1:" + std::to_wstring(server.port());
    request.setHost(where);
    request.setPath(L"/held");
    controller.setStopGrace(0ms);
    controller.createThreads(L"Raw", 1, 1, 0, -1, false, held.getId(), std::nullopt, false);
    ASSERT_TRUE(waitFor([&] { return server.received() == 1; }));
    controller.stopAll();
    server.release();
    ASSERT_EQ(test::loadTestOf(document).waitForWorkers(30s), 0U);
    EXPECT_EQ(server.received(), 1);
    EXPECT_EQ(count(request, where + L"/held", L"Response Time"), 1U);
    EXPECT_EQ(count(request, where + L"/held", L"Errors"), 0U);
}

// The raw engine's line per response ("Url=...") goes to the console in verbose sessions
// only, like the session's own line: without -v a load test prints failures alone.
TEST_F(BackgroundSessionThreadTest, ResponseLinesArePrintedByVerboseSessionsOnly)
{
    for (const bool verbose : { false, true }) {
        SCOPED_TRACE(verbose);
        const ConsoleCapture console;
        ThreadController workers(&document);
        workers.setStopGrace(0ms);
        workers.createThreads(L"Raw", 1, 1, 0, 1, verbose, step->getId(), std::nullopt, true);
        ASSERT_TRUE(waitFor([&] { return workers.getThreadCount() == 0; }));
        ASSERT_EQ(test::loadTestOf(document).waitForWorkers(30s), 0U);
        // Two requests answer 200 (each one engine line and one session line); one fails (a
        // line whether verbose or not).
        EXPECT_EQ(console.linesStartingWith("Url=http://"), verbose ? 2 : 0);
        EXPECT_EQ(console.linesStartingWith("Response status=200 "), verbose ? 2 : 0);
        EXPECT_EQ(console.linesStartingWith("Request failed url="), 1);
    }
}

TEST_F(BackgroundSessionThreadTest, StopEndsEndlessWorkersAndZeroIterationsPlayNothing)
{
    controller.setStopGrace(0ms);
    controller.createThreads(L"raw", 2, 1, 0, -1, false, step->getId(), std::nullopt, false);
    ASSERT_TRUE(
        waitFor([&] { return count(*get, get->getHost(Request::Substitute::No) + L"/get", L"Response Time") >= 4; }));
    controller.stopAll();
    EXPECT_TRUE(test::loadTestOf(document).waitForWorkers(30s) == 0U);

    ThreadController none(&document);
    none.createThreads(L"Raw", 1, 1, 0, 0, false, step->getId(), std::nullopt, false);
    ASSERT_TRUE(waitFor([&] { return none.getThreadCount() == 0; }));
    EXPECT_EQ(none.getStatistics()->getObjectNames().size(), 0U);

    // A stop during the start delay: the worker never plays.
    ThreadController late(&document);
    late.setStopGrace(0ms);
    late.createThreads(L"Raw", 2, 1, 60, 1, false, step->getId(), std::nullopt, false);
    // Started workers count as not stopped at once, before their threads have begun.
    EXPECT_FALSE(late.allStopped());
    ASSERT_TRUE(waitFor([&] { return late.countThreadsInState(LoadTestWorker::PENDING) == 1; }));
    late.stopThreads(2);
    ASSERT_TRUE(waitFor([&] { return late.getThreadCount() == 0; }));
    EXPECT_TRUE(test::loadTestOf(document).waitForWorkers(30s) == 0U);
}

// A worker that cannot start (the item it was made for is not in its copy) plays nothing and
// says so: the controller counts it with its reason, and workers that did start are not counted.
TEST_F(BackgroundSessionThreadTest, WorkersThatCannotStartAreCountedWithTheirReason)
{
    ThreadController missing(&document);
    missing.setStopGrace(0ms);
    missing.createThreads(L"Raw", 2, 2, 0, 1, false, 987654, std::nullopt, false);
    ASSERT_TRUE(waitFor([&] { return missing.getThreadCount() == 0; }));
    EXPECT_TRUE(test::loadTestOf(document).waitForWorkers(30s) == 0U);
    EXPECT_EQ(missing.countStartFailures(), 2);
    EXPECT_EQ(missing.firstStartFailure(), L"the script has no item with id 987654");
    EXPECT_EQ(missing.getStatistics()->getObjectNames().size(), 0U);

    run(1, 1);
    EXPECT_EQ(controller.countStartFailures(), 0);
    EXPECT_EQ(controller.firstStartFailure(), L"");
}

// A worker never starts load-test threads of its own: a thread item in what a session plays (a
// nested one, or the one a runner process was started for) plays its children in place. Started
// there, each worker would start workers that play the same item again, without end: with
// external workers, runner processes and their browsers by the hundred within a second.
TEST_F(BackgroundSessionThreadTest, ThreadItemsInASessionPlayTheirChildrenInPlace)
{
    for (const std::wstring_view engine : { std::wstring_view(L"Raw"), ThreadController::EXTERNAL_ENGINE }) {
        SCOPED_TRACE(toUtf8(engine));
        auto* nested = static_cast<ThreadItem*>(step->addItem(std::make_unique<ThreadItem>(&document)));
        nested->setEngine(std::wstring(engine));
        nested->setMaxThreads(3);
        auto& inner = static_cast<LoadProbeRequest&>(*nested->addItem(std::make_unique<LoadProbeRequest>(&document)));
        inner.setHost(host);
        inner.setPath(L"/anything/nested");
        ThreadController workers(&document);
        workers.setStopGrace(0ms);
        workers.createThreads(L"Raw", 2, 2, 0, 2, false, step->getId(), std::nullopt, false);
        ASSERT_TRUE(waitFor([&] { return workers.getThreadCount() == 0; }));
        ASSERT_EQ(test::loadTestOf(document).waitForWorkers(30s), 0U);
        // Two workers, two iterations: the nested request played four times, by them.
        EXPECT_EQ(workers.getStatistics()
                      ->getStatistic(format(L"%s/anything/nested (%d)", host, inner.getId()), L"Response Time")
                      .getCount(),
            4U);
        test::dropQueuedResults(document);
        step->removeItem(nested->getId()).reset();
    }
}

// A run of the whole script (ostrun's) starts at the root, which is no playable item: the first
// item directly under it plays as well, not only the items inside the steps.
TEST_F(BackgroundSessionThreadTest, ARunOfTheWholeScriptPlaysTheItemsDirectlyUnderItsRoot)
{
    auto& first = static_cast<LoadProbeRequest&>(
        *document.getRoot().insertBefore(std::make_unique<LoadProbeRequest>(&document), step));
    first.setHost(host);
    first.setPath(L"/anything/first");
    auto& last
        = static_cast<LoadProbeRequest&>(*document.getRoot().addItem(std::make_unique<LoadProbeRequest>(&document)));
    last.setHost(host);
    last.setPath(L"/anything/last");
    controller.setStopGrace(0ms);
    controller.createThreads(L"Raw", 1, 1, 0, 2, false, document.getRoot().getId(), std::nullopt, true);
    ASSERT_TRUE(waitFor([&] { return controller.getThreadCount() == 0; }));
    ASSERT_TRUE(test::loadTestOf(document).waitForWorkers(30s) == 0U);
    EXPECT_EQ(count(first, host + L"/anything/first", L"Response Time"), 2U);
    EXPECT_EQ(count(*get, host + L"/get", L"Response Time"), 2U);
    EXPECT_EQ(count(last, host + L"/anything/last", L"Response Time"), 2U);
}

} // namespace ostrel

namespace ostrel {
namespace {

// Raw sessions sharing one loop's thread still play their own copies: each sends its own
// variables and gets back its own cookies, and every play is counted. A session made after a
// change plays the change, and those made before it what they were made from.
TEST_F(BackgroundSessionThreadTest, SessionsPlayTheDocumentAsItWasWhenTheyWereMade)
{
    auto& changing = *static_cast<Step*>(document.getRoot().addItem(std::make_unique<Step>(&document, L"changing")));
    auto& request = static_cast<LoadProbeRequest&>(*changing.addItem(std::make_unique<LoadProbeRequest>(&document)));
    request.setHost(host);
    SessionLoop loop;
    const auto statistics = std::make_shared<Statistics>();
    std::vector<std::shared_ptr<BackgroundSessionThread>> sessions;
    for (const std::wstring path :
        { L"/anything/before", L"/anything/before", L"/anything/after", L"/anything/after" }) {
        request.setPath(path);
        sessions.push_back(std::make_shared<BackgroundSessionThread>(
            rawSession(document, changing.getId(), statistics, 1, static_cast<int>(sessions.size()))));
    }
    for (const auto& session : sessions) {
        session->setSessionLoop(&loop);
        ASSERT_TRUE(test::loadTestOf(document).getPool()->start(session));
    }
    ASSERT_EQ(test::loadTestOf(document).waitForWorkers(30s), 0U);
    for (const std::wstring path : { L"/anything/before", L"/anything/after" }) {
        SCOPED_TRACE(toUtf8(path));
        const std::wstring name = format(L"%s%s (%d)", host, path, request.getId());
        EXPECT_EQ(statistics->getStatistic(name, L"Response Time").getCount(), 2U);
        EXPECT_EQ(statistics->getStatistic(name, L"Errors").getCount(), 0U);
    }
    test::dropQueuedResults(document);
}

// Copying the document for a session is no save: it takes none of the main document's ids, so
// the ids the main document hands out next, and those each copy hands out to the items it adds
// as it plays (its responses' containers), do not count up with the sessions made.
TEST_F(BackgroundSessionThreadTest, MakingSessionsTakesNoIdsOfTheMainDocument)
{
    const long nextId = document.getIdManager().peekNextId();
    const auto statistics = std::make_shared<Statistics>();
    std::vector<std::shared_ptr<BackgroundSessionThread>> sessions;
    for (int i = 0; i < 3; ++i)
        sessions.push_back(
            std::make_shared<BackgroundSessionThread>(rawSession(document, step->getId(), statistics, 1, i)));
    EXPECT_EQ(document.getIdManager().peekNextId(), nextId);
    EXPECT_EQ(document.getRoot().addItem(std::make_unique<Step>(&document, L"next"))->getId(), nextId);
}

// The sessions of one start read the main document once, whatever their number: each reading it
// again cost the creating thread (the desktop's own) users x items. They still play copies of
// their own, and the start takes none of the main document's ids.
TEST_F(BackgroundSessionThreadTest, SessionsStartedTogetherReadTheDocumentOnce)
{
    const long nextId = document.getIdManager().peekNextId();
    ThreadController workers(&document);
    workers.setStopGrace(0ms);
    // Held here: the sessions let theirs go once their copies have loaded.
    std::vector<std::shared_ptr<const SessionScript>> scripts;
    workers.setWorkerFactory([&](const ThreadController::WorkerSetup& spec) {
        scripts.push_back(spec.script);
        return std::make_shared<BackgroundSessionThread>(spec);
    });
    workers.createThreads(L"Raw", 4, 4, 0, 2, false, step->getId(), std::nullopt, false);
    ASSERT_EQ(scripts.size(), 4U);
    ASSERT_NE(scripts.front(), nullptr);
    EXPECT_FALSE(scripts.front()->image.empty());
    EXPECT_TRUE(scripts.front()->mainItemIds->contains(step->getId()));
    EXPECT_EQ(std::count(scripts.begin(), scripts.end(), scripts.front()), 4);
    ASSERT_TRUE(waitFor([&] { return workers.getThreadCount() == 0; }));
    ASSERT_EQ(test::loadTestOf(document).waitForWorkers(30s), 0U);
    // Four sessions, two iterations each.
    EXPECT_EQ(
        workers.getStatistics()->getStatistic(format(L"%s/get (%d)", host, get->getId()), L"Response Time").getCount(),
        8U);
    EXPECT_EQ(document.getIdManager().peekNextId(), nextId);
    test::dropQueuedResults(document);
}

TEST_F(BackgroundSessionThreadTest, SessionsOnOneLoopKeepTheirVariablesAndCookies)
{
    constexpr int SESSIONS = 6;
    auto& mine = *static_cast<Step*>(document.getRoot().addItem(std::make_unique<Step>(&document, L"mine")));
    auto& set = static_cast<LoadProbeRequest&>(*mine.addItem(std::make_unique<LoadProbeRequest>(&document)));
    set.setHost(host);
    set.setPath(L"/cookies/set?owner=${threadNum}");
    auto& echo = static_cast<LoadProbeRequest&>(*mine.addItem(std::make_unique<LoadProbeRequest>(&document)));
    echo.setHost(host);
    echo.setPath(L"/anything/${threadNum}");
    SessionLoop loop;
    const auto statistics = std::make_shared<Statistics>();
    std::vector<std::shared_ptr<BackgroundSessionThread>> sessions;
    for (int i = 0; i < SESSIONS; ++i) {
        sessions.push_back(
            std::make_shared<BackgroundSessionThread>(rawSession(document, mine.getId(), statistics, 2, i, true)));
        sessions.back()->setSessionLoop(&loop);
        ASSERT_TRUE(test::loadTestOf(document).getPool()->start(sessions.back()));
        EXPECT_TRUE(sessions.back()->playsOnLoop());
    }
    ASSERT_EQ(test::loadTestOf(document).waitForWorkers(30s), 0U);
    const std::wstring name = format(L"%s/anything/${threadNum} (%d)", host, echo.getId());
    EXPECT_EQ(statistics->getStatistic(name, L"Response Time").getCount(), 2U * SESSIONS);
    EXPECT_EQ(statistics->getStatistic(name, L"Errors").getCount(), 0U);

    std::multiset<std::string> owners;
    const auto filed = fileResults();
    ASSERT_EQ(filed.count(echo.getId()), 1U);
    for (const auto& result : filed.at(echo.getId())) {
        const auto* response = dynamic_cast<const Response*>(result.get());
        ASSERT_NE(response, nullptr);
        const auto json = nlohmann::json::parse(response->getContent());
        const std::string url = json["url"].get<std::string>();
        const std::string number = url.substr(url.rfind('/') + 1);
        EXPECT_EQ(json["headers"]["Cookie"], "owner=" + number) << url;
        owners.insert(number);
    }
    std::multiset<std::string> expected;
    for (int i = 0; i < SESSIONS; ++i)
        expected.insert({ std::to_string(i), std::to_string(i) });
    EXPECT_EQ(owners, expected);
}

// An endless session whose iterations reach no server and wait for nothing (an empty thread
// item, requests whose URL cannot be sent) gives way for a poll after each: every session of its
// loop starts, and none of them spins through iterations, whether on a loop or on a thread of
// its own.
TEST_F(BackgroundSessionThreadTest, EndlessSessionsWithNothingToPlayStartAndWaitBetweenIterations)
{
    constexpr int SESSIONS = 4;
    for (const bool unsendable : { false, true }) {
        SCOPED_TRACE(unsendable ? "requests that cannot be sent" : "an empty step");
        auto& played = *static_cast<Step*>(document.getRoot().addItem(std::make_unique<Step>(&document, L"endless")));
        if (unsendable) {
            auto& request
                = static_cast<LoadProbeRequest&>(*played.addItem(std::make_unique<LoadProbeRequest>(&document)));
            request.setHost(L"no such host"); // the URL does not parse
            request.setPath(L"/get");
        }
        SessionLoop loop;
        const auto statistics = std::make_shared<Statistics>();
        std::vector<std::shared_ptr<BackgroundSessionThread>> sessions;
        for (int i = 0; i <= SESSIONS; ++i) {
            sessions.push_back(std::make_shared<BackgroundSessionThread>(
                rawSession(document, played.getId(), statistics, -1, i, true)));
            if (i < SESSIONS) // the last on a thread of its own
                sessions.back()->setSessionLoop(&loop);
            ASSERT_TRUE(test::loadTestOf(document).getPool()->start(sessions.back()));
        }
        const auto started = std::chrono::steady_clock::now();
        ASSERT_TRUE(waitFor([&] {
            return std::ranges::all_of(sessions, [](const auto& session) { return session->getIterationsDone() >= 2; });
        }));
        std::this_thread::sleep_for(300ms);
        const auto elapsed = std::chrono::steady_clock::now() - started;
        for (const auto& session : sessions)
            session->stop();
        ASSERT_EQ(test::loadTestOf(document).waitForWorkers(30s), 0U);
        // One poll of 50 ms an iteration: at most one iteration per poll, and one more at the end.
        const auto mostIterations = static_cast<int>(elapsed / 50ms) + 2;
        for (const auto& session : sessions)
            EXPECT_LE(session->getIterationsDone(), mostIterations);
        // Each failed play counted as an error of its request; an empty step counts nothing.
        EXPECT_EQ(statistics->getObjectNames().empty(), !unsendable);
        test::dropQueuedResults(document);
        document.getRoot().removeItem(played.getId()).reset();
    }
}

// A session's document takes the program's built-in variables as it loads; the session then lets
// its own copies of them go, and its plays, every iteration, still expand them, each session
// with its own thread number.
TEST_F(BackgroundSessionThreadTest, SessionsOnOneLoopExpandTheBuiltInsTheyLoadedInEveryIteration)
{
    constexpr int SESSIONS = 3;
    constexpr int ITERATIONS = 2;
    COstrelDoc::VariableMap builtIns;
    builtIns[L"site"] = std::make_shared<Variable>(nullptr, L"site", L"built-in");
    document.variables().setBuiltIns(&builtIns);
    auto& mine = *static_cast<Step*>(document.getRoot().addItem(std::make_unique<Step>(&document, L"mine")));
    auto& echo = static_cast<LoadProbeRequest&>(*mine.addItem(std::make_unique<LoadProbeRequest>(&document)));
    echo.setHost(host);
    echo.setPath(L"/anything/${site}-${threadNum}");
    SessionLoop loop;
    const auto statistics = std::make_shared<Statistics>();
    std::vector<std::shared_ptr<BackgroundSessionThread>> sessions;
    for (int i = 0; i < SESSIONS; ++i) {
        sessions.push_back(std::make_shared<BackgroundSessionThread>(
            rawSession(document, mine.getId(), statistics, ITERATIONS, i, true)));
        sessions.back()->setSessionLoop(&loop);
        ASSERT_TRUE(test::loadTestOf(document).getPool()->start(sessions.back()));
    }
    ASSERT_EQ(test::loadTestOf(document).waitForWorkers(30s), 0U);
    std::multiset<std::string> seen;
    const auto filed = fileResults();
    ASSERT_EQ(filed.count(echo.getId()), 1U);
    for (const auto& result : filed.at(echo.getId())) {
        const auto* response = dynamic_cast<const Response*>(result.get());
        ASSERT_NE(response, nullptr);
        const std::string url = nlohmann::json::parse(response->getContent())["url"].get<std::string>();
        seen.insert(url.substr(url.rfind('/') + 1));
    }
    std::multiset<std::string> expected;
    for (int i = 0; i < SESSIONS; ++i)
        for (int iteration = 0; iteration < ITERATIONS; ++iteration)
            expected.insert("built-in-" + std::to_string(i));
    EXPECT_EQ(seen, expected);
    const std::wstring name = format(L"%s/anything/${site}-${threadNum} (%d)", host, echo.getId());
    EXPECT_EQ(statistics->getStatistic(name, L"Response Time").getCount(), std::size_t { SESSIONS * ITERATIONS });
    EXPECT_EQ(statistics->getStatistic(name, L"Errors").getCount(), 0U);
    EXPECT_EQ(builtIns.at(L"site")->getValue(), L"built-in");
    document.variables().setBuiltIns(nullptr);
}

// Sessions take the built-in variables only when their script may read one: a script of
// containers, pauses and requests reads a variable only through a reference in its text, so one
// that names none of them leaves them out (a session then neither keeps copies nor searches every
// page for the automatic ones). Anything else that may reach them keeps them all.
TEST(SessionScriptBuiltIns, TakenOnlyWhenTheScriptMayReadThem)
{
    struct Case {
        const char* name;
        std::function<void(COstrelDoc&, Step&, Request&)> arrange;
        bool taken;
    };
    const Case cases[] = {
        { "a plain script naming none", [](COstrelDoc&, Step&, Request&) {}, false },
        { "a request's path names one",
            [](COstrelDoc&, Step&, Request& request) { request.setPath(L"/a?s=${session}"); }, true },
        { "a request's path names one beyond ASCII",
            [](COstrelDoc&, Step&, Request& request) { request.setPath(L"/a?g=${gr\u00f6\u00dfe}"); }, true },
        { "a request's headers name one",
            [](COstrelDoc&, Step&, Request& request) { request.setHeaders(L"X-Token: ${greeting}\r\n"); }, true },
        { "a variable's value names one",
            [](COstrelDoc& document, Step&, Request&) { document.defineVariable(L"both", L"${greeting}!"); }, true },
        { "an assertion may read them by any name",
            [](COstrelDoc& document, Step& step, Request&) { step.addItem(std::make_unique<Assertion>(&document)); },
            true },
        { "a data source gives values from outside the script",
            [](COstrelDoc& document, Step&, Request&) {
                ASSERT_TRUE(document.variables().addValueToVariable(L"letter", L"p"));
            },
            true },
        { "an automatic variable of the script's own takes values from pages",
            [](COstrelDoc& document, Step&, Request&) {
                auto found = std::make_shared<Variable>(&document, L"found", L"");
                found->setIsAutoVariable(true);
                found->setAutoVariableExpression(L"id=([0-9]+)");
                document.variables().add(found);
            },
            true },
    };
    COstrelDoc::VariableMap builtIns;
    builtIns[L"greeting"] = std::make_shared<Variable>(nullptr, L"greeting", L"hello");
    auto session = std::make_shared<Variable>(nullptr, L"session", L"");
    session->setIsAutoVariable(true);
    session->setAutoVariableExpression(L"jsessionid=([^;]*)");
    builtIns[L"session"] = session;
    builtIns[L"gr\u00f6\u00dfe"] = std::make_shared<Variable>(nullptr, L"gr\u00f6\u00dfe", L"4");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        COstrelDoc document;
        document.variables().setBuiltIns(&builtIns);
        document.variables().reloadBuiltIns();
        auto& step = *static_cast<Step*>(document.getRoot().addItem(std::make_unique<Step>(&document, L"load")));
        auto& request = static_cast<Request&>(*step.addItem(std::make_unique<Request>(&document)));
        request.setHost(L"127.0.0.1:1");
        request.setPath(L"/get");
        step.addItem(std::make_unique<Timer>(&document));
        c.arrange(document, step, request);
        const auto script = SessionScript::capture(&document);
        ASSERT_FALSE(script->image.empty());
        EXPECT_EQ(script->builtIns.size(), c.taken ? builtIns.size() : 0U);
        document.variables().setBuiltIns(nullptr);
    }
}

} // namespace
} // namespace ostrel
