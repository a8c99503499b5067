#pragma once
// The main window's recent-file list: the scripts last opened or saved, kept in the settings, and
// their entries in the File menu in place of the command table's placeholder. The window owns it.
// GUI thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QMainWindow;

namespace ostrel {

class FrameCommands;
class RecentFileList;
namespace settings {
class Settings;
}

class FrameRecentFiles {
public:
    // Opens a script; false when it could not be opened.
    using Opener = std::function<bool(const std::wstring& path)>;
    // Whether the current script may give way to another now (not playing, changes saved or dropped).
    using Gate = std::function<bool()>;

    // Loads the list from the settings. `window`, `settings` and `commands` must outlive it.
    FrameRecentFiles(
        QMainWindow& window, settings::Settings& settings, FrameCommands& commands, Opener opener, Gate mayOpen);
    FrameRecentFiles(const FrameRecentFiles&) = delete;
    FrameRecentFiles& operator=(const FrameRecentFiles&) = delete;
    ~FrameRecentFiles();

    [[nodiscard]] RecentFileList& list() { return *m_list; }
    // A script opened or saved goes to the top of the list and the menu.
    void add(const std::wstring& path);
    // The menu's entries from the list; an empty list shows the placeholder, disabled.
    void updateMenu();
    // Opens an entry of the menu; what cannot be opened any more leaves the list.
    void open(const std::wstring& path);

private:
    QMainWindow& m_window;
    FrameCommands& m_commands;
    Opener m_opener;
    Gate m_mayOpen;
    std::unique_ptr<RecentFileList> m_list;
    std::vector<QAction*> m_actions; // children of the window
};

} // namespace ostrel
