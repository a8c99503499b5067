#include "app/loadtest/ExternalThread.h"

#include "app/shell/OstrelDoc.h"
#include "core/model/PreferenceSource.h"
#include "app/loadtest/CResultsSocket.h"
#include "app/loadtest/ResultRouting.h"
#include "app/loadtest/RunnerCommandLine.h"
#include "app/loadtest/ThreadCommand.h"
#include "app/loadtest/ThreadResult.h"
#include "base/Logging.h"
#include "core/model/Summary.h"

#include <cerrno>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ostrel {

namespace {

log4cpp::Category& externalLog()
{
    static log4cpp::Category& category = logCategory("ExternalThread");
    return category;
}

std::mutex s_listenerLock;
std::unique_ptr<CResultsSocket> s_resultsListener;
bool s_portInUseReported = false;
std::filesystem::path s_runnerProgram;

constexpr auto LISTENER_START_WAIT = std::chrono::seconds(10);
constexpr auto PROCESS_POLL = std::chrono::milliseconds(100);

ResultsListenerSettings listenerSettings(ScriptDocument* document)
{
    ResultsListenerSettings settings;
    if (PreferenceSource* preferences = document ? document->getPreferences() : nullptr) {
        settings.port = preferences->getInt(RESULTS_LISTENER_PORT_SETTING, CResultsSocket::DEFAULT_LISTEN_PORT);
        settings.host = preferences->getString(RESULTS_LISTENER_HOST_SETTING);
        settings.maxPendingConnections = preferences->getInt(MAX_PENDING_CONNECTIONS_SETTING, 50);
    }
    return settings;
}

} // namespace

ExternalThread::ExternalThread(
    ScriptDocument* document, long itemId, int iterations, unsigned startDelayMs, int threadNumber, bool /*unused*/)
    : BrowserThread(startDelayMs)
    , m_itemId(itemId)
    , m_iterations(iterations)
    , m_threadNumber(threadNumber)
    , m_document(document)
{
}

ExternalThread::~ExternalThread() = default;

void ExternalThread::stop()
{
    if (getState() != STOPPED)
        setState(STOPPING);
}

CResultsSocket* ExternalThread::startListener(ScriptDocument* document)
{
    std::lock_guard guard(s_listenerLock);
    if (!s_resultsListener) {
        s_resultsListener = std::make_unique<CResultsSocket>(document, listenerSettings(document));
        s_resultsListener->start();
    }
    return s_resultsListener.get();
}

void ExternalThread::resetListener()
{
    std::lock_guard guard(s_listenerLock);
    if (s_resultsListener)
        s_resultsListener->stop();
    s_resultsListener.reset();
}

void ExternalThread::setRunnerProgram(std::filesystem::path program)
{
    std::lock_guard guard(s_listenerLock);
    s_runnerProgram = std::move(program);
}

std::filesystem::path ExternalThread::getRunnerProgram()
{
    std::lock_guard guard(s_listenerLock);
    if (!s_runnerProgram.empty())
        return s_runnerProgram;
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error).parent_path() / "ostrun";
}

int ExternalThread::run()
{
    logInfo(externalLog(), L"Initializing thread 0x%0x", logAddress(this));
    const ResultsListenerSettings settings = listenerSettings(m_document);
    m_listenerHost = settings.host;
    m_listenerPort = settings.port;
    logInfo(externalLog(), L"Starting external thread listening on %s:%d", m_listenerHost, m_listenerPort);
    m_listenerIsLocal = m_listenerHost.empty() || m_listenerHost == L"localhost" || m_listenerHost == L"127.0.0.1";
    CResultsSocket* listener = startListener(m_document);
    if (!listener || !listener->waitUntilStarted(LISTENER_START_WAIT)) {
        const std::uint32_t code = listener ? listener->getErrorCode() : 0;
        if (code == EADDRINUSE) {
            std::lock_guard guard(s_listenerLock);
            if (!s_portInUseReported) {
                s_portInUseReported = true;
                setErrorMessage(format(PORT_IN_USE_MESSAGE, m_listenerPort));
            }
        }
        logError(externalLog(), L"Aborting thread 0x%x due to failure to start results listener: error 0x%x",
            logAddress(this), code);
        end();
        return 1;
    }
    waitStartTime();
    if (stopFlagSet() || !launchExternalThread(*listener)) {
        end();
        return 0;
    }
    // The runner ends after its iterations, or after the stop command it gets with its next result.
    for (;;) {
        int status = 0;
        const pid_t ended = ::waitpid(m_process, &status, WNOHANG);
        if (ended == m_process || (ended < 0 && errno != EINTR))
            break;
        std::this_thread::sleep_for(PROCESS_POLL);
    }
    if (ScriptItem* item = m_document && m_document->getScript() ? m_document->getScript()->find(m_itemId) : nullptr)
        item->setModified(0);
    end();
    return 0;
}

bool ExternalThread::launchExternalThread(CResultsSocket& listener)
{
    auto* document = dynamic_cast<COstrelDoc*>(m_document);
    const std::filesystem::path script
        = document ? std::filesystem::path(document->getPathName()) : std::filesystem::path();
    logDebug(externalLog(), L"Launching remote thread to run on script %s", script.wstring());
    RunnerLaunch launch;
    launch.program = getRunnerProgram();
    launch.iterations = m_iterations;
    launch.threadNumber = m_threadNumber;
    launch.itemId = m_itemId;
    launch.resultsAddress = runnerResultsAddress(m_listenerIsLocal, m_listenerHost, listener.getPort());
    launch.script = script;
    const std::vector<std::string> arguments = buildRunnerArguments(launch);
    std::wstring commandLine;
    for (const auto& argument : arguments)
        commandLine += (commandLine.empty() ? L"" : L" ") + fromUtf8(argument);
    logInfo(externalLog(), L"Launching external thread using command line: %s", commandLine);

    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // The runner works unseen: its console table goes nowhere, its errors to this program's.
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, arguments.front().c_str(), &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        logError(externalLog(), L"Unable to create process to run external thread using ostrun (%s). Error %d",
            commandLine, spawned);
        setState(STOPPED);
        return false;
    }
    m_process = pid;
    m_descriptor = listener.getDescriptor(L"127.0.0.1", static_cast<unsigned long>(pid));
    logDebug(externalLog(), L"Started external thread with descriptor %s", m_descriptor);
    std::weak_ptr<BrowserThread> self = weak_from_this();
    listener.getResultsSignal(m_descriptor)->connect([self](std::shared_ptr<ThreadResult> result) {
        const auto worker = std::static_pointer_cast<ExternalThread>(self.lock());
        return worker ? worker->onResult(result) : std::shared_ptr<ThreadCommand>();
    });
    if (getState() != STOPPING)
        setState(RUNNING);
    if (ScriptItem* item = m_document && m_document->getScript() ? m_document->getScript()->find(m_itemId) : nullptr)
        item->setModified(0);
    return true;
}

std::shared_ptr<ThreadCommand> ExternalThread::onResult(const std::shared_ptr<ThreadResult>& result)
{
    // The played item counts the play through the responses that travel with it (filed under
    // it here); its summary is not added as well, which would count each play twice.
    logInfo(externalLog(), L"Got external thread result!");
    static_cast<void>(routeResult(m_document, *result));
    if (ScriptItem* item = m_document && m_document->getScript() ? m_document->getScript()->find(m_itemId) : nullptr)
        item->setModified(0);
    return stopFlagSet() ? std::make_shared<StopThreadCommand>() : nullptr;
}

void ExternalThread::end()
{
    if (!m_descriptor.empty()) {
        std::lock_guard guard(s_listenerLock);
        if (s_resultsListener)
            s_resultsListener->unregister(m_descriptor);
    }
    setState(STOPPED);
    stoppedSignal(this);
}

} // namespace ostrel
