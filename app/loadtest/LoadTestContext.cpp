#include "app/loadtest/LoadTestContext.h"

#include "app/items/checks/Assertion.h"
#include "app/items/checks/AssertionFailure.h"
#include "app/loadtest/ThreadController.h"
#include "app/loadtest/ThreadItem.h"
#include "core/engine/LoadTestHost.h"
#include "core/model/PreferenceSource.h"
#include "core/browser/Response.h"
#include "app/loadtest/ResultsListener.h"
#include "core/engine/Playable.h"
#include "core/engine/ResponsesItem.h"
#include "core/model/ExactCast.h"
#include "app/loadtest/ResultRouting.h"
#include "app/loadtest/ResultsProtocol.h"
#include "app/loadtest/ThreadResult.h"
#include "app/loadtest/WorkerPool.h"
#include "base/Logging.h"
#include "core/model/ScriptDocument.h"
#include "core/model/Summary.h"
#include "platform/devtools/SharedChromium.h"

#include <cstdlib>

namespace ostrel {

namespace {

// The filing of posted items logs as the thread item always did.
log4cpp::Category& filingLog()
{
    static log4cpp::Category& category = logCategory("ThreadItem");
    return category;
}

std::unique_ptr<LoadTestHost> makeContext(ScriptDocument& document)
{
    return std::make_unique<LoadTestContext>(document);
}

// Every document the program makes gets its load-test context through the document's host.
const bool s_registered = registerLoadTestHostFactory(&makeContext);

ScriptItem* findInTree(ScriptDocument& document, long id)
{
    ScriptItem* root = document.getScript();
    if (!root)
        return nullptr;
    return root->getId() == id ? root : root->find(id);
}

} // namespace

ResultsListenerSettings resultsListenerSettings(ScriptDocument* document)
{
    ResultsListenerSettings settings;
    if (PreferenceSource* preferences = document ? document->getPreferences() : nullptr) {
        settings.port = preferences->getInt(RESULTS_LISTENER_PORT_SETTING, ResultsListener::DEFAULT_LISTEN_PORT);
        settings.host = preferences->getString(RESULTS_LISTENER_HOST_SETTING);
        settings.maxPendingConnections = preferences->getInt(MAX_PENDING_CONNECTIONS_SETTING, 50);
    }
    return settings;
}

LoadTestContext::LoadTestContext(ScriptDocument& document)
    : m_document(document)
{
    static_cast<void>(s_registered);
}

LoadTestContext::~LoadTestContext() { shutdown(); }

LoadTestContext* LoadTestContext::find(ScriptDocument* document)
{
    // The load-test host a program document registers is the one this folder made for it.
    return document ? dynamic_cast<LoadTestContext*>(document->find<LoadTestHost>()) : nullptr;
}

void LoadTestContext::listenToTicks()
{
    if (!m_tick.connected() && !m_shutDown)
        m_tick = m_document.tickSignal.connect([this] { onTick(); });
}

ThreadResultQueue& LoadTestContext::results()
{
    listenToTicks();
    return m_results;
}

const std::shared_ptr<WorkerPool>& LoadTestContext::getPool()
{
    listenToTicks();
    if (!m_pool)
        m_pool = std::make_shared<WorkerPool>();
    return m_pool;
}

std::shared_ptr<devtools::SharedChromium> LoadTestContext::getSharedChromium() const
{
    std::lock_guard guard(m_chromiumLock);
    if (!m_chromium)
        m_chromium = std::make_shared<devtools::SharedChromium>();
    return m_chromium;
}

ThreadController& LoadTestContext::getController()
{
    listenToTicks();
    if (!m_controller)
        m_controller = std::make_unique<ThreadController>(&m_document);
    return *m_controller;
}

void LoadTestContext::shutdown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    m_tick.disconnect();
    if (m_controller)
        m_controller->stopAll();
    // Workers first: they post to the queue and register with the listener until they end.
    if (m_pool)
        m_pool->shutdown();
    if (m_listener)
        m_listener->stop();
}

void LoadTestContext::onTick()
{
    fileResults();
    if (m_pool)
        m_pool->reap();
}

std::size_t LoadTestContext::waitForWorkers(std::chrono::milliseconds timeout)
{
    return m_pool ? m_pool->waitForAll(std::chrono::steady_clock::now() + timeout) : 0;
}

void LoadTestContext::terminateWorkers()
{
    if (m_pool)
        m_pool->terminateAll();
}

ResultsListener& LoadTestContext::startListener()
{
    listenToTicks();
    if (!m_listener) {
        // Results of runners no worker here started go to the queue like every other result.
        m_listener = std::make_unique<ResultsListener>(
            resultsListenerSettings(&m_document), [this](std::shared_ptr<ThreadResult> result) {
                const long itemId = result ? result->getItemId() : 0;
                if (!m_results.queueReceived(std::move(result), 0))
                    logError(
                        filingLog(), L"Too many results wait to be filed: a result for item %d was dropped", itemId);
            });
        m_listener->start();
    }
    return *m_listener;
}

void LoadTestContext::restartListener()
{
    if (!m_listener)
        return;
    const ResultsListenerSettings wanted = resultsListenerSettings(&m_document);
    const ResultsListenerSettings& running = m_listener->getSettings();
    if (wanted.port == running.port && wanted.host == running.host)
        return;
    logInfo(ResultsListener::log, L"Restarting the results listener on port %d (was %d)",
        static_cast<long>(wanted.port), static_cast<long>(m_listener->getPort()));
    m_listener->stop();
    m_stoppedListeners.push_back(std::move(m_listener));
    static_cast<void>(startListener());
}

std::string LoadTestContext::getResultsSecret() const
{
    if (m_listener)
        return m_listener->getSecret();
    const char* given = std::getenv(RESULTS_SECRET_VARIABLE);
    return given ? std::string(given) : std::string();
}

std::string LoadTestContext::getResultsSocket() const
{
    if (m_listener)
        return m_listener->getLocalPath();
    const char* given = std::getenv(RESULTS_SOCKET_VARIABLE);
    return given ? std::string(given) : std::string();
}

std::filesystem::path LoadTestContext::getRunnerProgram() const
{
    if (!m_runnerProgram.empty())
        return m_runnerProgram;
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error).parent_path() / "ostrun";
}

void LoadTestContext::setResultPoster(std::function<void(long)> poster)
{
    std::lock_guard guard(m_posterLock);
    m_poster = std::move(poster);
}

void LoadTestContext::postResult(long id)
{
    std::function<void(long)> poster;
    {
        std::lock_guard guard(m_posterLock);
        poster = m_poster;
    }
    if (poster)
        poster(id);
}

void LoadTestContext::stopWorkers(ScriptItem& item)
{
    // Every stop of play asks this of every item, records included: those are no thread items.
    // A thread item is a step: the other items are passed over, the steps by a comparison of types.
    Step* step = stepOf(&item);
    if (auto* threads = exactCast<ThreadItem>(step))
        threads->setStopping();
}

std::optional<int> LoadTestContext::countExecutingWorkers(ScriptItem& item)
{
    auto* threads = dynamic_cast<ThreadItem*>(&item);
    if (!threads)
        return std::nullopt;
    const ThreadController& controller = threads->getThreadController();
    return controller.countThreadsInState(LoadTestWorker::STOPPING)
        + controller.countThreadsInState(LoadTestWorker::RUNNING)
        + controller.countThreadsInState(LoadTestWorker::PENDING);
}

void LoadTestContext::clearHistory(ScriptItem& item)
{
    if (auto* threads = dynamic_cast<ThreadItem*>(&item))
        threads->clearHistory();
}

void LoadTestContext::fileResults()
{
    m_results.drain([this](ThreadResultQueue::Entry& entry) {
        bool taken = true;
        fileEntry(entry, taken);
        return taken;
    });
}

void LoadTestContext::fileEntry(ThreadResultQueue::Entry& entry, bool& taken)
{
    using Kind = ThreadResultQueue::Entry::Kind;
    switch (entry.kind) {
    case Kind::ITEM: {
        auto* found = dynamic_cast<Playable*>(findInTree(m_document, entry.itemId));
        if (!found || !entry.item) {
            taken = false; // kept for a tree that may still get the item
            return;
        }
        logDebug(filingLog(), L"Response %d (0x%x) reported for thread item child %d", entry.item->getId(),
            logAddress(entry.item.get()), found->getId());
        std::unique_ptr<ScriptItem> copy = entry.item->clone(&m_document);
        if (dynamic_cast<Response*>(entry.item.get())) {
            found->getResponses()->addItem(std::move(copy));
        } else {
            found->addItem(std::move(copy));
            // An assertion recounts its failure records as one is added: counting it here
            // again would count it twice.
            const auto* failure = dynamic_cast<const AssertionFailure*>(entry.item.get());
            if (failure && !dynamic_cast<Assertion*>(found))
                found->getSummary().asserted(found->getId(), failure->getDescription());
        }
        entry.item.reset();
        return;
    }
    case Kind::COUNTS:
        for (const ThreadResultQueue::PlayCounts& play : entry.plays) {
            ScriptItem* mainItem = findInTree(m_document, play.itemId);
            Summarizable* summarizable = mainItem ? mainItem->getSummarizable() : nullptr;
            if (!summarizable)
                continue; // the item went meanwhile: its counts go with it
            if (play.counts) {
                // Kept where the main item's own recount finds it again, when it has that container.
                if (ResponsesItem* mainResponses = ResponsesItem::find(*mainItem))
                    mainResponses->countNonRecorded(*play.counts);
                else
                    summarizable->getSummary().add(*play.counts);
            }
            if (ScriptItem* parent = mainItem->getParent())
                parent->setModified(mainItem->getId());
        }
        return;
    case Kind::RECEIVED: {
        if (!entry.received)
            return;
        if (entry.itemId == 0) {
            routeForeignResult(&m_document, *entry.received);
            return;
        }
        // The played item counts the play through the responses that travel with it (filed under
        // it here); its summary is not added as well, which would count each play twice.
        static_cast<void>(routeResult(&m_document, *entry.received));
        if (ScriptItem* item = findInTree(m_document, entry.itemId))
            item->setModified(0);
        return;
    }
    case Kind::MODIFIED:
        if (ScriptItem* item = findInTree(m_document, entry.itemId))
            item->setModified(0);
        return;
    }
}

} // namespace ostrel
