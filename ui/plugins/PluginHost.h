#pragma once
// The program's plug-ins: every folder of the user's plug-in folder whose start script "init.js"
// runs once when the program has started, each in a script engine of its own (PluginScript). A
// plug-in adds docked views showing pages of its folder, tool bar buttons and keys that run its
// commands, and tools; nothing removes them before the program ends. A start script that fails is
// reported with the others of the folder in one message, and the program goes on.
//
// Plug-ins run from the installation's plug-in folder, then from the user's; a plug-in of the
// installation that the user has a folder of the same name for is left to the user's. Each folder
// and start script must be owned by the user or by root and writable by no one else: plug-ins run
// with the user's rights, so a folder another user could change is skipped and logged. The host also opens the
// reference providers that plug-ins register, from the References page. GUI thread only.

#include <QObject>
#include <QPointer>
#include <QString>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QAction;

namespace log4cpp {
class Category;
}

namespace ostrel {

class CViewControlBar;
class OstrelAutomation;
class PluginScript;
class PluginWindow;
class Preferences;

class PluginHost : public QObject {
    Q_OBJECT
public:
    // The commands that buttons and keys of plug-ins run, as the command table numbers them.
    static constexpr int FIRST_COMMAND = 144;
    static constexpr int LAST_COMMAND = 162;
    // The View menu's ids of plug-in bars start here.
    static constexpr int FIRST_VIEW_COMMAND = 132;
    static constexpr std::wstring_view PROBLEMS
        = L"One or more plugins experienced problems initializing.  Please review the following messages:\r\n\r\n";
    static constexpr std::wstring_view INIT_SCRIPT = L"init.js";

    struct PluginCommand {
        int id = 0;
        std::wstring plugin;
        std::wstring command; // script text run in the plug-in's view (its engine when it has none)
        std::wstring label; // the button's tip; empty for keys
    };

    // The window (the main window), automation object and preferences outlive the host.
    PluginHost(PluginWindow& window, OstrelAutomation& automation, Preferences& preferences);
    ~PluginHost() override;

    // "<user's data folder>/plugins".
    [[nodiscard]] static std::filesystem::path userPluginFolder();
    // "<installation folder>/plugins".
    [[nodiscard]] static std::filesystem::path installationPluginFolder();
    // Runs the start script of every plug-in of the installation's folder whose name the user's
    // folder does not hold, then of every plug-in of the user's folder, once per host; each
    // folder's failures are shown in one message.
    void loadPlugins(const std::filesystem::path& userFolder, const std::filesystem::path& installationFolder = {});

    // --- the plug-in helper's operations ---
    int addView(const std::wstring& viewName, const std::wstring& plugin, const std::wstring& source);
    void bindKey(int key, int modifiers, const std::wstring& plugin, const std::wstring& command);
    void addToolBarButton(const std::wstring& plugin, const std::wstring& command, const std::wstring& iconFile,
        const std::wstring& label);
    int addTool(const std::wstring& plugin, const std::wstring& tool, const std::wstring& scriptFile,
        const std::wstring& iconFile);
    // A page of a plug-in in a window of its own (PluginPopup's options; "index.html" when the
    // page is empty), as reference providers open. Throws GenericException when the plug-in is
    // not loaded or the page is not in its folder.
    void showPopup(const std::wstring& options, const std::wstring& page);
    int setPreference(const std::wstring& name, const std::wstring& value);
    [[nodiscard]] std::wstring getPreference(const std::wstring& name);
    [[nodiscard]] PluginWindow& window() { return m_window; }

    // Runs the command bound to the id in its plug-in's view, as script of its page, or in the
    // plug-in's engine when it has no view (errors logged).
    void runPluginCommand(int id);
    [[nodiscard]] const std::map<int, PluginCommand>& commands() const { return m_commands; }
    // A file of the plug-in's folder; none when the plug-in is not loaded or the name leads out.
    [[nodiscard]] std::optional<std::filesystem::path> pluginFile(
        const std::wstring& plugin, const std::wstring& file) const;

    static log4cpp::Category& log;

private:
    // A folder of the user's or root's that no one else may change.
    [[nodiscard]] static bool isTrustedFolder(const std::filesystem::path& folder);
    // Throws GenericException for a start script that is a link, or a file not of the user's or
    // root's, or one others may change.
    static void checkStartScript(const std::filesystem::path& file);
    // The plug-in's own automation object (the plug-in is loaded).
    [[nodiscard]] OstrelAutomation& automationOf(const std::wstring& plugin) const;
    // A folder itself, not a link to one elsewhere.
    [[nodiscard]] static bool isRealFolder(const std::filesystem::path& path);
    // Runs the plug-ins of the folder, but for those named in `skipped`.
    void runPlugins(const std::filesystem::path& folder, const std::set<std::wstring>& skipped);
    // Lists a plug-in's bar in the View menu under the view's name, once.
    void listBar(CViewControlBar& bar, const std::wstring& viewName);
    void dropUnclaimedViews();
    [[nodiscard]] std::optional<int> takeCommandId() const;
    [[nodiscard]] PluginScript* scriptOf(const std::wstring& plugin) const;
    QAction* addCommandAction(PluginCommand command);

    PluginWindow& m_window;
    OstrelAutomation& m_automation;
    Preferences& m_preferences;
    bool m_loaded = false;
    // Each plug-in's automation object, by its name; its engines and pages hold it.
    std::map<std::wstring, std::unique_ptr<OstrelAutomation>> m_automations;
    std::map<std::wstring, std::unique_ptr<PluginScript>> m_plugins;
    // Tool scripts of plug-ins, each in its own engine, by "plug-in.tool".
    std::map<std::wstring, std::unique_ptr<PluginScript>> m_tools;
    std::map<int, PluginCommand> m_commands;
    int m_pluginBars = 0;
    std::vector<QPointer<CViewControlBar>> m_listedBars;
};

} // namespace ostrel
