#pragma once
// A load-test worker that plays the thread item's children in a separate ostrun process: it uses
// its document's results listener (started on the document's thread when the worker is made),
// launches the runner with an argument vector (never through a shell) that points it back at
// that listener, queues what the runner reports for the document's thread, answers with a stop
// command once a stop was asked for, and ends when the runner process has ended. The process is
// owned here: a worker terminated by its owner kills it.
//
// Threads: constructed on the document's thread; run on the worker's own thread; onResult on the
// listener's thread. None of them touches the document after construction.

#include "app/loadtest/LoadTestWorker.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

namespace ostrel {

class ResultsListener;
class LoadTestContext;
class ChildProcess;
class ScriptDocument;
class ThreadCommand;
class ThreadResult;
class ThreadResultQueue;

class ExternalThread : public LoadTestWorker {
public:
    static constexpr std::wstring_view PORT_IN_USE_MESSAGE
        = L"Ostrel was unable to open a connection on it's configured port %d.\r\n\r\nIt may be that another program "
          L"is using this port.  Please try\r\nconfiguring a different port under Preferences, or close any program "
          L"that is using this port.";
    // The port is taken but the workers of this machine report through the private socket: only
    // workers of other machines are turned away.
    static constexpr std::wstring_view PORT_TAKEN_MESSAGE
        = L"Ostrel could not listen on its results port %d: another program is using it.\r\n\r\nWorkers on this "
          L"machine report through a private socket and are not affected, but workers on other machines cannot "
          L"report their results.  To take theirs, choose a different port under Preferences (Playing, \"External "
          L"MSHTML Results Listener Host / Port\"), or close the program that is using this port.";

    // The last flag of the controller is accepted and not used here.
    ExternalThread(ScriptDocument* document, long itemId, int iterations, unsigned startDelayMs, int threadNumber,
        bool unused = false);
    ~ExternalThread() override;

    void stop() override;
    // Also kills the runner process.
    void terminate() override;
    [[nodiscard]] bool isStopped() const override { return getState() == STOPPED; }
    [[nodiscard]] bool stopFlagSet() const override { return getState() == STOPPING; }

    // A result of the runner this worker started (listener's thread): queued for the document;
    // the reply stops the runner once a stop was asked for.
    std::shared_ptr<ThreadCommand> onResult(const std::shared_ptr<ThreadResult>& result);

protected:
    int run() override;

private:
    bool launchExternalThread(ResultsListener& listener);
    void end();

    const long m_itemId;
    const int m_iterations;
    const int m_threadNumber;
    LoadTestContext* m_context; // the document's; outlives the worker (it joins it)
    ThreadResultQueue* m_results = nullptr;
    ResultsListener* m_listener = nullptr;
    std::filesystem::path m_script;
    std::filesystem::path m_runnerProgram;
    std::wstring m_listenerHost;
    int m_listenerPort = 0;
    bool m_listenerIsLocal = true;
    std::wstring m_descriptor;
    std::mutex m_processLock; // the process pointer and the termination flag
    std::unique_ptr<ChildProcess> m_process;
    bool m_terminated = false;
};

} // namespace ostrel
