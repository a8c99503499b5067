#include "app/loadtest/ExternalThread.h"

#include "app/loadtest/LoadTestContext.h"
#include "base/ChildProcess.h"
#include "core/model/ScriptDocument.h"
#include "core/model/PreferenceSource.h"
#include "app/loadtest/ResultsListener.h"
#include "app/loadtest/ResultRouting.h"
#include "app/loadtest/ResultsProtocol.h"
#include "app/loadtest/RunnerCommandLine.h"
#include "app/loadtest/ThreadCommand.h"
#include "app/loadtest/ThreadResult.h"
#include "base/Logging.h"
#include "core/model/Summary.h"
#include "base/Text.h"

#include <cerrno>
#include <string>

#include <unistd.h>

namespace ostrel {

namespace {

log4cpp::Category& externalLog()
{
    static log4cpp::Category& category = logCategory("ExternalThread");
    return category;
}

constexpr auto LISTENER_START_WAIT = std::chrono::seconds(10);

} // namespace

ExternalThread::ExternalThread(
    ScriptDocument* document, long itemId, int iterations, unsigned startDelayMs, int threadNumber, bool /*unused*/)
    : LoadTestWorker(startDelayMs)
    , m_itemId(itemId)
    , m_iterations(iterations)
    , m_threadNumber(threadNumber)
    , m_context(LoadTestContext::find(document))
{
    // Everything the worker needs of the document is read here, on the document's thread.
    const ResultsListenerSettings settings = resultsListenerSettings(document);
    m_listenerHost = settings.host;
    m_listenerPort = settings.port;
    m_listenerIsLocal = m_listenerHost.empty() || m_listenerHost == L"localhost" || m_listenerHost == L"127.0.0.1";
    if (document)
        m_script = std::filesystem::path(document->getPathName());
    if (m_context) {
        m_results = &m_context->results();
        m_runnerProgram = m_context->getRunnerProgram();
        m_listener = &m_context->startListener();
    }
}

// The runner process goes with its owner (killed unless it ended, and reaped).
ExternalThread::~ExternalThread() = default;

void ExternalThread::stop()
{
    markStopping();
    wakeWaits();
}

void ExternalThread::terminate()
{
    stop();
    std::lock_guard guard(m_processLock);
    m_terminated = true;
    if (m_process)
        m_process->kill();
}

int ExternalThread::run()
{
    logInfo(externalLog(), L"Initializing thread 0x%0x", logAddress(this));
    logInfo(externalLog(), L"Starting external thread listening on %s:%d", m_listenerHost, m_listenerPort);
    if (!m_listener || !m_listener->waitUntilStarted(LISTENER_START_WAIT)) {
        const std::uint32_t code = m_listener ? m_listener->getErrorCode() : 0;
        if (code == EADDRINUSE && m_context && m_context->claimPortInUseReport())
            setErrorMessage(format(PORT_IN_USE_MESSAGE, m_listenerPort));
        logError(externalLog(), L"Aborting thread 0x%x due to failure to start results listener: error 0x%x",
            logAddress(this), code);
        end();
        return 1;
    }
    // Listening on the private socket alone: this worker runs, remote ones cannot report.
    if (m_listener->getErrorCode() == EADDRINUSE && m_context && m_context->claimPortInUseReport())
        setErrorMessage(format(PORT_TAKEN_MESSAGE, m_listenerPort));
    waitStartTime();
    if (stopFlagSet() || !launchExternalThread(*m_listener)) {
        end();
        return 0;
    }
    // The runner ends after its iterations, after the stop command it gets with its next result,
    // or when a terminating owner kills it.
    ChildProcess* process = nullptr;
    {
        std::lock_guard guard(m_processLock);
        process = m_process.get();
    }
    process->waitForExit();
    if (m_results)
        m_results->queueModified(m_itemId);
    end();
    return 0;
}

bool ExternalThread::launchExternalThread(ResultsListener& listener)
{
    logDebug(externalLog(), L"Launching remote thread to run on script %s", m_script.wstring());
    RunnerLaunch launch;
    launch.program = m_runnerProgram;
    launch.iterations = m_iterations;
    launch.threadNumber = m_threadNumber;
    launch.itemId = m_itemId;
    // Without a port (another program holds it) the runner reports through the local socket alone.
    const int port = listener.getPort();
    launch.resultsAddress = runnerResultsAddress(m_listenerIsLocal || port == 0, m_listenerHost, port);
    launch.script = m_script;
    const std::vector<std::string> arguments = buildRunnerArguments(launch);
    std::wstring commandLine;
    for (const auto& argument : arguments)
        commandLine += (commandLine.empty() ? L"" : L" ") + fromUtf8(argument);
    logInfo(externalLog(), L"Launching external thread using command line: %s", commandLine);

    int error = 0;
    // The secret goes through the environment: the command line is every local user's to read.
    // The runner, on this machine, reports through the listener's local socket, where no other
    // user can crowd it out.
    std::vector<std::string> environment { ChildProcess::environmentEntry(
                                               RESULTS_SECRET_VARIABLE, listener.getSecret()),
        ChildProcess::environmentEntry(WORKER_PARENT_VARIABLE, std::to_string(::getpid())) };
    if (const std::string local = listener.getLocalPath(); !local.empty())
        environment.push_back(ChildProcess::environmentEntry(RESULTS_SOCKET_VARIABLE, local));
    std::unique_ptr<ChildProcess> process = ChildProcess::spawn(arguments, error, environment);
    if (!process) {
        logError(externalLog(), L"Unable to create process to run external thread using ostrun (%s). Error %d",
            commandLine, error);
        setState(STOPPED);
        return false;
    }
    const pid_t pid = process->getPid();
    {
        std::lock_guard guard(m_processLock);
        m_process = std::move(process);
        // A terminate that came while the process was starting did not see it.
        if (m_terminated)
            m_process->kill();
    }
    m_descriptor = listener.getDescriptor(L"127.0.0.1", static_cast<unsigned long>(pid));
    logDebug(externalLog(), L"Started external thread with descriptor %s", m_descriptor);
    std::weak_ptr<LoadTestWorker> self = weak_from_this();
    listener.getResultsSignal(m_descriptor)->connect([self](std::shared_ptr<ThreadResult> result) {
        const auto worker = std::static_pointer_cast<ExternalThread>(self.lock());
        return worker ? worker->onResult(result) : std::shared_ptr<ThreadCommand>();
    });
    if (getState() != STOPPING)
        setState(RUNNING);
    if (m_results)
        m_results->queueModified(m_itemId);
    return true;
}

std::shared_ptr<ThreadCommand> ExternalThread::onResult(const std::shared_ptr<ThreadResult>& result)
{
    logInfo(externalLog(), L"Got external thread result!");
    if (m_results)
        if (!m_results->queueReceived(result, m_itemId))
            logError(externalLog(), L"Too many results wait to be filed: a result for item %d was dropped",
                result ? result->getItemId() : 0);
    return stopFlagSet() ? std::make_shared<StopThreadCommand>() : nullptr;
}

void ExternalThread::end()
{
    if (!m_descriptor.empty() && m_listener)
        m_listener->unregister(m_descriptor);
    setState(STOPPED);
    announceStopped();
}

} // namespace ostrel
