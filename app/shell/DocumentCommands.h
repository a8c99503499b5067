#pragma once
// The document's own commands: play, play one request, stop, rewind, replay, record and the
// record mode, undo and redo, the skeleton commands (new suite, test and step) and clearing the
// results. Windowless, so the program's menus,
// the automation side and tests drive the same code. Runs on the document's thread.

#include <memory>

namespace log4cpp {
class Category;
}

namespace ostrel {

class COstrelDoc;
class ScriptEngine;
class ScriptItem;
class Step;
class SuiteItem;
class TestItem;

class DocumentCommands {
public:
    // `document` must outlive the commands.
    explicit DocumentCommands(COstrelDoc& document);

    // Plays from the play position, pausing at steps. The three plays start from the top when
    // nothing playable lies at or after the play position (the script has played to its end).
    void onPlay();
    // Plays the whole script without pausing at steps.
    void onPlayAll();
    // Advances to the next item and plays only that one.
    void onPlaySingleRequest();
    void onStop();
    // Moves back to the start of the step being played (or the previous step) and restarts it.
    void onRewind();
    // The playing item again, under external control.
    void onReplayRequest();
    // The current step again from its start.
    void onReplayCurrent();

    // Applies the newest undo record, and those chained to it; false when there was none.
    bool onUndo();
    // Applies the newest redo record only; false when there was none.
    bool onRedo();
    [[nodiscard]] bool canUndo() const;
    [[nodiscard]] bool canRedo() const;

    // A step "Step <n+1>" at the end of the current step's parent (or the last test, or the
    // root); it becomes the current step. Undoable.
    Step* onNewStep();

    // A suite "Suite <n+1>" at the end of the script, its properties shown. Undoable.
    SuiteItem* onNewSuite();
    // A test "Test <n+1>" at the end of the last suite (or the script), its properties shown;
    // unless the user bound it to a template there, it gets a first step, which becomes the
    // current step. Undoable.
    TestItem* onNewTest();

    // Starts recording, or stops it when the engine records.
    void onRecord();
    // Switches between recording requests and recording navigations (with the form fields the
    // tester changed).
    void onToggleRecordMode();

    // Plays the engine from its play position (what Play does without touching the scope).
    static void startPlay(ScriptEngine& engine);
    // The clear-results command: deletes the recorded responses, assertion failures and response
    // errors under the item, drops response containers left empty, resets assertions, clears
    // summaries, thread items' histories and execution records, then the root's summary.
    void removeResponses(ScriptItem* item);

    static log4cpp::Category& log;

private:
    // Whether a play starts with the item at the position (when there is one) or advances first.
    enum class PlayStart { AtPosition, AfterPosition };
    // Puts the play position back to the start when nothing playable is left where the play
    // starts: a play at the end of the script would otherwise play nothing and say nothing.
    void rewindWhenAtTheEnd(PlayStart start);
    // The item's property sheet, through the script tree's handlers; nothing without a tree.
    void showProperties(ScriptItem& item);
    // Opens the container's node in the tree, the added child shown in it.
    void expandNode(ScriptItem& addedChild);

    COstrelDoc& m_document;
};

} // namespace ostrel
