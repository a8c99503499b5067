#pragma once
// The main window's command table: each command's handler, registered once under its id, and the
// actions of the menus, accelerators and tool bar over those ids, with their enabled and ticked
// states derived from the handlers. The window owns it and decides when a command may run.
// GUI thread only.

#include "ui/browser/ViewKeys.h"

#include <functional>
#include <map>
#include <optional>

class QAction;
class QMainWindow;
class QToolBar;

namespace ostrel {

class FrameCommands {
public:
    struct Handler {
        std::function<void()> run;
        std::function<bool()> enabled;
        std::function<bool()> checked;
    };
    // Runs a command through the window (which may hold it back while a browser call is in progress).
    using Runner = std::function<void(int id)>;

    // The actions are made as children of `window`, which must outlive the table.
    FrameCommands(QMainWindow& window, Runner runner);
    FrameCommands(const FrameCommands&) = delete;
    FrameCommands& operator=(const FrameCommands&) = delete;

    void on(int id, std::function<void()> run, std::function<bool()> enabled = {}, std::function<bool()> checked = {});
    [[nodiscard]] bool hasHandler(int id) const { return m_handlers.count(id) != 0; }
    // The action of a command (menu item, accelerator or tool bar button), or null.
    [[nodiscard]] QAction* action(int id) const;
    // The window's command a key taken by the browser view runs; none for a key whose command the
    // window does not have.
    [[nodiscard]] static std::optional<int> commandOfViewKey(ViewKeyCommand key);

    // The menu bar's menus and the accelerators from the command table, over the handlers
    // registered so far.
    void createMenus();
    // The tool bar's buttons over the commands' actions, with their pictures and tips; a row of its
    // own above `browserBar` when there is one.
    void createToolBar(QToolBar* browserBar);
    // Runs a command's handler when it is enabled, inside the exception guard (the error is shown);
    // false when it did not run (no handler, or not enabled).
    bool run(int id);
    // Runs a command as its action does: through the window's runner.
    void request(int id) const { m_runner(id); }
    // Enabled and ticked states of every command from its handler.
    void updateStates();

private:
    QMainWindow& m_window;
    Runner m_runner;
    std::map<int, Handler> m_handlers;
    std::map<int, QAction*> m_actions; // children of the window
};

} // namespace ostrel
