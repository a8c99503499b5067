#pragma once
// The console runner's driver: the script is loaded into a windowless document, the workers come
// from that document's thread controller, and the end of the run joins the workers before the
// document goes. Polling for the workers' end also drives the document's tick (results are
// filed and finished workers joined on this thread).

#include "app/loadtest/RunDriver.h"

#include <chrono>
#include <memory>
#include <utility>
#include <vector>

namespace ostrel {

class BuiltInVariables;
class COstrelDoc;
class Preferences;
namespace settings {
class Settings;
}
class ThreadController;

class LoadTestRunDriver : public runner::RunDriver {
public:
    // How long the end of a run waits for worker threads that are still ending.
    static constexpr std::chrono::seconds WORKER_END_WAIT { 30 };

    LoadTestRunDriver();
    ~LoadTestRunDriver() override;

    std::optional<std::wstring> load(const std::filesystem::path& script) override;
    std::vector<std::wstring> takeLoadWarnings() override { return std::exchange(m_loadWarnings, {}); }
    [[nodiscard]] bool drawsLabels() override;
    [[nodiscard]] bool hostsScripts() override;
    void defineVariable(const std::wstring& name, const std::wstring& value) override;
    long getRootScriptId() override;
    bool hasItem(long id) override;
    int countFailedAssertions() override;
    int countStartFailures() override;
    std::wstring firstStartFailure() override;
    int countResultsLost() override;
    Statistics& getStatistics() override;
    void createThreads(const runner::ThreadLaunch& launch) override;
    bool allStopped() override;
    void stopAll() override;
    void terminateAll() override;
    [[nodiscard]] std::size_t joinWorkers(std::chrono::milliseconds wait) override;

    [[nodiscard]] COstrelDoc& getDocument() { return *m_document; }

private:
    // The user's settings and built-in variables, as the desktop program loads them: declared
    // before the document, which reads both for its whole life.
    std::unique_ptr<settings::Settings> m_settings;
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<BuiltInVariables> m_builtIns;
    std::unique_ptr<COstrelDoc> m_document;
    ThreadController* m_controller;
    // Workers that would not end within their wait: the document stays (leaked on purpose) for
    // them as the process ends.
    bool m_workersLeftRunning = false;
    std::vector<std::wstring> m_loadWarnings;
};

} // namespace ostrel
