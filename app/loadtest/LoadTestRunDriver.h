#pragma once
// The console runner's driver: the script is loaded into a windowless document, the workers come
// from the process-wide thread controller (kept from the first call for the whole run), and the
// end of the run waits for the workers before the document goes.

#include "runner/RunDriver.h"

#include <chrono>
#include <memory>

namespace ostrel {

class COstrelDoc;
class ThreadController;

class LoadTestRunDriver : public runner::RunDriver {
public:
    // How long destruction waits for worker threads that are still ending.
    static constexpr std::chrono::seconds WORKER_END_WAIT { 30 };

    LoadTestRunDriver();
    ~LoadTestRunDriver() override;

    std::optional<std::wstring> load(const std::filesystem::path& script) override;
    void defineVariable(const std::wstring& name, const std::wstring& value) override;
    long getRootScriptId() override;
    bool hasItem(long id) override;
    int countFailedAssertions() override;
    Statistics& getStatistics() override;
    void createThreads(const runner::ThreadLaunch& launch) override;
    bool allStopped() override;
    void stopAll() override;

private:
    std::unique_ptr<COstrelDoc> m_document;
    ThreadController* m_controller;
};

} // namespace ostrel
