#pragma once
// A load-test worker whose life the test drives: start records the order and runs at once, stop
// only asks, end() is the worker's thread ending (it reports, with an error text when given).

#include "app/loadtest/ThreadController.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace ostrel::test {

class FakeWorker : public LoadTestWorker {
public:
    FakeWorker(const ThreadController::WorkerSetup& spec, std::vector<int>& started)
        : LoadTestWorker(spec.startDelayMs)
        , spec(spec)
        , m_started(started)
    {
    }
    bool start() override
    {
        m_started.push_back(spec.index);
        setState(RUNNING);
        return true;
    }
    void stop() override
    {
        if (getState() != STOPPED)
            setState(STOPPING);
    }
    [[nodiscard]] bool isStopped() const override { return getState() == STOPPED; }
    [[nodiscard]] bool stopFlagSet() const override { return getState() == STOPPING; }
    void end(const std::wstring& error = {})
    {
        if (!error.empty())
            setErrorMessage(error);
        setState(STOPPED);
        announceStopped();
    }

    ThreadController::WorkerSetup spec;

private:
    std::vector<int>& m_started;
};

// Fake workers for a controller: every worker made is kept in `workers`, every start recorded in
// `started`; stopAll does not pause.
struct FakeWorkers {
    std::vector<std::shared_ptr<FakeWorker>> workers;
    std::vector<int> started;

    void install(ThreadController& controller)
    {
        controller.setStopGrace(std::chrono::milliseconds(0));
        controller.setWorkerFactory([this](const ThreadController::WorkerSetup& spec) {
            auto worker = std::make_shared<FakeWorker>(spec, started);
            workers.push_back(worker);
            return worker;
        });
    }
};

} // namespace ostrel::test
