#pragma once
// Follows play and record for the main window: the timer that ticks the document and its engine at
// the pace the engine's state wants, the hold on both while a browser call is in progress (and on
// the commands that arrive meanwhile), and the status pane's text. The window owns it. GUI thread
// only.

#include <QString>
#include <QTimer>

#include <boost/signals2/connection.hpp>

#include <functional>
#include <string>

class QLabel;
class QMainWindow;

namespace ostrel {

class DocumentFile;
class PlayDocument;
class PumpedRawBrowser;

class PlayFollower {
public:
    static constexpr int IDLE_TICK_MS = 300;
    static constexpr int PLAY_TICK_MS = 5;
    static constexpr int MAX_STATUS_LENGTH = 50;

    // `window`, `document` and `rawBrowser` must outlive the follower; `commandsChanged` runs when
    // a change of the engine's state may change which commands are open.
    PlayFollower(QMainWindow& window, PlayDocument& document, DocumentFile& file, PumpedRawBrowser& rawBrowser,
        std::function<void()> commandsChanged);
    PlayFollower(const PlayFollower&) = delete;
    PlayFollower& operator=(const PlayFollower&) = delete;
    ~PlayFollower();

    // The status pane, in the window's status bar.
    void createStatusPane();
    // Follows the engine's state changes and starts the idle tick.
    void start();
    // Stops the tick and forgets the engine's state changes (the document is about to go).
    void stop();

    // One timer tick: the document's tick signal and the engine (both held while a view waits for
    // its page; the engine also while the raw client fetches or Stop waits for a call to return),
    // then the status pane.
    void tick();
    // Whether the raw client fetches, a view of the document waits for its page or the document
    // waits for a hosted script.
    [[nodiscard]] bool isBrowserInCall() const;
    // Makes every view of the document give up the wait of its call, and ends the hosted scripts
    // waited for.
    void abandonViewCalls();
    // Whether the command must wait for a browser call to return: `retry` runs it again shortly.
    // Stop also makes the views give up their waits, and holds the engine until it has run.
    [[nodiscard]] bool deferWhileInCall(int id, const std::function<void()>& retry);

    // "Playing Step '<name>'" (or "Playing"), "Recording", "Idle"; past MAX_STATUS_LENGTH
    // characters cut to 47 and "...".
    [[nodiscard]] static std::wstring statusText(bool playing, const std::wstring* stepName, bool recording);
    [[nodiscard]] QString currentStatusText() const;

private:
    // The tick's pace and the commands' states, as the engine's new state wants them.
    void followEngineState();
    [[nodiscard]] bool isViewInCall() const;
    [[nodiscard]] bool isScriptInCall() const;

    QMainWindow& m_window;
    PlayDocument& m_document;
    DocumentFile& m_file;
    PumpedRawBrowser& m_rawBrowser;
    std::function<void()> m_commandsChanged;
    QTimer m_tickTimer;
    bool m_stopPending = false; // Stop waits for a browser call to return
    QLabel* m_statusPane = nullptr; // a child of the status bar
    boost::signals2::scoped_connection m_engineStateChanged;
    boost::signals2::scoped_connection m_itemPlayed;
};

} // namespace ostrel
