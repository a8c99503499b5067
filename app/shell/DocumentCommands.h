#pragma once
// The document's own commands: play, play one request, stop, rewind, replay, undo and redo, and
// the new-step skeleton command. Windowless, so the program's menus, the automation side and
// tests drive the same code. Runs on the document's thread.

#include <memory>

namespace log4cpp {
class Category;
}

namespace ostrel {

class COstrelDoc;
class Step;

class DocumentCommands {
public:
    // `document` must outlive the commands.
    explicit DocumentCommands(COstrelDoc& document);

    // Plays from the play position, pausing at steps.
    void onPlay();
    // Plays the whole script without pausing at steps; from the start when nothing playable lies
    // at or after the play position.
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

    // Plays from the play position in step mode (what Play does without touching the scope).
    void startPlay();

    static log4cpp::Category& log;

private:
    COstrelDoc& m_document;
};

} // namespace ostrel
