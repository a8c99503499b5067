#pragma once
// The main window's commands that build script items from the page the view shows: assertions
// from the selected markup, and the page's source files opened in the editor and monitored. A
// collaborator of the window, a child of it; it holds no state of its own beyond the window.
// GUI thread only.

#include <QObject>

#include <functional>

namespace ostrel {

class CMainFrame;

class FramePageCommands : public QObject {
    Q_OBJECT
public:
    // How a command is registered with the window: id, run, enabled (none: always).
    using Register = std::function<void(int id, std::function<void()> run, std::function<bool()> enabled)>;

    // A child of `frame`, which must outlive it.
    explicit FramePageCommands(CMainFrame& frame);

    void registerCommands(const Register& on);

private:
    void addAssertion(bool inverse);

    CMainFrame& m_frame;
};

} // namespace ostrel
