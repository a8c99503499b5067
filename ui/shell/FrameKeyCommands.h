#pragma once
// The main window's commands that only a key or the tool bar reaches: Alt+D puts the focus in
// the address box, Ctrl+R reloads the browser view's page completely (nothing from the cache),
// and the tool bar's Timing Report shows the timing report of the last browse (with Shift held,
// saves it to a file the tester chooses). Ctrl+Alt+Up and Ctrl+Alt+Down step the play position
// back and on over the items that play, Ctrl+Alt+M records a click at the mouse pointer, and
// Shift+F6 puts the focus in the previous pane of the client area (the browser view, the lower
// pane when it is open; round from the first to the last). A collaborator of the window, a child
// of it; GUI thread.

#include <QObject>

#include <functional>

class QTabWidget;
class QWidget;

namespace ostrel {

class PlayDocument;
class RecordingHost;
class FrameBrowserPane;
class FrameReports;

class FrameKeyCommands : public QObject {
    Q_OBJECT
public:
    static constexpr int FOCUS_ADDRESS = 33008;
    static constexpr int COMPLETE_RELOAD = 33010;
    static constexpr int TIMING_REPORT = 32912;
    static constexpr int CAPTURE_MOUSE_CLICK = 32896;
    static constexpr int PLAY_POSITION_BACK = 32954;
    static constexpr int PLAY_POSITION_FORWARD = 32955;
    static constexpr int PREVIOUS_PANE = 57681;

    using Register = std::function<void(int id, std::function<void()> run)>;
    // Whether the Shift key is held now (the keyboard's state by default).
    using ShiftHeld = std::function<bool()>;

    // A child of `window`; the window, the document, the browser pane, the window's lower pane and
    // `reports` must outlive it.
    FrameKeyCommands(QWidget& window, PlayDocument& document, RecordingHost& recording, FrameBrowserPane& browser,
        QTabWidget& lowerPane, FrameReports& reports);

    void registerCommands(const Register& on);
    void setShiftHeld(ShiftHeld held) { m_shiftHeld = std::move(held); }

    void showTimingReport();
    // Shift+F6: the pane before the one that holds the focus (the browser view when none does).
    void focusPreviousPane();

private:
    PlayDocument& m_document;
    RecordingHost& m_recording;
    FrameBrowserPane& m_browser;
    QTabWidget& m_lowerPane;
    FrameReports& m_reports;
    ShiftHeld m_shiftHeld;
};

} // namespace ostrel
