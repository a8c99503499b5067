// ostrun: plays a script without a window in one or many worker threads and prints response
// statistics; also the worker process of load tests run in separate processes.
#include "app/loadtest/LoadTestRunDriver.h"
#include "app/shell/PreferenceTable.h"
#include "core/engine/ConsolePrint.h"
#include "base/Logging.h"
#include "platform/settings/Settings.h"
#include "runner/RunnerMain.h"

#include <cstdio>
#include <iostream>
#include <mutex>
#include <thread>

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

// A windowless document with its own thread controller and in-process workers.
std::unique_ptr<ostrel::runner::RunDriver> makeRunDriver() { return std::make_unique<ostrel::LoadTestRunDriver>(); }

} // namespace

int main(int argc, char* argv[])
{
    configureLoggingFromSettings();
    ostrel::setConsolePrinter(printToConsole);
    ostrel::runner::RunnerConsole console { std::cout, std::cerr,
        [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); } };
    const int code = ostrel::runner::ostrunMain(std::vector<std::string>(argv, argv + argc), console, makeRunDriver);
    std::cout.flush();
    return code;
}
