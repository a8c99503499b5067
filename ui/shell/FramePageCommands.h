#pragma once
// The main window's commands that build script items from the page the view shows: assertions
// from the selected markup, and the page's source files opened in the editor and monitored. A
// collaborator of the window, a child of it; it holds no state of its own beyond the window.
// GUI thread only.

#include <QObject>

#include <functional>

class QWidget;

namespace ostrel {

class EditorHost;
class PlayDocument;
class RecordingHost;
class SaveHost;
class SourceMonitors;

class FramePageCommands : public QObject {
    Q_OBJECT
public:
    // How a command is registered with the window: id, run, enabled (none: always).
    using Register = std::function<void(int id, std::function<void()> run, std::function<bool()> enabled)>;

    // A child of `window`; the window, the document with its parts (its record side, its modified
    // flag, its source monitors) and the editor the page's sources open in must outlive it.
    FramePageCommands(QWidget& window, PlayDocument& document, RecordingHost& recording, SaveHost& saving,
        SourceMonitors& monitors, EditorHost& editor);

    void registerCommands(const Register& on);

private:
    void addAssertion(bool inverse);

    PlayDocument& m_document;
    RecordingHost& m_recording;
    SaveHost& m_saving;
    SourceMonitors& m_monitors;
    EditorHost& m_editor;
};

} // namespace ostrel
