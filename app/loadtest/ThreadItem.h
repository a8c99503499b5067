#pragma once
// The load-test container of the script tree. When play reaches it, it starts "maxThreads"
// workers through its own controller, each playing a private copy of its subtree again and
// again, and lets play move on (or waits until all run). Polled on every tick of its document,
// it decides when the workers stop (play left it, a fixed run time, or a number of iterations),
// stops them all at once or a few at a time, notices when all have started, takes a snapshot of
// its items' counters every five seconds into its history, and moves the results the in-process
// workers posted into its own subtree.
//
// Threads: everything runs on the document's thread; the workers reach it only through the
// result queue and the controller.

#include "app/loadtest/ThreadController.h"
#include "base/MsTimer.h"
#include "core/engine/Step.h"

#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>

namespace ostrel {

class Summary;

// One snapshot of a thread item's history: the counters of each playable item of its subtree
// for one interval, by item id, and when the snapshot was taken.
struct HistoryEntry {
    std::map<long, std::shared_ptr<Summary>> summaries;
    // Seconds since 1970; after the first entry, exactly five more than the previous one.
    std::int64_t time = 0;
};

class ThreadItem final : public Step {
    OSTREL_DECLARE_SERIAL(ThreadItem)
public:
    static constexpr std::uint32_t SCHEMA = 5;
    // Schemas up to this one hold neither "engine" nor "maxIterations".
    static constexpr std::uint32_t ENGINE_FROM_SCHEMA = 4;
    // The first schema that holds the item's name and documentation.
    static constexpr std::uint32_t TEXTS_FROM_SCHEMA = 5;
    enum DurationType : std::int32_t { STOP_WHEN_STEP_EXITS = 0, FIXED_TIME = 1, ITERATIONS = 2 };
    static constexpr std::wstring_view UNSAVED_EXTERNAL_WARNING
        = L"Unable to launch threads - script must be saved before launching External MSHTML Threads.";
    using History = std::list<std::shared_ptr<HistoryEntry>>;
    // Milliseconds between two history snapshots.
    static constexpr long HISTORY_INTERVAL_MS = 5000;

    ThreadItem();
    explicit ThreadItem(ScriptDocument* document);
    ~ThreadItem() override;

    bool isActive() override { return true; }
    PlayStatus getStatus() override { return PLAY_STATUS_NONE; }
    bool isAutoPause() override { return false; }
    bool execute() override;
    // Once per tick of the document while workers run.
    virtual void poll();
    [[nodiscard]] bool isFinished();
    void setStopping() { m_stopping = true; }
    [[nodiscard]] bool isStopping() const { return m_stopping; }

    // Snapshots, oldest first. They outlive runs; only clearHistory empties them.
    [[nodiscard]] History& getHistory() { return m_history; }
    void clearHistory() { m_history.clear(); }

    [[nodiscard]] ThreadController& getThreadController() { return m_controller; }
    [[nodiscard]] std::wstring getProperty(std::wstring_view name) const override;
    // The step's elements, then the thread count and how long the workers play: an export to
    // another tool runs as many users as long as this item does.
    [[nodiscard]] std::wstring toXml() const override;
    bool setProperty(std::wstring_view name, std::wstring_view value) override;

    [[nodiscard]] const std::wstring& getEngine() const { return m_engine; }
    void setEngine(const std::wstring& engine) { m_engine = engine; }
    [[nodiscard]] const std::int32_t& getMaxThreads() const { return m_maxThreads; }
    void setMaxThreads(const std::int32_t& count) { m_maxThreads = count; }
    [[nodiscard]] const std::int32_t& getMaxIterations() const { return m_maxIterations; }
    void setMaxIterations(const std::int32_t& count) { m_maxIterations = count; }
    [[nodiscard]] const std::int32_t& getDurationType() const { return m_durationType; }
    void setDurationType(const std::int32_t& type) { m_durationType = type; }
    [[nodiscard]] const std::int32_t& getDurationTimeSeconds() const { return m_durationTimeSeconds; }
    void setDurationTimeSeconds(const std::int32_t& seconds) { m_durationTimeSeconds = seconds; }
    void setStartGradual(const bool& gradual, std::int32_t increment, std::int32_t intervalSeconds);
    void setStopGradual(const bool& gradual, std::int32_t increment, std::int32_t intervalSeconds);
    [[nodiscard]] bool getStartGradual() const { return m_startGradual; }
    [[nodiscard]] std::int32_t getStartIncrement() const { return m_startIncrement; }
    [[nodiscard]] std::int32_t getStartIntervalSeconds() const { return m_startInteveralSeconds; }
    [[nodiscard]] bool getStopGradual() const { return m_stopGradual; }
    [[nodiscard]] std::int32_t getStopIncrement() const { return m_stopIncrement; }
    [[nodiscard]] std::int32_t getStopIntervalSeconds() const { return m_stopInteveralSeconds; }
    void setPauseWhileStarting(const bool& pause) { m_pauseWhileStarting = pause; }

    // The load settings, in stored order; the step's own properties are not stored for it.
    [[nodiscard]] static const PropertyTable<ThreadItem>& propertyTable();

protected:
    void serializePayload(CXArchive& archive, unsigned version) override;

private:
    void takeHistorySnapshot();
    void takeQueuedResults();
    [[nodiscard]] long historyElapsedMs() const { return nowMs() - m_historyTimerStartMs; }

    std::wstring m_engine = L"Raw";
    std::int32_t m_durationTimeSeconds = 30;
    std::int32_t m_durationType = FIXED_TIME;
    std::int32_t m_stopInteveralSeconds = 1;
    std::int32_t m_startInteveralSeconds = 1;
    std::int32_t m_stopIncrement = 1;
    std::int32_t m_startIncrement = 1;
    bool m_stopGradual = false;
    bool m_startGradual = false;
    bool m_pauseWhileStopping = false;
    bool m_pauseWhileStarting = false;
    std::int32_t m_maxThreads = 1;
    std::int32_t m_maxIterations = 1;
    std::int32_t m_pollCount = 0;
    bool m_stopping = false;
    bool m_starting = false;
    MsTimer m_stopTimer;
    MsTimer m_durationTimer;
    // The history timer runs on the play clock: its start, in that clock's milliseconds.
    long m_historyTimerStartMs = 0;
    long m_nextHistoryMs = HISTORY_INTERVAL_MS;
    History m_history;
    ThreadController m_controller;
    boost::signals2::scoped_connection m_pollConnection;
};

} // namespace ostrel
