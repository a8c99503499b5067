#include "ui/shell/ShellStartup.h"
#include "ui/browser/DevToolsEndpoint.h"
#include "ui/browser/CBrowserView.h"
#include "ui/toolkit/WindowHelpers.h"

#include "app/browserhost/Playing.h"
#include "app/shell/BuiltInVariables.h"
#include "app/shell/DesktopRegistration.h"
#include "app/shell/DocumentCommands.h"
#include "app/shell/DocumentFile.h"
#include "app/shell/OstrelDoc.h"
#include "app/shell/PreferenceTable.h"
#include "app/shell/Preferences.h"
#include "base/Logging.h"
#include "core/engine/ScriptEngine.h"
#include "core/model/PlayVerdict.h"
#include "core/model/Summary.h"
#include "core/model/MiscFolders.h"
#include "core/model/MiscUtils.h"
#include "platform/settings/Settings.h"
#include "ui/automation/AutomationBus.h"
#include "ui/shell/MainFrame.h"
#include "ui/automation/OstrelAutomation.h"
#include "ui/plugins/PluginHost.h"
#include "ui/shell/PumpedRawBrowser.h"
#include "ui/shell/ShellTexts.h"
#include "ui/shell/SplashPicture.h"
#include "ui/shell/StartupSettings.h"
#include "ui/toolkit/CSplashWnd.h"
#include "ui/toolkit/QtMessagePresenter.h"

#include <QCoreApplication>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>

#include <filesystem>
#include <iostream>

#include <unistd.h>

namespace ostrel {

namespace {

log4cpp::Category& initLog = logCategory("init");

// "Log Threshold" when the settings have none.
constexpr int DEFAULT_LOG_THRESHOLD = 2;

// An unattended run shows nothing: what a box would say goes to standard error and the log.
class ConsoleMessagePresenter : public MessagePresenter {
public:
    int show(const std::wstring& text, unsigned long /*style*/) override
    {
        std::cerr << toUtf8(text) << std::endl;
        return IDOK;
    }
};

// The path against the working folder; an empty path (the option not given) stays empty.
std::wstring fromWorkingFolder(const std::wstring& path)
{
    if (path.empty())
        return path;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), error);
    return error ? path : absolute.wstring();
}

} // namespace

ShellStartup::ShellStartup(OstrelCommandLine commandLine)
    : m_commandLine(std::move(commandLine))
{
    // A relative report or summary file is the user's working folder's, as on any command line:
    // taken now, before anything (the report's writer resolves against the script's folder) reads it.
    m_commandLine.reportFile = fromWorkingFolder(m_commandLine.reportFile);
    m_commandLine.summaryFile = fromWorkingFolder(m_commandLine.summaryFile);
}

ShellStartup::~ShellStartup()
{
    Playing::setPlayExit({});
    m_plugins.reset();
    m_automationBus.reset();
    m_automation.reset();
    m_frame.reset();
    MiscUtils::setMessagePresenter(nullptr);
}

int ShellStartup::changeDesktopRegistration()
{
    const bool unregister = !m_commandLine.registerFlag
        && (m_commandLine.unregisterFlag
            || m_commandLine.shellCommand == OstrelCommandLine::ShellCommand::AppUnregister);
    try {
        const std::filesystem::path dataFolder = desktop::userDataFolder();
        if (unregister) {
            desktop::unregisterProgram(dataFolder);
        } else {
            // The program that runs now, whatever name it was started by.
            const std::filesystem::path program = QCoreApplication::applicationFilePath().toStdString();
            desktop::registerProgram(program, dataFolder);
        }
    } catch (const std::exception& e) {
        logError(initLog, L"%s", fromUtf8(e.what()));
        std::cerr << e.what() << std::endl;
        return EXIT_REGISTRATION_FAILED;
    }
    logInfo(initLog, unregister ? L"Unregistered from the desktop" : L"Registered with the desktop");
    return EXIT_OK;
}

void ShellStartup::configureLogging()
{
    static_cast<void>(ostrel::configureLogging(m_preferences->getInt(prefs::ENABLE_LOGGING, 0) != 0,
        m_preferences->getInt(prefs::LOG_THRESHOLD, DEFAULT_LOG_THRESHOLD),
        m_preferences->getString(prefs::LOGFILE_LOCATION)));
}

std::optional<int> ShellStartup::start()
{
    if (isUnattended() || m_commandLine.quiet)
        MiscUtils::setMessagePresenter(std::make_shared<ConsoleMessagePresenter>());
    else
        MiscUtils::setMessagePresenter(std::make_shared<QtMessagePresenter>());

    m_settings = std::make_unique<settings::Settings>();
    if (!m_commandLine.installDir.empty())
        MiscUtils::setInstallDirectory(m_commandLine.installDir);
    const bool firstRun = startup::writeFirstRunDefaults(*m_settings, MiscUtils::getInstallDirectory());
    m_preferences = std::make_unique<Preferences>(*m_settings);
    m_preferences->load();
    if (firstRun) {
        // The defaults of every preference go into the file once, so that users can see them.
        try {
            m_preferences->save();
        } catch (const std::exception& e) {
            logError(initLog, L"%s", fromUtf8(e.what()));
        }
    }
    configureLogging();
    logInfo(initLog, L"Starting.");
    if (m_viewSandbox)
        startup::logViewSandbox(*m_viewSandbox);
    if (m_viewGraphics)
        startup::logViewGraphics(*m_viewGraphics);
    // Registering with the desktop (or taking the program off it) is all such a start does.
    if (m_commandLine.registerFlag || m_commandLine.unregisterFlag
        || m_commandLine.shellCommand == OstrelCommandLine::ShellCommand::AppRegister
        || m_commandLine.shellCommand == OstrelCommandLine::ShellCommand::AppUnregister)
        return changeDesktopRegistration();

    m_builtIns = std::make_unique<BuiltInVariables>(BuiltInVariables::defaultFilePath());
    static_cast<void>(m_builtIns->load());

    // The main window's browser view is the first WebEngine object: WebEngine is told to open no
    // DevTools listener before it starts (the views reach their pages inside the program).
    DevToolsEndpoint::open();
    // The proxy file steers the view's pages as well as the raw client: set before any page loads.
    const std::optional<std::string> proxy = startup::proxyFromEnvironment();
    if (proxy)
        startup::applyBrowserProxy(*proxy);
    m_frame = std::make_unique<CMainFrame>(*m_settings, *m_preferences);
    m_frame->setBuiltInVariables(m_builtIns.get());
    m_automation = std::make_unique<OstrelAutomation>(*m_frame);
    m_plugins = std::make_unique<PluginHost>(*m_frame, *m_automation, *m_preferences);
    COstrelDoc& document = m_frame->document();
    document.variables().setBuiltIns(&m_builtIns->getVariables());
    document.variables().reloadBuiltIns();
    if (proxy)
        m_frame->browser().setProxy(*proxy);
    if (m_commandLine.quiet || isUnattended())
        document.getEngine().setSilent(true);

    if (!m_commandLine.fileName.empty()) {
        document.file().setCommandLineVariables(&m_commandLine.variables);
        if (!m_frame->openDocument(m_commandLine.fileName)) {
            document.file().setCommandLineVariables(nullptr);
            // Playing an empty script in its place would report a clean run. The run is silent,
            // so the reason goes to standard error itself.
            if (isUnattended()) {
                std::error_code error;
                const bool exists = std::filesystem::exists(std::filesystem::path(m_commandLine.fileName), error);
                std::cerr << toUtf8(
                    format(exists ? texts::FILE_NOT_OPENED : texts::FILE_NOT_FOUND, m_commandLine.fileName))
                          << std::endl;
                return EXIT_OPEN_FAILED;
            }
            m_frame->newDocument();
        }
        document.file().setCommandLineVariables(nullptr);
    } else if (!isUnattended() && m_preferences->getInt(prefs::LOAD_PREVIOUS, 0) != 0) {
        // A script that cannot be opened any more leaves the new untitled script in place.
        if (!m_frame->openPreviousDocument())
            m_frame->newDocument();
    }

    m_frame->restoreLayout();
    if (m_frame->savedMaximized())
        m_frame->showMaximized();
    else
        m_frame->show();
    MiscUtils::raiseWindow(m_frame.get());
    // The splash over the window unless the command line said "nosplash" (scheduled runs do);
    // its timer, or the first key or click anywhere in the program, closes it.
    CSplashWnd::enableSplashScreen(m_commandLine.showSplash && !m_commandLine.noSplash);
    if (m_commandLine.showSplash && !m_commandLine.noSplash) {
        logInfo(initLog, texts::SPLASH_SHOWN);
        // Once the loop runs, over the window it has shown: a window shown over one whose first
        // show is still being processed (its browser view starting) crashed the program now and
        // then in Qt's event delivery.
        QTimer::singleShot(
            0, m_frame.get(), [frame = m_frame.get()] { CSplashWnd::showSplashScreen(frame, splashPicture()); });
    }
    // Once the loop runs the window is on screen: the mark start-up measurements look for.
    QTimer::singleShot(0, m_frame.get(), [] { logInfo(initLog, L"Main window shown"); });
    // Unattended runs contact nobody they were not told to.
    if (!isUnattended())
        m_frame->startPingIfAllowed();

    // The engine only says when an unattended run ends; the report and the summary are written
    // once the event loop runs again, when the last item's play has wound up and its counts are in.
    m_exitCommandLine = m_commandLine;
    m_exitCommandLine.saveReport = false;
    m_exitCommandLine.saveSummary = false;
    PlayExit exit;
    exit.commandLine = &m_exitCommandLine;
    exit.ended = [this](bool reachedEnd) { m_reachedEnd = reachedEnd; };
    exit.quit = [this](ScriptDocument&) {
        QMetaObject::invokeMethod(
            m_frame.get(), [this] { finishUnattendedRun(); }, Qt::QueuedConnection);
    };
    Playing::setPlayExit(std::move(exit));
    // Scripts play in the view, and the start page opens in it: not before it has attached to
    // its page (its attachment may be waiting in a nested loop right now), for as long as that
    // may take.
    // The plug-ins come with the window, whether it plays at once or not; a run that ends the
    // program by itself has none.
    if (m_commandLine.play || m_commandLine.playItemId != 0)
        QTimer::singleShot(0, m_frame.get(), [this] {
            whenViewAttached([this] {
                if (!isUnattended())
                    loadPlugins();
                startPlay();
                serveAutomation();
            });
        });
    else
        QTimer::singleShot(0, m_frame.get(), [this] {
            whenViewAttached([this] {
                showStartPage();
                serveAutomation();
                loadPlugins();
            });
        });
    return std::nullopt;
}

void ShellStartup::whenViewAttached(std::function<void()> action)
{
    if (!m_frame->browserView().isAttached() && m_attachWaits++ < MAX_ATTACH_WAITS) {
        QTimer::singleShot(ATTACH_POLL_MS, m_frame.get(),
            [this, action = std::move(action)]() mutable { whenViewAttached(std::move(action)); });
        return;
    }
    action();
}

void ShellStartup::loadPlugins()
{
    m_plugins->loadPlugins(PluginHost::userPluginFolder(), PluginHost::installationPluginFolder());
}

void ShellStartup::serveAutomation()
{
    // Only now: a program that finds the name may play at once, and scripts play in the view.
    m_automationBus = std::make_unique<AutomationBus>(*m_automation);
}

void ShellStartup::showStartPage()
{
    const std::wstring page = m_preferences->getString(prefs::START_PAGE);
    if (page.empty())
        return;
    QUrl url;
    if (page.starts_with(L"http")) {
        url = QUrl(QString::fromStdWString(page));
    } else {
        std::error_code error;
        const std::filesystem::path file(page);
        if (!std::filesystem::is_regular_file(file, error) || ::access(file.c_str(), R_OK) != 0) {
            logWarn(initLog, L"%s: %s", std::wstring(texts::START_FILE_MISSING), page);
            static_cast<void>(MiscUtils::showMessage(
                std::wstring(texts::START_FILE_MISSING), MessageStyle::OK | MessageStyle::ICON_WARNING));
            return;
        }
        url = QUrl::fromLocalFile(QString::fromStdWString(page));
    }
    QWebEngineView* web = m_frame->browserView().webView();
    QObject::connect(
        web, &QWebEngineView::loadFinished, m_frame.get(),
        [web, page](bool ok) {
            if (ok)
                logInfo(initLog, texts::START_PAGE_LOADED, page, web->title().toStdWString());
            else
                logError(initLog, texts::START_PAGE_FAILED, page);
        },
        Qt::SingleShotConnection);
    web->load(url);
}

void ShellStartup::finishUnattendedRun()
{
    COstrelDoc& document = m_frame->document();
    if (m_commandLine.saveReport)
        static_cast<void>(m_frame->writeReport(L"ReportWriter", m_commandLine.reportFile));
    if (m_commandLine.saveSummary)
        static_cast<void>(Playing::writeExitSummary(document, m_commandLine.summaryFile));
    // Whoever scheduled the run reads only the exit code: a failure must not look like success.
    const Summary& summary = document.getRoot().getSummary();
    int code = EXIT_OK;
    // Play from a chosen item ends where that item does, short of the end of the script.
    if (!m_reachedEnd && m_commandLine.playItemId == 0) {
        std::cerr << toUtf8(texts::RUN_ENDED_EARLY) << std::endl;
        code = EXIT_RUN_FAILED;
    }
    // By the rule the console runner and the reports judge a play by.
    if (const PlayVerdict verdict(summary); verdict.isFailed()) {
        std::cerr << toUtf8(format(texts::RUN_FAILED, verdict.reasons())) << std::endl;
        code = EXIT_RUN_FAILED;
    }
    QCoreApplication::exit(code);
}

void ShellStartup::startPlay()
{
    COstrelDoc& document = m_frame->document();
    DocumentCommands& commands = m_frame->documentCommands();
    if (m_commandLine.playItemId != 0) {
        if (ScriptItem* item = document.getRoot().find(m_commandLine.playItemId))
            document.getEngine().setPlayPosition(*item);
        clearEarlierResults();
        commands.onPlay();
    } else if (m_commandLine.playAll) {
        document.getEngine().resetPlayState();
        clearEarlierResults();
        commands.onPlayAll();
    } else {
        document.getEngine().resetPlayState();
        clearEarlierResults();
        commands.onPlay();
    }
    m_frame->updateCommands();
}

void ShellStartup::clearEarlierResults()
{
    // The report and summary of an unattended run are this run's: the results the file holds
    // from earlier plays and the recording would be counted in with them. The file is not saved.
    if (isUnattended())
        DocumentCommands(m_frame->document()).removeResponses(&m_frame->document().getRoot());
}

} // namespace ostrel
