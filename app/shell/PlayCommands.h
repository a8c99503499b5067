#pragma once
// The play side of the program's document: pause and stop, the part of the script chosen to play
// as a whole, the current step, the timers that hold play, and what assertions and timers need
// while the document plays (it implements CheckPlayHost for them). The document owns one and
// delegates its play operations here; the part reaches it as the document that plays and through
// the interfaces the document registers (its load-test side, the tree's handler factory, its
// browsers). Runs on the document's thread.

#include "app/items/playhost/CheckPlayHost.h"

#include <cstddef>
#include <optional>
#include <set>

namespace ostrel {

class Browser;
class PlayDocument;
class ScriptItem;
class Step;

class PlayCommands : public CheckPlayHost {
public:
    // `newBrowse` is the document's signal of new browses; both outlive the part.
    PlayCommands(PlayDocument& document, NewBrowseSignal& newBrowse)
        : m_document(document)
        , m_newBrowse(newBrowse)
    {
    }

    // The engine's state stops (pauses, while playing).
    void pause();
    // Play stops, and every load-test worker with it; the views are told.
    void stop();
    // Load-test sessions pending, running or stopping in the thread items of the tree.
    [[nodiscard]] int getThreadCount();

    // Remembers the step's id as the current step; null changes nothing.
    void setCurrentStep(Step* step);
    // The item with the current step's id, or null.
    [[nodiscard]] Step* getCurrentStep();

    // Play restricted to one item's subtree; 0 is the whole script.
    void setPlayScope(long id) { m_playScopeId = id; }
    [[nodiscard]] ScriptItem* getPlayScopeItem();
    // Whether the Playing state may go on past this item without pausing at it.
    [[nodiscard]] bool shouldPlayThrough(ScriptItem* item);
    // The nearest ancestor step inherited from a template, or null.
    [[nodiscard]] static Step* findInheritedParentStep(ScriptItem* item);

    // --- CheckPlayHost ---
    [[nodiscard]] NewBrowseSignal& getNewBrowseSignal() override;
    // Timers that make play wait: the first pushes PLAY_TIMER_WAIT, the last pops it.
    void addPendingTimer(long id) override;
    // Returns the number still pending.
    std::size_t removePendingTimer(long id) override;
    [[nodiscard]] bool hasPendingTimers() override { return !m_pendingTimers.empty(); }
    // The Playing state completes the item a cascading wait held; nothing in other states.
    void completePlayingItem(Playable* item) override;
    // The record's page in the modal failure sheet, while the document's primary browser is the
    // sheet browser (the program's own view) and a tree's handlers can show pages; none otherwise
    // (callers fall back to the browser's message).
    [[nodiscard]] std::optional<bool> showFailureSheet(AssertionFailure& record) override;
    // The browser over which failures show in a sheet; null (the default) for none.
    void setSheetBrowser(const Browser* browser) { m_sheetBrowser = browser; }
    // A failure record travels with the next result of the load-test worker playing this copy.
    void postResult(long id) override;

private:
    PlayDocument& m_document;
    NewBrowseSignal& m_newBrowse;
    long m_currentStepId = -1;
    long m_playScopeId = 0;
    std::set<long> m_pendingTimers;
    const Browser* m_sheetBrowser = nullptr;
};

} // namespace ostrel
