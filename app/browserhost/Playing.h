#pragma once
// The engine state that plays the script: starts the item at the play position, waits for the
// document's itemPlayedSignal, records the finished item's response, runs its (or an enclosing
// item's) error action, advances, pauses at auto-pause steps and break points, and goes back to
// Idle at the end. One tick starts the next item when the previous one has finished.
//
// Runs on the thread of the engine's document (the UI thread, or a background session's).

#include "core/engine/EngineStates.h"

#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace log4cpp {
class Category;
}

namespace ostrel {

class OstrelCommandLine;
class ScriptItem;
class Response;

// What an unattended run ("autoExit" on the command line) does when play ends: the program sets it
// at start-up. Without a command line nothing happens at the end of play.
struct PlayExit {
    const OstrelCommandLine* commandLine = nullptr;
    // Writes the exit report to the path (the document saved with the report writer); failures are
    // the callee's to log.
    std::function<void(ScriptDocument& document, const std::wstring& path)> writeReport;
    // Ends the program once the main loop next runs.
    std::function<void(ScriptDocument& document)> quit;
    // Told, before quit, whether play went on to the end of the script (false: it stopped or
    // paused before, so items were left unplayed).
    std::function<void(bool reachedEnd)> ended;
};

// Made with std::make_shared only: a state that brings about its own replacement (an item that
// finishes inside play, pause at the end of the script) keeps itself alive until it returns.
// The engine keeps one for all its plays (ScriptEngine::keptState): enter starts each play afresh.
class Playing : public BaseState, public PlayingState, public std::enable_shared_from_this<Playing> {
public:
    // View-update hints this state sends.
    static constexpr long HINT_PLAY_STOPPED = 12;
    static constexpr long HINT_ITEM_FINISHED = 13;
    static constexpr long HINT_NEXT_ITEM_STARTED = 14;
    static constexpr long HINT_PAGE_CHANGED = 20;
    static constexpr std::wstring_view DISABLE_RESPONSE_RECORDING = L"Disable Response Recording";

    explicit Playing(ScriptEngine& engine);
    ~Playing() override;

    bool play() override;
    // A new Recording state (the playing item is not told to exit).
    void record() override;
    void stop() override;
    ScriptEngineState* enter() override;
    ScriptEngineState* tick() override;
    void leave() override;
    Playable* getExecutingItem() override;
    [[nodiscard]] PlayingState* asPlayingState() override { return this; }
    [[nodiscard]] bool isRecordingState() const override { return false; }

    void onComplete(Playable* item);
    [[nodiscard]] bool getContinuePending() const { return continuePending; }

    // The finished item's response, made from its last browse, or null.
    std::unique_ptr<Response> recordResponse(Playable* item);

    // The exit summary: the header line, CR LF, then the root summary's six counters without a
    // line end. False (logged) when the file cannot be written; play still ends.
    static bool writeExitSummary(ScriptDocument& document, const std::wstring& path);
    // Installed once at start-up (and by tests); a copy is taken.
    static void setPlayExit(PlayExit exit);

    static log4cpp::Category& log;

private:
    // Under ResponseRecords::FailedOnly: counts a good browse of the item as its record would
    // count, without making one (true); false when a record is to be made.
    bool countWithoutRecord(Playable& item);
    // Every browser of the document starts a new browse.
    void resetBrowsers();
    // True when play stops after each item (single-step mode).
    [[nodiscard]] bool isSingleStepDone(Playable* item) const;
    // The nearest custom tool above the item whose node is collapsed (none without a tree).
    [[nodiscard]] const ScriptItem* collapsedCustomAbove(const ScriptItem& item) const;
    // The finished item is a suite, test or step whose own play only opened it: the play position
    // still stands on it and its items are still to play.
    [[nodiscard]] static bool opensChildren(Playable* finished, Playable* current);

    // Connected to the document's itemPlayedSignal at the first play and kept while no slot is
    // connected after it (its slot then still comes last, as a new connection's would); it acts
    // only while this state plays.
    boost::signals2::scoped_connection itemPlayedConnection;
    const void* m_connectedSignal = nullptr;
    std::uint64_t m_connectsAtConnect = 0;
    bool m_listening = false;
    bool continuePending = false;
    long executingItemId = 0;
    bool m_reachedEnd = false; // play ended because nothing was left to play
};

} // namespace ostrel
