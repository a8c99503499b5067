#pragma once
// The main window's commands that build script items from the page the view shows: assertions
// from the selected markup, and the page's source files opened in the editor and monitored. A
// collaborator of the window, a child of it; it holds no state of its own beyond the window.
// GUI thread only.

#include <QObject>

#include <functional>

class QWidget;

namespace ostrel {

class COstrelDoc;
class EditorHost;

class FramePageCommands : public QObject {
    Q_OBJECT
public:
    // How a command is registered with the window: id, run, enabled (none: always).
    using Register = std::function<void(int id, std::function<void()> run, std::function<bool()> enabled)>;

    // A child of `window`; the window, the document and the editor the page's sources open in
    // must outlive it.
    FramePageCommands(QWidget& window, COstrelDoc& document, EditorHost& editor);

    void registerCommands(const Register& on);

private:
    void addAssertion(bool inverse);

    COstrelDoc& m_document;
    EditorHost& m_editor;
};

} // namespace ostrel
