#pragma once
// One in-process session of a load test: a worker thread with a private copy of the main
// document (made through the archive form, so every item keeps its id), its own headless browser
// engine and, through that document, its own playback engine. It plays its copy of the thread
// item again and again and reports every played item: response times and errors to the load
// test's statistics, results (the first response of each play, summaries) to the main
// document's item of the same id. Capture of requests is switched off for its thread.
//
// Threads: constructed on the thread that runs the load test (it reads the main document there);
// everything else runs on the session's own thread, except stop, isStopped and stopFlagSet.

#include "core/engine/BrowserThread.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace log4cpp {
class Category;
}

namespace ostrel {

class Browser;
class Playable;
class ScriptDocument;
class ScriptItem;
class COstrelDoc;
class Statistics;

class BackgroundSessionThread : public BrowserThread {
public:
    static constexpr std::wstring_view DEFAULT_USER_AGENT = L"Ostrel Web Test Session";

    BackgroundSessionThread(ScriptDocument* mainDocument, const std::wstring& engineType, long threadItemId,
        std::shared_ptr<Statistics> statistics, unsigned startDelayMs, int maxIterations, int threadNumber,
        bool clearCookiesEachIteration, bool setThreadNumVariable);
    ~BackgroundSessionThread() override;

    void stop() override;
    [[nodiscard]] bool isStopped() const override { return m_stopped.load(); }
    [[nodiscard]] bool stopFlagSet() const override;
    // Iterations completed so far (read from any thread).
    [[nodiscard]] int getIterationsDone() const { return m_iterationsDone.load(); }

    static log4cpp::Category& log;

protected:
    int run() override;

private:
    void loadPrivateDocument();
    void playIterations(ScriptItem& threadItem);
    void playItem(Playable& item);
    void postResults(Playable* item);
    void reportError(Playable* item);
    void reportResponseTime(Playable& item, long elapsedMs);
    [[nodiscard]] static std::wstring errorName(Playable& item);
    void finish();

    std::vector<std::uint8_t> m_documentImage;
    std::wstring m_mainPath;
    std::unique_ptr<COstrelDoc> m_privateDocument;
    std::shared_ptr<Browser> m_browserEngine;
    mutable std::mutex m_stopLock;
    bool m_stopRequested = false;
    std::atomic<bool> m_stopRequestedFlag { false }; // the same, read without the lock while waiting
    std::shared_ptr<Statistics> m_statistics;
    ScriptDocument* m_mainDocument;
    const long m_threadItemId;
    const int m_maxIterations;
    const int m_threadNumber;
    const bool m_clearCookiesEachIteration;
    const bool m_setThreadNumVariable;
    std::atomic<bool> m_stopped { true };
    std::atomic<int> m_iterationsDone { 0 };
    std::set<long> m_postedResultIds;
};

} // namespace ostrel
