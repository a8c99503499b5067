#pragma once
// The main window's commands around its browser view and script: the address bar shown or hidden
// (Browser Bar), the browser's cookies (View > Cookies ...), the form of the focused field
// captured as a form populator (Capture Form, Ctrl+Alt+F in the view) and the tests bound to
// templates bound afresh (Reload Templates). A collaborator of the window, a child of it.
// GUI thread only.

#include <QObject>

#include <functional>

class QWidget;

namespace ostrel {

class FrameBrowserPane;
class PlayDocument;
class RecordingHost;

class FrameBrowserCommands : public QObject {
    Q_OBJECT
public:
    // How a command is registered with the window: id, run, enabled and ticked (none: always
    // enabled, not a tick).
    using Register = std::function<void(
        int id, std::function<void()> run, std::function<bool()> enabled, std::function<bool()> checked)>;

    // A child of `window`; the window, the document and the browser pane must outlive it.
    FrameBrowserCommands(QWidget& window, PlayDocument& document, RecordingHost& recording, FrameBrowserPane& browser);

    void registerCommands(const Register& on);

    // View > Cookies ...: the cookies of the view's browser, in a modal list.
    void showCookies();
    // Tools > Reload Templates: every test bound to a template takes the template's content again.
    void reloadTemplates();

private:
    QWidget& m_window;
    PlayDocument& m_document;
    RecordingHost& m_recording;
    FrameBrowserPane& m_browser;
};

} // namespace ostrel
