#pragma once
// The desktop program's start-up and shutdown: settings and their first-run defaults, logging,
// the proxy from the environment, the preference store and built-in variables, the main window
// with its saved layout and its start page, the script named on the command line with its -d
// definitions, and the unattended run (play, then write the asked report and summary and quit).

#include "core/model/OstrelCommandLine.h"
#include "ui/shell/ViewGraphics.h"
#include "ui/shell/ViewSandbox.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ostrel {

class AutomationBus;
class BuiltInVariables;
class CMainFrame;
class OstrelAutomation;
class PluginHost;
class Preferences;
namespace settings {
class Settings;
}

class ShellStartup {
public:
    // Exit codes of the program.
    static constexpr int EXIT_OK = 0;
    static constexpr int EXIT_OPEN_FAILED = 1;
    // An unattended run in which an item failed, timed out or failed a check, or that ended
    // before the end of the script.
    static constexpr int EXIT_RUN_FAILED = 2;
    // "-register" or "-unregister" could not write or remove the desktop's files.
    static constexpr int EXIT_REGISTRATION_FAILED = 3;

    explicit ShellStartup(OstrelCommandLine commandLine);
    ~ShellStartup();

    // Runs start-up on the interface thread of a live application. The exit code when start-up
    // ends the program (an unattended run whose script cannot be opened), else nothing: the main
    // window is shown and play starts once the event loop runs, when the command line asks.
    [[nodiscard]] std::optional<int> start();

    [[nodiscard]] CMainFrame& frame() { return *m_frame; }
    [[nodiscard]] settings::Settings& settings() { return *m_settings; }
    [[nodiscard]] const OstrelCommandLine& commandLine() const { return m_commandLine; }
    [[nodiscard]] OstrelAutomation& automation() { return *m_automation; }
    [[nodiscard]] PluginHost& plugins() { return *m_plugins; }
    // The sandbox decision made before the application started, for the log.
    void setViewSandbox(startup::ViewSandbox decision) { m_viewSandbox = std::move(decision); }
    // How the windows draw, as main decided it (logged once logging is configured).
    void setViewGraphics(startup::ViewGraphics decision) { m_viewGraphics = std::move(decision); }
    // Whether the run is unattended: messages go to the log and standard error, never to a box.
    [[nodiscard]] bool isUnattended() const { return m_commandLine.autoExit; }

private:
    void configureLogging();
    // Writes (or, for "-unregister", removes) the desktop entry, file types and bus service of
    // the running program for this user; the program's exit code.
    [[nodiscard]] int changeDesktopRegistration();
    // Runs the action once the view has attached to its page (or has given up waiting): the
    // view finds its page by the address it starts at, so nothing may load before.
    void whenViewAttached(std::function<void()> action);
    void showStartPage();
    // Runs the plug-ins of the installation and of the user.
    void loadPlugins();
    // Puts the automation object on the session bus.
    void serveAutomation();
    void startPlay();
    void finishUnattendedRun();
    void clearEarlierResults();

    OstrelCommandLine m_commandLine;
    // What the engine is told of the command line: the end of an unattended run, without the
    // files to write, which start-up writes itself.
    OstrelCommandLine m_exitCommandLine;
    std::unique_ptr<settings::Settings> m_settings;
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<BuiltInVariables> m_builtIns;
    std::unique_ptr<CMainFrame> m_frame;
    std::optional<startup::ViewSandbox> m_viewSandbox;
    std::optional<startup::ViewGraphics> m_viewGraphics;
    // Looks at the view's attachment before play starts: every 50 ms, for at most 30 s.
    static constexpr int ATTACH_POLL_MS = 50;
    static constexpr int MAX_ATTACH_WAITS = 600;
    int m_attachWaits = 0;
    bool m_reachedEnd = false; // the unattended run's play went on to the end of the script
    // The window's automation object and its place on the session bus; they go before the window.
    std::unique_ptr<OstrelAutomation> m_automation;
    std::unique_ptr<AutomationBus> m_automationBus;
    std::unique_ptr<PluginHost> m_plugins; // the plug-ins, started once the view is attached
};

} // namespace ostrel
