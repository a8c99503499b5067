#pragma once
// What the console runner plays scripts with: the program's start-up, a script document
// without windows and that document's thread controller with its workers. The runner itself
// only parses, reports and waits; a driver does the playing. The interface lives with the load
// test, which implements it; the runner above uses it.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {
class Statistics;
}

namespace ostrel::runner {

// The arguments of the controller's createThreads, as the runner passes them.
struct ThreadLaunch {
    std::wstring engine; // "Raw" or "MSHTML"
    int count = 1;
    int batchSize = 1; // the runner starts one worker per batch
    int batchIntervalSeconds = 1; // so worker k starts k x this after launch
    int iterations = -1; // -1: no limit
    bool verbose = false; // workers print every response on the console
    long itemId = 0; // the item whose children the workers play
    std::optional<std::wstring> resultsHostPort; // handed to every worker as it is
    bool numberThreads = false; // each worker defines "threadNum" in its copy
};

// Called from the runner's main thread only, which is the thread of the driver's document. A
// driver keeps one controller for the whole run.
class RunDriver {
public:
    virtual ~RunDriver() = default;

    // Opens the script into the document; the message of a failure, or nothing.
    [[nodiscard]] virtual std::optional<std::wstring> load(const std::filesystem::path& script) = 0;
    // What the last load recovered from (a tool file it could not find, say), once each.
    [[nodiscard]] virtual std::vector<std::wstring> takeLoadWarnings() { return {}; }
    // Whether the loaded script holds an item that may draw a label on a picture (a screen shot
    // with its label, an assertion that captures the screen on failure). Such labels need fonts,
    // which a program without windows has only through a windowless GUI application: costly to
    // start, so the runner makes one only for these scripts.
    [[nodiscard]] virtual bool drawsLabels() { return false; }
    // Whether the loaded script holds a script host item: its scripts run in a Qt application
    // object, which the runner then makes before the workers start.
    [[nodiscard]] virtual bool hostsScripts() { return false; }
    // Defines the variable in the loaded document, or sets it when it exists.
    virtual void defineVariable(const std::wstring& name, const std::wstring& value) = 0;
    // Id of the loaded document's root script.
    [[nodiscard]] virtual long getRootScriptId() = 0;
    // Whether the loaded document holds an item with that id (the root script's included).
    [[nodiscard]] virtual bool hasItem(long id) = 0;
    // The assertion failures the workers have reported to the loaded document so far.
    [[nodiscard]] virtual int countFailedAssertions() = 0;
    // Workers that ended without playing because they could not start, and the first one's reason.
    [[nodiscard]] virtual int countStartFailures() { return 0; }
    [[nodiscard]] virtual std::wstring firstStartFailure() { return {}; }
    // Workers that gave up on their results listener: what they played reached nobody.
    [[nodiscard]] virtual int countResultsLost() { return 0; }
    // The controller's statistics, filled by the workers (which may still run while it is read).
    [[nodiscard]] virtual Statistics& getStatistics() = 0;
    // Creates and starts the workers; returns at once.
    virtual void createThreads(const ThreadLaunch& launch) = 0;
    // True when every worker has stopped (and when there are none).
    [[nodiscard]] virtual bool allStopped() = 0;
    // Asks every worker to stop; returns at once. A worker stops at its next step: the request
    // under way has its answer first.
    virtual void stopAll() = 0;
    // Asks the workers still running after a stop to end now, abandoning the exchange or page
    // they wait on (counted as a failure of its item); returns at once.
    virtual void terminateAll() { }
    // Waits at most that long for every worker thread to end and joins those that did; the
    // number that did not. The runner calls it after printing the table and before destroying
    // the driver, which must not free the document while workers still use it.
    [[nodiscard]] virtual std::size_t joinWorkers(std::chrono::milliseconds /*wait*/) { return 0; }
};

// Makes the driver at start-up: settings, preferences, logging, then the driver. Throws when
// the program cannot start; returns null while this build cannot play scripts.
using RunDriverFactory = std::function<std::unique_ptr<RunDriver>()>;

} // namespace ostrel::runner
