#include "ResultTestItems.h"

#include "app/loadtest/ResultsListener.h"
#include "app/loadtest/ResultRouting.h"
#include "app/loadtest/ResultsExchange.h"
#include "app/loadtest/ResultsProtocol.h"
#include "app/loadtest/SocketStream.h"
#include "app/loadtest/ThreadCommand.h"
#include "app/loadtest/ThreadResult.h"
#include "app/loadtest/ThreadResultItem.h"
#include "core/archive/ByteStream.h"
#include "core/archive/CXArchive.h"
#include "core/model/Summary.h"
#include "core/browser/Response.h"
#include "core/engine/ResponsesItem.h"
#include "tests/support/ListeningSockets.h"
#include "tests/support/TestDocument.h"
#include "tests/support/TestLabels.h"
#include "tests/support/TestPlayable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel::test {
namespace {

using namespace std::chrono_literals;

const auto OWN_PID = static_cast<std::uint32_t>(::getpid());

ResultsListenerSettings loopbackSettings()
{
    ResultsListenerSettings settings;
    settings.port = 0; // the system's choice
    settings.ioTimeout = 5s;
    return settings;
}

// The tree both sides share by id: root 1, step 2, played item 3. A worker's records go under
// its played item, so they travel with target 3.
struct Tree {
    TestDocument doc;
    ScriptItem* step = doc.root().addItem(std::make_unique<ScriptItem>(&doc));
    PlayedTestItem* played = static_cast<PlayedTestItem*>(step->addItem(std::make_unique<PlayedTestItem>(&doc)));

    // A result of the played item with one new record, as a worker of that process sends it.
    std::unique_ptr<ThreadResult> resultWithRecord(const std::wstring& label, std::uint32_t processId)
    {
        auto result = std::make_unique<ThreadResult>(LoadTestWorker::RUNNING, *played);
        result->setProcessId(processId);
        const long record = played->addItem(std::make_unique<ResultTestItem>(&doc, label))->getId();
        result->addEntry(std::make_shared<ThreadResultItem>(doc, record));
        return result;
    }
};

std::vector<std::wstring> labelsUnder(const ScriptItem& item)
{
    std::vector<std::wstring> labels;
    for (const auto& child : item.getSubItems())
        if (const auto* record = dynamic_cast<const ResultTestItem*>(child.get()))
            labels.push_back(record->getLabel());
    return labels;
}

// What the listener's owner does with results: taken on the listener's thread into a locked list,
// filed on the document's (here the test's) thread.
class ReceivedResults {
public:
    [[nodiscard]] ResultsListener::ForeignResultSink sink()
    {
        return [this](std::shared_ptr<ThreadResult> result) { add(std::move(result)); };
    }
    void add(std::shared_ptr<ThreadResult> result)
    {
        std::lock_guard guard(m_lock);
        m_results.push_back(std::move(result));
    }
    [[nodiscard]] std::vector<std::shared_ptr<ThreadResult>> take()
    {
        std::lock_guard guard(m_lock);
        return std::exchange(m_results, {});
    }
    // Routes what came from processes no worker registered for.
    void fileInto(ScriptDocument& document)
    {
        for (const auto& result : take())
            routeForeignResult(&document, *result);
    }

private:
    std::mutex m_lock;
    std::vector<std::shared_ptr<ThreadResult>> m_results;
};

// A plain client socket that sends whatever a test wants and reports what came back.
class RawClient {
public:
    explicit RawClient(int port)
        : m_fd(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        m_connected = ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        const timeval limit { 10, 0 }; // a listener that never closes fails the test instead of hanging it
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;
    ~RawClient() { ::close(m_fd); }
    [[nodiscard]] bool connected() const { return m_connected; }
    void send(const std::string& bytes) { (void)::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    void finishSending() { ::shutdown(m_fd, SHUT_WR); }
    // What the listener wrote before it closed; nullopt when it did not close in time.
    std::optional<std::string> answer()
    {
        std::string bytes;
        char buffer[256];
        for (;;) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n == 0 || (n < 0 && errno == ECONNRESET))
                return bytes;
            if (n < 0)
                return std::nullopt;
            bytes.append(buffer, static_cast<std::size_t>(n));
        }
    }

private:
    int m_fd;
    bool m_connected = false;
};

class ResultsListenerTest : public ::testing::Test {
protected:
    void startListener(ResultsListenerSettings settings = loopbackSettings())
    {
        listener = std::make_unique<ResultsListener>(settings, received.sink());
        listener->start();
        ASSERT_TRUE(listener->waitUntilStarted(5s));
        port = listener->getPort();
        ASSERT_NE(port, 0);
    }
    void SetUp() override { startListener(); }

    // The labels under the listener's played item once what was received is filed.
    std::vector<std::wstring> filedLabels()
    {
        received.fileInto(listenerTree.doc);
        return labelsUnder(*listenerTree.played);
    }

    Tree listenerTree;
    Tree workerTree;
    ReceivedResults received;
    std::unique_ptr<ResultsListener> listener;
    int port = 0;
};

OSTREL_TEST_LABEL(ResultsListenerTest, threads);

TEST_F(ResultsListenerTest, RegisteredWorkerGetsItsResultsAndIsToldToStopWhileStopping)
{
    ReportingWorker registered; // the listener's side of the worker process
    registered.setState(LoadTestWorker::RUNNING);
    ReceivedResults fromWorker;
    // A local worker reporting through "localhost" is seen from 127.0.0.1: descriptor ":<pid>".
    const auto signal = listener->getResultsSignal(L":" + std::to_wstring(OWN_PID));
    boost::signals2::scoped_connection connection
        = signal->connect([&](std::shared_ptr<ThreadResult> result) -> std::shared_ptr<ThreadCommand> {
              fromWorker.add(result);
              if (result->getState() == LoadTestWorker::STOPPED)
                  registered.setState(LoadTestWorker::STOPPED);
              return registered.stopFlagSet() ? std::make_shared<StopThreadCommand>() : nullptr;
          });

    ReportingWorker worker; // the sending side, which executes the reply
    worker.setState(LoadTestWorker::RUNNING);
    EXPECT_EQ(exchangeResult("localhost", port, listener->getSecret(), *workerTree.resultWithRecord(L"first", OWN_PID)),
        nullptr);

    registered.stop(); // the controller stops the worker: its next result is answered with a stop
    const auto reply
        = exchangeResult("localhost", port, listener->getSecret(), *workerTree.resultWithRecord(L"second", OWN_PID));
    ASSERT_NE(dynamic_cast<StopThreadCommand*>(reply.get()), nullptr);
    reply->execute(worker);
    EXPECT_EQ(worker.getState(), LoadTestWorker::STOPPING);

    ThreadResult stopped(LoadTestWorker::STOPPED); // the worker's last word
    EXPECT_EQ(exchangeResult("127.0.0.1", port, listener->getSecret(), stopped), nullptr);
    EXPECT_EQ(registered.getState(), LoadTestWorker::STOPPED);

    std::vector<long> sources;
    for (const auto& result : fromWorker.take()) {
        ScriptItem* source = routeResult(&listenerTree.doc, *result);
        sources.push_back(source ? source->getId() : 0);
    }
    const long played = listenerTree.played->getId();
    EXPECT_EQ(sources, (std::vector<long> { played, played, 0 }));
    EXPECT_TRUE(received.take().empty());
    EXPECT_EQ(labelsUnder(*listenerTree.played), (std::vector<std::wstring> { L"first", L"second" }));
    for (const auto& child : listenerTree.played->getSubItems()) {
        EXPECT_EQ(child->getDocument(), &listenerTree.doc);
        EXPECT_GT(child->getId(), 0);
    }
}

TEST_F(ResultsListenerTest, ResultFromAnUnregisteredProcessIsRoutedIntoTheDocument)
{
    (void)listener->getResultsSignal(L":" + std::to_wstring(OWN_PID)); // registered, but not the sender
    EXPECT_EQ(
        exchangeResult("localhost", port, listener->getSecret(), *workerTree.resultWithRecord(L"foreign", OWN_PID + 1)),
        nullptr);
    EXPECT_EQ(filedLabels(), (std::vector<std::wstring> { L"foreign" }));

    // A record whose target is not in the listener's document is dropped.
    auto orphan = workerTree.resultWithRecord(L"orphan", OWN_PID + 1);
    listenerTree.step->removeItem(listenerTree.played->getId()).reset();
    EXPECT_EQ(exchangeResult("localhost", port, listener->getSecret(), *orphan), nullptr);
    received.fileInto(listenerTree.doc);
    EXPECT_TRUE(listenerTree.step->getSubItems().empty());
}

TEST_F(ResultsListenerTest, BadConnectionsEndWithoutReplyAndTheListenerGoesOn)
{
    ResultsListenerSettings settings = loopbackSettings();
    settings.maxMessageBytes = 512;
    settings.ioTimeout = 300ms;
    startListener(settings);

    std::string oversize;
    {
        CByteArrayStream stream;
        writeResult(stream, *workerTree.resultWithRecord(std::wstring(2000, L'x'), OWN_PID + 1));
        oversize.assign(stream.GetBytes().begin(), stream.GetBytes().end());
    }
    struct Case {
        const char* what;
        std::string bytes;
        bool closeSending; // false: the client stalls, the listener's time-out ends it
    };
    const Case cases[] = {
        { "garbage", std::string("GET / HTTP/1.0\r\n\r\n"), true },
        { "unknown class", hexBytes("FF FF 01 00 05 00") + "Bogus", true },
        { "truncated", hexBytes("FF FF 02 00 0C 00") + "ThreadResult" + hexBytes("00 00"), true },
        { "oversize", oversize, false },
        { "stalled", hexBytes("FF FF"), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            RawClient client(port);
            ASSERT_TRUE(client.connected());
            client.send(listener->getSecret() + c.bytes);
            if (c.closeSending)
                client.finishSending();
            EXPECT_EQ(client.answer(), std::optional<std::string>(""));
        }
        // The next worker is served as usual.
        EXPECT_EQ(
            exchangeResult("localhost", port, listener->getSecret(), *workerTree.resultWithRecord(L"ok", OWN_PID + 1)),
            nullptr);
    }
    EXPECT_EQ(filedLabels().size(), std::size(cases));
    EXPECT_TRUE(listener->isRunning());
}

TEST_F(ResultsListenerTest, ObjectThatIsNotAResultIsAnsweredWithNull)
{
    CByteArrayStream stream;
    {
        CXArchive archive(stream, ArchiveMode::Store);
        Summary summary;
        archive.out(&summary);
        archive.close();
    }
    RawClient client(port);
    ASSERT_TRUE(client.connected());
    client.send(listener->getSecret() + std::string(stream.GetBytes().begin(), stream.GetBytes().end()));
    EXPECT_EQ(client.answer(), std::optional<std::string>(std::string(2, '\0')));
    EXPECT_TRUE(filedLabels().empty());
    EXPECT_TRUE(listenerTree.played->getSubItems().empty());
}

TEST_F(ResultsListenerTest, StopCutsOffAStalledConnection)
{
    RawClient client(port);
    ASSERT_TRUE(client.connected());
    client.send(listener->getSecret() + hexBytes("FF FF")); // and then nothing, with the listener's 5 s time-out
    const auto before = std::chrono::steady_clock::now();
    listener->stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
    EXPECT_FALSE(listener->isRunning());
}

// Only workers of the run are heard: a client without the run's secret (another local user, say)
// is refused before the listener reads anything it sends, and gets no reply.
TEST_F(ResultsListenerTest, ClientsWithoutTheRunsSecretAreRefused)
{
    std::string wellFormed;
    {
        CByteArrayStream stream;
        writeResult(stream, *workerTree.resultWithRecord(L"intruder", OWN_PID + 1));
        wellFormed.assign(stream.GetBytes().begin(), stream.GetBytes().end());
    }
    std::string wrongSecret = listener->getSecret();
    wrongSecret.back() = wrongSecret.back() == '0' ? '1' : '0';
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        { "no secret", wellFormed },
        { "wrong secret", wrongSecret + wellFormed },
        { "secret cut short", listener->getSecret().substr(0, 10) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawClient client(port);
        ASSERT_TRUE(client.connected());
        client.send(c.bytes);
        client.finishSending();
        EXPECT_EQ(client.answer(), std::optional<std::string>(""));
    }
    EXPECT_THROW(static_cast<void>(exchangeResult(
                     "localhost", port, wrongSecret, *workerTree.resultWithRecord(L"intruder", OWN_PID + 1))),
        GenericException);
    EXPECT_TRUE(filedLabels().empty());
    // A new listener has a secret of its own.
    EXPECT_NE(ResultsListener(loopbackSettings()).getSecret(), listener->getSecret());
    EXPECT_EQ(listener->getSecret().size(), RESULTS_SECRET_LENGTH);
}

// Connections are served side by side, each within one deadline for the whole message: a client
// trickling a byte now and then neither holds the next worker up nor keeps its own connection
// open past the deadline (a time-out per read was restarted by every byte).
TEST_F(ResultsListenerTest, ATricklingClientDelaysNobodyAndEndsAtItsDeadline)
{
    ResultsListenerSettings settings = loopbackSettings();
    settings.ioTimeout = 3000ms;
    startListener(settings);
    std::string wellFormed;
    {
        CByteArrayStream stream;
        writeResult(stream, *workerTree.resultWithRecord(L"slow", OWN_PID + 1));
        wellFormed = listener->getSecret() + std::string(stream.GetBytes().begin(), stream.GetBytes().end());
    }
    RawClient trickler(port);
    ASSERT_TRUE(trickler.connected());
    std::atomic<bool> done { false };
    std::thread trickle([&] {
        // One byte every 100 ms for up to 8 s: never a pause long enough for a per-read time-out.
        for (std::size_t i = 0; i < wellFormed.size() - 1 && i < 80 && !done; ++i) {
            trickler.send(wellFormed.substr(i, 1));
            std::this_thread::sleep_for(100ms);
        }
    });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(
        exchangeResult("localhost", port, listener->getSecret(), *workerTree.resultWithRecord(L"prompt", OWN_PID + 1)),
        nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s); // not after the trickler's deadline
    EXPECT_EQ(trickler.answer(), std::optional<std::string>("")); // cut off, no reply
    EXPECT_LT(std::chrono::steady_clock::now() - started, 6s);
    done = true;
    trickle.join();
    EXPECT_EQ(filedLabels(), (std::vector<std::wstring> { L"prompt" }));
}

// With a results host configured the listener takes connections on the address that host names
// and on no other.
TEST_F(ResultsListenerTest, AConfiguredHostIsTheOnlyAddressListenedOn)
{
    ResultsListenerSettings settings = loopbackSettings();
    settings.host = L"127.0.0.2";
    startListener(settings);
    EXPECT_EQ(
        exchangeResult("127.0.0.2", port, listener->getSecret(), *workerTree.resultWithRecord(L"named", OWN_PID + 1)),
        nullptr);
    EXPECT_THROW(static_cast<void>(exchangeResult(
                     "127.0.0.1", port, listener->getSecret(), *workerTree.resultWithRecord(L"other", OWN_PID + 1))),
        SocketConnectException);
    EXPECT_EQ(filedLabels(), (std::vector<std::wstring> { L"named" }));
}

// A port that another program holds is the port's error; the listener still takes the workers of
// this machine through its private socket, and only when it cannot make that socket either is the
// start a failure.
TEST_F(ResultsListenerTest, PortInUseLeavesTheLocalSocketOrIsAFailedStart)
{
    struct Case {
        const char* name;
        const char* runtimeFolder; // XDG_RUNTIME_DIR, where the private socket's folder goes
        bool runs;
    };
    const std::string unusable = (std::filesystem::temp_directory_path() / "ostrel-no-such-folder").string();
    const Case cases[] = {
        { "with a private socket", nullptr, true },
        { "without one", unusable.c_str(), false },
    };
    const char* given = std::getenv("XDG_RUNTIME_DIR");
    const std::optional<std::string> kept = given ? std::optional<std::string>(given) : std::nullopt;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.runtimeFolder)
            ::setenv("XDG_RUNTIME_DIR", c.runtimeFolder, 1);
        ResultsListenerSettings settings = loopbackSettings();
        settings.port = port;
        ResultsListener second(settings, received.sink());
        second.start();
        EXPECT_EQ(second.waitUntilStarted(5s), c.runs);
        if (kept)
            ::setenv("XDG_RUNTIME_DIR", kept->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
        EXPECT_EQ(second.getErrorCode(), static_cast<std::uint32_t>(EADDRINUSE));
        EXPECT_EQ(second.isRunning(), c.runs);
        EXPECT_EQ(second.getPort(), 0);
        if (!c.runs)
            continue;
        const std::string local = second.getLocalPath();
        ASSERT_FALSE(local.empty());
        EXPECT_EQ(exchangeResultLocal(local, second.getSecret(), *workerTree.resultWithRecord(L"local", OWN_PID + 1)),
            nullptr);
        EXPECT_EQ(filedLabels(), (std::vector<std::wstring> { L"local" }));
    }
}

TEST_F(ResultsListenerTest, ConcurrentSendersAreAllServed)
{
    constexpr int SENDERS = 4;
    constexpr int RESULTS = 10;
    std::atomic<int> failures { 0 };
    std::vector<std::thread> senders;
    for (int s = 0; s < SENDERS; ++s) {
        senders.emplace_back([&, s] {
            Tree own; // each worker has its own document
            for (int i = 0; i < RESULTS; ++i) {
                try {
                    if (exchangeResult("localhost", port, listener->getSecret(),
                            *own.resultWithRecord(std::to_wstring(s), OWN_PID + 1)))
                        ++failures;
                } catch (const std::exception&) {
                    ++failures;
                }
            }
        });
    }
    for (auto& sender : senders)
        sender.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(filedLabels().size(), static_cast<std::size_t>(SENDERS * RESULTS));
}

// Idle connections of strangers, which never give the secret, hold no slot for long: a worker
// that comes once they have filled every slot is served within the short deadline of the secret,
// not only after the time-out of a connection that proved itself.
TEST_F(ResultsListenerTest, IdleConnectionsWithoutTheSecretHoldTheSlotsBrieflyOnly)
{
    ResultsListenerSettings settings = loopbackSettings(); // 5 s for a proven connection
    settings.maxConnections = 4;
    settings.secretTimeout = 300ms;
    startListener(settings);
    std::vector<std::unique_ptr<RawClient>> idle;
    for (std::size_t i = 0; i < settings.maxConnections; ++i) {
        idle.push_back(std::make_unique<RawClient>(port));
        ASSERT_TRUE(idle.back()->connected());
    }
    const auto started = std::chrono::steady_clock::now();
    for (const auto& client : idle)
        EXPECT_EQ(client->answer(), std::optional<std::string>("")); // dropped, no reply
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    EXPECT_EQ(
        exchangeResult("localhost", port, listener->getSecret(), *workerTree.resultWithRecord(L"after", OWN_PID + 1)),
        nullptr);
    EXPECT_EQ(filedLabels(), (std::vector<std::wstring> { L"after" }));
}

// Workers of this machine report through a socket in a folder only the user can enter, with slots
// of their own: strangers holding every slot of the port (connected, never giving the secret)
// turn away a worker coming through the port, not one coming through that socket. The folder
// goes with the listener.
TEST_F(ResultsListenerTest, LocalWorkersHaveAPrivateSocketWithSlotsOfTheirOwn)
{
    ResultsListenerSettings settings = loopbackSettings();
    settings.maxConnections = 4;
    settings.maxUnprovenConnections = 2;
    settings.secretTimeout = 5s; // the strangers hold their slots until the end of the test
    startListener(settings);
    const std::filesystem::path local = listener->getLocalPath();
    ASSERT_FALSE(local.empty());
    struct stat folder { };
    ASSERT_EQ(::stat(local.parent_path().c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 07777, 0700U);
    EXPECT_EQ(folder.st_uid, ::geteuid());

    std::vector<std::unique_ptr<RawClient>> idle;
    for (std::size_t i = 0; i < settings.maxConnections; ++i)
        idle.push_back(std::make_unique<RawClient>(port));
    EXPECT_THROW(static_cast<void>(exchangeResult(
                     "localhost", port, listener->getSecret(), *workerTree.resultWithRecord(L"port", OWN_PID + 1))),
        GenericException);
    EXPECT_EQ(
        exchangeResultLocal(local.string(), listener->getSecret(), *workerTree.resultWithRecord(L"local", OWN_PID + 1)),
        nullptr);
    EXPECT_EQ(filedLabels(), (std::vector<std::wstring> { L"local" }));

    listener->stop();
    EXPECT_TRUE(listener->getLocalPath().empty());
    EXPECT_FALSE(std::filesystem::exists(local.parent_path()));
}

// A worker whose connection the listener lets go of without an answer (every slot for peers
// without the secret was taken when it came) reports again after a pause: every result arrives,
// and none counts towards giving up on the listener.
TEST_F(ResultsListenerTest, AWorkerTurnedAwayReportsAgainInsteadOfGivingUp)
{
    ResultsListenerSettings settings = loopbackSettings();
    settings.maxUnprovenConnections = 1;
    settings.secretTimeout = 300ms;
    startListener(settings);
    TestDocument doc;
    auto* step = doc.root().addItem(std::make_unique<ScriptItem>(&doc));
    auto* played = static_cast<TestPlayable*>(step->addItem(std::make_unique<TestPlayable>(&doc)));
    ReportingWorker worker;
    worker.setState(LoadTestWorker::RUNNING);
    worker.setRemoteResultsPort(L"localhost:" + std::to_wstring(port));
    worker.setResultsSecret(listener->getSecret());
    constexpr std::uint32_t RESULTS = LoadTestWorker::MAX_COMMUNICATION_FAILURES + 2;
    for (std::uint32_t i = 0; i < RESULTS; ++i) {
        SCOPED_TRACE(i);
        const RawClient stranger(port); // holds the one slot until its deadline
        ASSERT_TRUE(stranger.connected());
        EXPECT_NO_THROW(worker.signalResult(*played));
    }
    EXPECT_FALSE(worker.resultsLost());
    EXPECT_EQ(received.take().size(), static_cast<std::size_t>(RESULTS));
}

OSTREL_TEST_LABEL(ResultsListenerAddress, threads);

TEST(ResultsListenerAddress, DescriptorsAndBindAddresses)
{
    ResultsListener listener(loopbackSettings());
    EXPECT_EQ(listener.getDescriptor(L"127.0.0.1", 42), L":42");
    EXPECT_EQ(listener.getDescriptor(L"192.0.2.7", 42), L"192.0.2.7:42");
    EXPECT_EQ(listener.getDescriptor(L"127.0.1.1", 42), L"127.0.1.1:42"); // only exactly 127.0.0.1 is local

    EXPECT_EQ(ResultsListener::bindAddressFor(L""), "127.0.0.1");
    EXPECT_EQ(ResultsListener::bindAddressFor(L"localhost"), "127.0.0.1");
    EXPECT_EQ(ResultsListener::bindAddressFor(L"127.0.0.1"), "127.0.0.1");
    // A configured host is listened on at the address it names, never on every address.
    EXPECT_EQ(ResultsListener::bindAddressFor(L"127.0.0.2"), "127.0.0.2");
    EXPECT_EQ(ResultsListener::bindAddressFor(L"no-such-host.invalid"), std::nullopt);
}

} // namespace
} // namespace ostrel::test

namespace ostrel::test {
namespace {

OSTREL_TEST_LABEL(ResultRouting, threads);

// Where received items land: a record under its nearest playable ancestor (a plain item between
// them does not count), a response in that playable's responses, an item with no playable above
// it under its parent.
TEST(ResultRouting, RecordsGoToTheNearestPlayableAndResponsesIntoItsResponses)
{
    TestDocument doc;
    auto* step = doc.root().addItem(std::make_unique<ScriptItem>(&doc));
    auto* playable = static_cast<TestPlayable*>(step->addItem(std::make_unique<TestPlayable>(&doc)));
    auto* group = playable->addItem(std::make_unique<ScriptItem>(&doc));
    auto* record = group->addItem(std::make_unique<ResultTestItem>(&doc, L"nested"));
    auto* loose = step->addItem(std::make_unique<ResultTestItem>(&doc, L"loose"));
    EXPECT_EQ(findResultTarget(*record), playable);
    EXPECT_EQ(findResultTarget(*loose), step);

    auto result = std::make_unique<ThreadResult>(LoadTestWorker::RUNNING, *playable);
    auto response = std::make_unique<Response>(&doc, std::string("<html/>"), 12);
    const long responseId = playable->getResponses()->addItem(std::move(response))->getId();
    result->addEntry(std::make_shared<ThreadResultItem>(doc, responseId));
    result->addEntry(std::make_shared<ThreadResultItem>(doc, record->getId()));

    // Through the wire form, as a listener receives it, into a second copy of the tree.
    std::vector<std::uint8_t> bytes;
    {
        CByteArrayStream out(bytes);
        writeResult(out, *result);
    }
    TestDocument listener;
    auto* listenerStep = listener.root().addItem(std::make_unique<ScriptItem>(&listener));
    auto* listenerPlayable
        = static_cast<TestPlayable*>(listenerStep->addItem(std::make_unique<TestPlayable>(&listener)));
    ASSERT_EQ(listenerPlayable->getId(), playable->getId());
    CByteArrayStream in(std::move(bytes));
    std::unique_ptr<Persistent> read = readRequest(in);
    auto* received = dynamic_cast<ThreadResult*>(read.get());
    ASSERT_TRUE(received);
    EXPECT_EQ(routeResult(&listener, *received), listenerPlayable);
    ASSERT_EQ(listenerPlayable->getResponses()->getChildCount(), 1U);
    EXPECT_NE(dynamic_cast<Response*>(listenerPlayable->getResponses()->getSubItems().front().get()), nullptr);
    EXPECT_EQ(labelsUnder(*listenerPlayable), (std::vector<std::wstring> { L"nested" }));
}

OSTREL_TEST_LABEL(ResultsPending, threads);

// A worker's next result carries what was posted (a failure record) and the played item's
// recorded responses; they are filed at the listener and leave the process's list. Without a
// listener of its own a worker lets them go, and nothing piles up once no worker reports.
TEST(ResultsPending, PostedItemsAndResponsesTravelWithTheNextResult)
{
    const auto tree = [](TestDocument& doc) {
        auto* step = doc.root().addItem(std::make_unique<ScriptItem>(&doc));
        return static_cast<TestPlayable*>(step->addItem(std::make_unique<TestPlayable>(&doc)));
    };
    TestDocument listenerDoc;
    TestPlayable* filed = tree(listenerDoc);
    ReceivedResults received;
    ResultsListener listener(loopbackSettings(), received.sink());
    listener.start();
    ASSERT_TRUE(listener.waitUntilStarted(5s));

    TestDocument workerDoc;
    TestPlayable* played = tree(workerDoc);
    ReportingWorker worker;
    worker.setState(LoadTestWorker::RUNNING);
    worker.setRemoteResultsPort(L"localhost:" + std::to_wstring(listener.getPort()));
    worker.setResultsSecret(listener.getSecret());
    played->getResponses()->addItem(std::make_unique<Response>(&workerDoc, std::string("<p/>"), 5));
    worker.postResult(played->addItem(std::make_unique<ResultTestItem>(&workerDoc, L"failure"))->getId());
    EXPECT_EQ(worker.pendingResultCount(), 1U);
    worker.signalResult(*played);
    EXPECT_EQ(worker.pendingResultCount(), 0U);
    received.fileInto(listenerDoc);
    EXPECT_EQ(filed->getResponses()->getChildCount(), 1U);
    EXPECT_EQ(labelsUnder(*filed), (std::vector<std::wstring> { L"failure" }));

    // A worker's posted items are its own: another worker's result does not take them, and a
    // worker that reports nowhere keeps nothing.
    ReportingWorker silent;
    silent.postResult(played->getId());
    EXPECT_EQ(silent.pendingResultCount(), 0U);
    worker.postResult(played->getId());
    silent.signalResult(*played);
    EXPECT_EQ(worker.pendingResultCount(), 1U);
    // Reporting nowhere any more, the worker lets what was posted go at its next play.
    worker.setRemoteResultsPort(L"");
    worker.signalResult(*played);
    EXPECT_EQ(worker.pendingResultCount(), 0U);
    worker.postResult(played->getId());
    EXPECT_EQ(worker.pendingResultCount(), 0U);
}

// A listener that takes the connection and never answers: each result gives up at the deadline
// of its exchange, and after a few in a row the worker reports the listener as gone instead of
// waiting out the whole time-out for every result for ever.
TEST(ResultsPending, AListenerThatNeverAnswersEndsTheWorkerAfterAFewDeadlines)
{
    // The kernel completes connections into the backlog of a socket nobody accepts on.
    test::MuteListener mute = test::muteLoopbackListener(16);

    TestDocument doc;
    auto* step = doc.root().addItem(std::make_unique<ScriptItem>(&doc));
    auto* played = static_cast<TestPlayable*>(step->addItem(std::make_unique<TestPlayable>(&doc)));
    ReportingWorker worker;
    worker.setState(LoadTestWorker::RUNNING);
    worker.setRemoteResultsPort(L"localhost:" + std::to_wstring(mute.port));
    worker.setResultsSecret(std::string(RESULTS_SECRET_LENGTH, 'a'));
    worker.setResultsTimeout(200ms);
    const auto started = std::chrono::steady_clock::now();
    std::uint32_t sent = 0;
    try {
        for (; sent < 10; ++sent)
            worker.signalResult(*played);
        ADD_FAILURE() << "the worker never gave up on the listener";
    } catch (const ResultListenerUnavailableException&) {
    }
    EXPECT_EQ(sent, LoadTestWorker::MAX_COMMUNICATION_FAILURES);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    mute.socket.reset();
}

} // namespace
} // namespace ostrel::test
