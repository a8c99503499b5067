#pragma once
// A load-test worker that plays the thread item's children in a separate ostrun process: it
// starts the program's one results listener (once per process), launches the runner with an
// argument vector (never through a shell) that points it back at that listener, routes what the
// runner reports into the document, answers with a stop command once a stop was asked for, and
// ends when the runner process has ended.
//
// Threads: run on the worker's own thread; onResult on the listener's thread.

#include "app/loadtest/BrowserThread.h"

#include <filesystem>
#include <memory>
#include <string>

#include <sys/types.h>

namespace ostrel {

class CResultsSocket;
class ScriptDocument;
class ThreadCommand;
class ThreadResult;

class ExternalThread : public BrowserThread {
public:
    static constexpr std::wstring_view PORT_IN_USE_MESSAGE
        = L"Ostrel was unable to open a connection on it's configured port %d.\r\n\r\nIt may be that another program "
          L"is using this port.  Please try\r\nconfiguring a different port under Preferences, or close any program "
          L"that is using this port.";

    // The last flag of the controller is accepted and not used here.
    ExternalThread(ScriptDocument* document, long itemId, int iterations, unsigned startDelayMs, int threadNumber,
        bool unused = false);
    ~ExternalThread() override;

    void stop() override;
    [[nodiscard]] bool isStopped() const override { return getState() == STOPPED; }
    [[nodiscard]] bool stopFlagSet() const override { return getState() == STOPPING; }

    // The results listener of the process, started on first use with the document's settings;
    // null when it could not be made.
    static CResultsSocket* startListener(ScriptDocument* document);
    static void resetListener();
    // The runner program; by default "ostrun" next to this program.
    static void setRunnerProgram(std::filesystem::path program);
    [[nodiscard]] static std::filesystem::path getRunnerProgram();

    // A result of the runner this worker started (listener's thread): routed into the document;
    // the reply stops the runner once a stop was asked for.
    std::shared_ptr<ThreadCommand> onResult(const std::shared_ptr<ThreadResult>& result);

protected:
    int run() override;

private:
    bool launchExternalThread(CResultsSocket& listener);
    void end();

    const long m_itemId;
    const int m_iterations;
    const int m_threadNumber;
    ScriptDocument* m_document;
    std::wstring m_listenerHost;
    int m_listenerPort = 0;
    bool m_listenerIsLocal = true;
    std::wstring m_descriptor;
    pid_t m_process = -1;
};

} // namespace ostrel
