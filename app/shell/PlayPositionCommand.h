#pragma once
// Ctrl+Alt+Up and Ctrl+Alt+Down of the main window: the play position steps back to the nearest
// earlier item that plays (an active playable item; the start of the script when there is none),
// or one item on and then to the first item from there that plays (past the end when none is
// left). The views are refreshed. Runs on the thread that owns the document.

namespace ostrel {

class PlayDocument;

class PlayPositionCommand {
public:
    explicit PlayPositionCommand(PlayDocument& document);

    void back();
    void forward();

private:
    PlayDocument& m_document;
};

} // namespace ostrel
