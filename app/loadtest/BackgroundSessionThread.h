#pragma once
// One in-process session of a load test: a worker thread with a private copy of the main
// document (made through the archive form, so every item keeps its id and the document its
// variables and data sources), its own browser engine ("Raw": the raw engine; "MSHTML": a
// page in a browser context of its own of the load test's one headless Chromium) and, through that document, its own
// playback engine. It plays its copy of the thread item again and again and reports every played item: response times
// and errors to the load test's statistics, results (the first response of each play, the first assertion failure and
// screenshot images once per session, otherwise the play's counts) to the main document's item of the same id. Capture
// of requests is switched off for its thread. Verbose sessions print one console line per played response.
//
// Threads: constructed on the thread that runs the load test (it reads the main document there,
// and only there); everything else runs on the session's own thread, except stop, isStopped and
// stopFlagSet. Results reach the main document only through its result queue. The
// browser engine, the handler factory and the private document are destroyed on the session's
// thread before it ends (a Chromium engine belongs to the thread that started it).
//
// Given a session loop, a "Raw" session that reports to no results listener plays on a fiber of
// that loop instead of a thread of its own: its exchanges and waits suspend it, and "its thread"
// above is then the loop's. Chromium sessions and those sending results over a socket block
// while they wait, so they keep their own thread.

#include "app/loadtest/LoadTestWorker.h"
#include "app/loadtest/SessionLoop.h"
#include "app/loadtest/SessionScript.h"
#include "app/loadtest/ThreadResultQueue.h"
#include "app/loadtest/WorkerSetup.h"

#include <atomic>
#include <cstdint>
#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace log4cpp {
class Category;
}

namespace ostrel {

namespace http {
class HttpError;
}
class GenericException;
class Browser;
class BrowserEngine;
class ChromiumBrowserEngine;
class DefaultHandlerHost;
class HandlerFactory;
class Playable;
class Request;
class ScriptDocument;
class ScriptItem;
class COstrelDoc;
class Statistics;
template <typename T> class Statistic;

class BackgroundSessionThread : public LoadTestWorker, public SessionLoop::Session {
public:
    static constexpr std::wstring_view DEFAULT_USER_AGENT = L"Ostrel Web Test Session";
    // Engine types, compared exactly; any other type plays with the raw engine.
    static constexpr std::wstring_view RAW_ENGINE = L"Raw";
    // The off-screen engine (headless Chromium); scripts and command lines name it "MSHTML".
    static constexpr std::wstring_view CHROMIUM_ENGINE = L"MSHTML";
    // The console line of a played response in verbose sessions: status, URL, elapsed ms.
    static constexpr std::wstring_view VERBOSE_RESPONSE = L"Response status=%d url=%s elapsed=%d ms\n";
    // The console line of a play that failed, verbose or not: URL, what failed, elapsed ms.
    // The console line of a failed assertion: its name (with what it checked) and the condition.
    static constexpr std::wstring_view ASSERTION_FAILED = L"Assertion failed: %s: %s\n";
    static constexpr std::wstring_view FAILED_RESPONSE = L"Request failed url=%s: %s elapsed=%d ms\n";
    // Bounds of a batch of play counts: the main document's views lag by no more.
    static constexpr int MAX_PENDING_PLAYS = 64;
    static constexpr std::chrono::milliseconds MAX_PENDING_AGE { 100 };

    // The spec's document is the main document; a spec without a script has the session read it.
    explicit BackgroundSessionThread(const WorkerSetup& spec);
    ~BackgroundSessionThread() override;

    // The loop to play on when the session can (see above); before start. It must outlive the
    // session's play.
    void setSessionLoop(SessionLoop* loop) { m_loop = loop; }
    // Counts as running from here on: a worker whose thread has not yet begun must not be passed
    // over by a gradual stop, nor make every worker look stopped right after a start.
    bool start() override;
    // Whether start handed the session to its loop.
    [[nodiscard]] bool playsOnLoop() const { return m_handedToLoop.load(); }
    void stop() override;
    // A stop that also cuts off the exchange under way (an answer that never comes).
    void terminate() override;
    [[nodiscard]] bool isStopped() const override { return m_stopped.load(); }
    [[nodiscard]] bool stopFlagSet() const override;
    // Iterations completed so far (read from any thread).
    [[nodiscard]] int getIterationsDone() const { return m_iterationsDone.load(); }

    static log4cpp::Category& log;

    // --- SessionLoop::Session ---
    void runOnLoop() noexcept override { runBody(); }
    [[nodiscard]] bool stopRequested() const override { return stopFlagSet(); }
    void requestStop() override { stop(); }
    void abandon() noexcept override;

protected:
    int run() override;
    bool waitForStop(std::chrono::milliseconds timeout) override;

private:
    // run's steps. The session's stack holds playSession's frame and those below it while it
    // waits for the network: the start and the rarer paths are functions of their own.
    // prepareSession: the item to play, or what run returns when the session cannot play.
    [[nodiscard, gnu::noinline]] std::optional<int> prepareSession(ScriptItem*& threadItem);
    void playSession(ScriptItem& threadItem);
    void reportTransportFailure(const http::HttpError& e) const;
    void reportPlayFailure(const std::exception& e) const;
    // playIterations' rarer paths: the results port gone, an item's play that threw.
    void reportResultsPortLost();
    void reportPlayError(Playable& item, const GenericException& e);
    void loadPrivateDocument();
    void playIterations(ScriptItem& threadItem);
    // Plays the item until it has finished (true) or a stop ends its play (false).
    [[nodiscard]] bool playItem(Playable& item);
    // Waits one poll of the play loop, delivering the engine's events meanwhile.
    void waitOnePoll();
    void report(Playable& item, long elapsedMs);
    // A play given up by a termination: a failure of the item, on the console and in the counts.
    void reportAbandoned(Playable& item, long elapsedMs);
    // What report times an item as: a request's response or a navigation's page. The navigation's
    // type is a property found through the class registry, and a cast that fails searches the whole
    // class graph: too dear to ask after every play, the answers are kept by item id.
    struct TimedAs {
        bool request = false;
        bool navigation = false;
    };
    [[nodiscard]] TimedAs timedAs(const Playable& item);
    // After a page: frees what the browser session's renderer keeps of the pages it replaced.
    void collectPageGarbage();
    void postResults(Playable* item);
    void postOnce(ScriptItem& result, long mainItemId);
    void queueResult(long mainItemId, std::unique_ptr<ScriptItem> result);
    // Counts go to the queue in batches: when MAX_PENDING_PLAYS plays or MAX_PENDING_AGE have
    // gathered, before any result item, before the session sleeps and when it ends. So the main
    // document sees a play at most MAX_PENDING_AGE plus the next item's exchange later. Response
    // times go to the statistics in the same way, and at least as often (flushCounts sends both).
    // Counts null: the play adds none (the main item refreshes only). The counts are copied or
    // added, one copy per batch and item.
    void queueCounts(long mainItemId, const Summary* counts);
    void flushCounts();
    void flushCountsIfDue();
    void flushResponseTimes();
    // Whether results for the main item of that id are sent: it had a summary when the session
    // was made, and no stop was asked for.
    [[nodiscard]] bool reportsTo(long id) const;
    void reportError(Playable* item);
    void reportResponseTime(Playable& item, long elapsedMs);
    void reportNavigationTime(Playable& item, long elapsedMs);
    void printResponse(Playable& item, long elapsedMs);
    [[nodiscard]] std::wstring errorName(Playable& item);
    // The name a request's response times and errors are counted under: "[label] host/path", or
    // "host/path" without a label.
    [[nodiscard]] static std::wstring statisticName(const Request& request);
    void finish();

    // What the private copy is made from, shared with the sessions started with this one; held
    // until the copy has loaded. Declared before the copy, which reads its built-in variables
    // while it loads.
    std::shared_ptr<const SessionScript> m_script;
    std::unique_ptr<COstrelDoc> m_privateDocument;
    std::shared_ptr<Browser> m_browserEngine;
    ChromiumBrowserEngine* m_chromium = nullptr; // the engine, when it is Chromium
    BrowserEngine* m_raw = nullptr; // the engine, when it is the raw one
    SessionLoop* m_loop = nullptr;
    std::atomic<bool> m_onLoop { false }; // until its play on the loop has ended
    std::atomic<bool> m_handedToLoop { false };
    std::unique_ptr<DefaultHandlerHost> m_handlerHost;
    std::unique_ptr<HandlerFactory> m_handlerFactory; // labels items, without a tree; made by the first errorName
    std::atomic<bool> m_stopRequestedFlag { false };
    std::atomic<bool> m_terminateFlag { false }; // the play under way is given up
    // Closes a Chromium session's connection from the thread that terminates it.
    static constexpr std::string_view TERMINATED_REASON = "the session was terminated";
    std::mutex m_cutOffLock;
    std::function<void(const std::string&)> m_cutOff;
    // Ends the raw engine's exchange under way when the session is terminated.
    std::stop_source m_stopSource;
    // Ends a script host item's script when the session is asked to stop.
    std::stop_source m_scriptStop;
    std::shared_ptr<Statistics> m_statistics;
    ThreadResultQueue* m_results = nullptr; // the main document's; it outlives the session
    std::shared_ptr<const std::set<long>> m_mainItemIds; // the script's, kept for the whole play
    const long m_threadItemId;
    const int m_maxIterations;
    const int m_threadNumber;
    const bool m_verbose;
    const bool m_clearCookiesEachIteration;
    const bool m_setThreadNumVariable;
    std::atomic<bool> m_stopped { true };
    std::atomic<int> m_iterationsDone { 0 };
    // Nothing reads a page once its play is reported (see loadPrivateDocument): the raw engine
    // lets its content go then, so that a session waiting between requests keeps none of it.
    bool m_pagesUnread = false;
    // Polls waited (session's thread only). waitsSoFar adds what the engine waited on (the raw
    // engine's exchanges handed to the network, Chromium's browses): an iteration that leaves it
    // as it was never slept and never let its loop's other sessions run.
    std::uint64_t m_waits = 0;
    [[nodiscard]] std::uint64_t waitsSoFar() const;
    std::set<long> m_postedResultIds;
    std::set<long> m_countedFailureIds; // failure records of unrecorded items, counted once each
    // Counts not yet handed to the queue, one entry per main item, and since when they wait.
    std::vector<ThreadResultQueue::PlayCounts> m_pendingCounts;
    int m_pendingPlays = 0;
    std::chrono::steady_clock::time_point m_pendingSince;
    // The response-time statistic of each request played, by item id (they live as long as the
    // statistics, which this session shares), with the times not yet added to it. Every session
    // of a request adds to its one statistic: the times go in batches with the counts (see
    // queueCounts), one hold of the statistic's lock for many responses.
    struct ResponseTimes {
        Statistic<double>* statistic = nullptr;
        std::vector<double> pending;
    };
    std::map<long, ResponseTimes> m_responseTimes;
    int m_pendingTimes = 0;
    std::chrono::steady_clock::time_point m_pendingTimesSince;
    std::map<long, TimedAs> m_timedAs; // see timedAs
};

} // namespace ostrel
