// ostrun: plays a script without a window in one or many worker threads and prints response
// statistics; also the worker process of load tests run in separate processes.
#include "app/loadtest/LoadTestRunDriver.h"
#include "app/loadtest/RunnerCommandLine.h"
#include "app/loadtest/FolderCleanup.h"
#include "app/shell/PreferenceTable.h"
#include "core/engine/ConsolePrint.h"
#include "base/Logging.h"
#include "platform/screen/WindowlessFonts.h"
#include "platform/settings/Settings.h"
#include "runner/RunnerMain.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include <sys/prctl.h>
#include <unistd.h>

namespace {

// "Log Threshold" when the settings have none: only the most severe messages.
constexpr int DEFAULT_LOG_THRESHOLD = 5;

// Workers print from their own threads: whole messages, flushed at once.
void printToConsole(std::string_view text)
{
    const std::string lines = ostrel::runner::withNewlines(text);
    static std::mutex lock;
    std::lock_guard guard(lock);
    std::fwrite(lines.data(), 1, lines.size(), stdout);
    std::fflush(stdout);
}

// The desktop program's logging set-up from the same settings. Left unset, log4cpp passes info
// and above, and every such message of every request would be built for no appender at all.
void configureLoggingFromSettings()
{
    using ostrel::settings::SECTION_SETTINGS;
    const ostrel::settings::Settings settings;
    static_cast<void>(ostrel::configureLogging(settings.getInt(SECTION_SETTINGS, ostrel::prefs::ENABLE_LOGGING, 0) == 1,
        settings.getInt(SECTION_SETTINGS, ostrel::prefs::LOG_THRESHOLD, DEFAULT_LOG_THRESHOLD),
        settings.getString(SECTION_SETTINGS, ostrel::prefs::LOGFILE_LOCATION)));
}

// A runner launched as a load-test worker goes with its launcher: the system ends it when the
// launcher ends, however that ends (a kill -9 included), so no worker and no browser of it plays
// on for a run that is over. SIGTERM, so the worker removes its folders as it goes. False when the
// launcher has already gone.
bool followLauncher()
{
    const char* launcher = std::getenv(ostrel::WORKER_PARENT_VARIABLE);
    if (!launcher)
        return true;
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // Checked after the request: a launcher that ended before it would never send the signal.
    return std::to_string(::getppid()) == launcher;
}

// A windowless document with its own thread controller and in-process workers.
std::unique_ptr<ostrel::runner::RunDriver> makeRunDriver() { return std::make_unique<ostrel::LoadTestRunDriver>(); }

} // namespace

int main(int argc, char* argv[])
{
    ostrel::prepareFolderCleanup();
    if (!followLauncher())
        return ostrel::runner::EXIT_FAILED;
    configureLoggingFromSettings();
    // Labels on screen shots need fonts, which Qt has only with a (windowless) application: the
    // runner makes one once it has loaded a script that draws labels. Qt's remarks go to the log.
    ostrel::screen::WindowlessFonts::sendQtMessagesToLog();
    ostrel::setConsolePrinter(printToConsole);
    ostrel::runner::RunnerConsole console { std::cout, std::cerr,
        [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); } };
    const int code = ostrel::runner::ostrunMain(std::vector<std::string>(argv, argv + argc), console, makeRunDriver);
    std::cout.flush();
    return code;
}
