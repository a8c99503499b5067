#include "app/loadtest/BackgroundSessionThread.h"

#include "app/browserhost/BrowserEngine.h"
#include "app/items/http/Request.h"
#include "app/loadtest/ThreadResultQueue.h"
#include "app/shell/NoResponsesFilter.h"
#include "app/shell/OstrelDoc.h"
#include "core/browser/BrowserList.h"
#include "core/browser/PreferenceSource.h"
#include "core/browser/RequestInfo.h"
#include "core/browser/Response.h"
#include "core/engine/ConsolePrint.h"
#include "core/engine/Playable.h"
#include "core/engine/ResponsesItem.h"
#include "core/engine/ScriptEngine.h"
#include "core/model/ByteStream.h"
#include "core/model/CXArchive.h"
#include "core/model/GenericException.h"
#include "core/model/Logging.h"
#include "core/model/MsTimer.h"
#include "core/model/Statistics.h"

#include <thread>

namespace ostrel {

log4cpp::Category& BackgroundSessionThread::log = logCategory("BackgroundSessionThread");

namespace {

constexpr std::wstring_view RESPONSE_TIME = L"Response Time";
constexpr std::wstring_view ERRORS = L"Errors";
constexpr auto PLAY_WAIT = std::chrono::milliseconds(50);

// The play status an item that did not pass (an assertion) reports.
constexpr int PLAY_STATUS_FAILED = 1;

// The play ended in error: the item warned (an action that throws ends as a warning, so a failure
// is not counted as a response) or the browse ended in an HTTP or transport error (its recorded
// response failed). The item's counters hold this play only (postResults clears them).
bool playFailed(Playable& item)
{
    if (item.getSummary().getWarnings() > 0)
        return true;
    ResponsesItem* responses = item.getResponses();
    if (!responses)
        return false;
    for (const auto& child : responses->getSubItems())
        if (auto* response = dynamic_cast<Response*>(child.get()))
            return response->getSummary().getFailed() > 0;
    return false;
}

} // namespace

BackgroundSessionThread::BackgroundSessionThread(ScriptDocument* mainDocument, const std::wstring& engineType,
    long threadItemId, std::shared_ptr<Statistics> statistics, unsigned startDelayMs, int maxIterations,
    int threadNumber, bool clearCookiesEachIteration, bool setThreadNumVariable)
    : BrowserThread(startDelayMs)
    , m_statistics(std::move(statistics))
    , m_mainDocument(mainDocument)
    , m_threadItemId(threadItemId)
    , m_maxIterations(maxIterations)
    , m_threadNumber(threadNumber)
    , m_clearCookiesEachIteration(clearCookiesEachIteration)
    , m_setThreadNumVariable(setThreadNumVariable)
{
    std::wstring userAgent(DEFAULT_USER_AGENT);
    if (PreferenceSource* preferences = mainDocument ? mainDocument->getPreferences() : nullptr;
        preferences && preferences->getInt(L"Enable Custom User Agent", 0) != 0) {
        userAgent = preferences->getString(L"Custom User Agent");
        logDebug(log, L"Setting custom user agent %s", userAgent);
    }
    // FIXME: "MSHTML" sessions need an off-screen browser usable from a worker thread; until one
    // exists they play with the headless engine as unknown engine types do.
    if (engineType != L"Raw")
        logError(log, L"Unknown browser engine type %s specified. Using default RAW engine instead.", engineType);
    auto engine = std::make_shared<BrowserEngine>(userAgent);
    m_browserEngine = engine;
    // The image is made here, on the creating thread, which may read the main document.
    if (auto* main = dynamic_cast<COstrelDoc*>(mainDocument)) {
        m_mainPath = main->getPathName();
        // Recorded responses stay out of the image: sessions record their own.
        CByteArrayStream stream(m_documentImage);
        CXArchive archive(stream, ArchiveMode::Store);
        archive.setDocument(main);
        archive.setFilter(std::make_shared<NoResponsesFilter>());
        main->serializeDocumentBody(archive);
        archive.close();
    }
}

BackgroundSessionThread::~BackgroundSessionThread() = default;

void BackgroundSessionThread::stop()
{
    std::lock_guard guard(m_stopLock);
    logInfo(log, L"Thread 0x%x is stopping", m_threadNumber);
    m_stopRequested = true;
    m_stopRequestedFlag.store(true);
    if (!isStopped())
        setState(STOPPING);
}

bool BackgroundSessionThread::stopFlagSet() const
{
    std::lock_guard guard(m_stopLock);
    return m_stopRequested;
}

void BackgroundSessionThread::loadPrivateDocument()
{
    if (m_documentImage.empty())
        throw GenericException(L"The load test's document cannot be copied");
    CByteArrayStream stream(std::move(m_documentImage));
    m_documentImage = {};
    m_privateDocument = std::make_unique<COstrelDoc>();
    m_privateDocument->setPathName(m_mainPath);
    m_privateDocument->setPrimaryBrowser(m_browserEngine.get());
    m_privateDocument->getBrowserList()->registerBrowser(m_browserEngine.get());
    CXArchive archive(stream, ArchiveMode::Load);
    archive.setDocument(m_privateDocument.get());
    m_privateDocument->serializeDocumentBody(archive);
    archive.close();
    m_privateDocument->validateScriptIds();
    if (m_setThreadNumVariable)
        m_privateDocument->defineVariable(L"threadNum", format(L"%d", m_threadNumber));
    m_browserEngine->setDocument(m_privateDocument.get());
}

int BackgroundSessionThread::run()
{
    logInfo(log, L"Initializing thread 0x%0x", logAddress(this));
    m_stopped.store(false);
    try {
        loadPrivateDocument();
    } catch (const GenericException& e) {
        logError(log, L"Error while initializing thread %d: %s", m_threadNumber, e.getMessage());
        finish();
        return 1;
    } catch (const std::exception& e) {
        logError(log, L"Error while initializing thread %d: %s", m_threadNumber, fromUtf8(e.what()));
        finish();
        return 1;
    }
    const boost::signals2::scoped_connection started = m_browserEngine->browseStartedSignal.connect(
        [doc = m_privateDocument.get()](
            const std::shared_ptr<BrowseContext>& context) { doc->documentCompleteSignal(context); });
    waitStartTime();
    ScriptItem* threadItem = m_privateDocument->getScript()->find(m_threadItemId);
    if (!threadItem && m_privateDocument->getScript()->getId() == m_threadItemId)
        threadItem = m_privateDocument->getScript();
    if (stopFlagSet()) {
        // Both early exits end the session here: nothing would ever end a waiting loop.
        finish();
        return 0;
    }
    if (!threadItem) {
        logWarn(log, L"Unable to find items id=%d for background thread", m_threadItemId);
        logError(log, L"Unable to start background thread: no items available to run");
        finish();
        return 0;
    }
    {
        const RequestInfo::Disabler noCapture;
        logInfo(log, L"Background thread 0x%x is starting", logAddress(this));
        setState(RUNNING);
        const boost::signals2::scoped_connection completion = m_browserEngine->browseCompleteSignal.connect(
            [doc = m_privateDocument.get()](
                const std::shared_ptr<BrowseContext>& context) { doc->navigationCompleteSignal(context); });
        playIterations(*threadItem);
        m_browserEngine->passivate();
        ThreadResultQueue::detachQueuedResults(m_privateDocument.get());
    }
    finish();
    return 0;
}

void BackgroundSessionThread::playIterations(ScriptItem& threadItem)
{
    ScriptEngine& engine = m_privateDocument->getEngine();
    for (int i = 0; !stopFlagSet() && (m_maxIterations < 0 || i < m_maxIterations); ++i) {
        if (m_clearCookiesEachIteration)
            m_browserEngine->clearCookies();
        engine.resetPlayState();
        engine.setPlayPosition(threadItem);
        if (engine.getPlayMode() != ScriptEngine::PLAY_NO_POSITION_INCREMENT)
            engine.setPlayMode(ScriptEngine::PLAY_EXTERNAL_CONTROL);
        engine.setAutoPopMode(false);
        static_cast<void>(engine.getCurrentState().play());
        while (engine.isPlaying()) {
            MsTimer timer;
            if (engine.getPlayMode() == ScriptEngine::PLAY_NO_POSITION_INCREMENT) {
                engine.popMode();
                engine.setPlayMode(ScriptEngine::PLAY_EXTERNAL_CONTROL);
            } else {
                engine.nextPlayItem(true);
            }
            Playable* item = engine.getCurrentPlayingItem();
            if (!item || !item->findUp(m_threadItemId)) {
                logDebug(log, L"XXX thread 0x%x finished", m_threadNumber);
                m_privateDocument->pause();
            } else {
                try {
                    playItem(*item);
                    if (!m_stopRequestedFlag.load()) {
                        if (static_cast<int>(item->getStatus()) == PLAY_STATUS_FAILED || playFailed(*item))
                            reportError(item);
                        else
                            postResults(item);
                        if (dynamic_cast<Request*>(item))
                            reportResponseTime(*item, timer.elapsedMs());
                    }
                } catch (const ResultListenerUnavailableException&) {
                    logError(log, L"Communication failure on results port.  Terminating thread.");
                    consolePrint(L"Terminating due to communication failures on results port.  Please check host "
                                 L"Ostrel instance is running.\r\n");
                    stop();
                } catch (const GenericException& e) {
                    logDebug(log, L"XXX thread 0x%x play %d repfail4", m_threadNumber, item->getId());
                    const auto* request = dynamic_cast<Request*>(item);
                    consolePrint(L"Error occured getting url %s:%s",
                        request ? request->getUrl(Request::Substitute::No) : std::wstring(L"Unknown"), e.getMessage());
                    reportError(item);
                }
            }
            if (stopFlagSet())
                break;
        }
        m_iterationsDone.store(i + 1);
        logDebug(log, L"Thread 0x%x finished iteration %d", m_threadNumber, i + 1);
    }
    // Play may still stand on an item when a stop ended the loop.
    if (engine.isPlaying())
        m_privateDocument->pause();
}

void BackgroundSessionThread::playItem(Playable& item)
{
    ScriptEngine& engine = m_privateDocument->getEngine();
    bool finished = false;
    const boost::signals2::scoped_connection played
        = m_privateDocument->itemPlayedSignal.connect([&finished](Playable*) { finished = true; });
    logDebug(log, L"thr 0x%x play %d", m_threadNumber, item.getId());
    static_cast<void>(item.play());
    while ((!finished || engine.getPlayMode() == ScriptEngine::PLAY_TIMER_WAIT) && !m_stopRequestedFlag.load()) {
        std::this_thread::sleep_for(PLAY_WAIT);
        m_privateDocument->tickSignal();
        engine.tick();
    }
    logDebug(log, L"thr 0x%x play %d fin", m_threadNumber, item.getId());
}

void BackgroundSessionThread::postResults(Playable* item)
{
    if (!item || !m_mainDocument || !m_mainDocument->getScript())
        return;
    ScriptItem* mainItem = m_mainDocument->getScript()->find(item->getId());
    if (!mainItem && m_mainDocument->getScript()->getId() == item->getId())
        mainItem = m_mainDocument->getScript();
    auto* mainSummarized = dynamic_cast<Summarizable*>(mainItem);
    ResponsesItem* responses = item->getResponses();
    if (mainSummarized) {
        signalResult(*item);
        // Only what this play added: the private item's counters start again for the next play.
        mainSummarized->getSummary().add(item->getSummary());
        item->getSummary().clear();
        if (responses && !responses->getSubItems().empty() && m_privateDocument->getRecordResponses()
            && m_mainDocument->getResponseRecordingPolicy()) {
            const ScriptItem& first = *responses->getSubItems().front();
            ThreadResultQueue::queueResult(mainItem->getId(), first.clone());
        }
    }
    // Each play's responses are dropped so that a long run does not grow the private document.
    if (responses) {
        responses->clear();
        responses->clearNonRecordedStats();
    }
}

void BackgroundSessionThread::reportError(Playable* item)
{
    if (item)
        m_statistics->report(errorName(*item), item->getId(), ERRORS, 1.0);
    else
        m_statistics->report(L"Unknown Error", 0, ERRORS, 1.0);
    postResults(item);
}

std::wstring BackgroundSessionThread::errorName(Playable& item)
{
    if (auto* request = dynamic_cast<Request*>(&item))
        return request->getHost(Request::Substitute::No) + request->getPath(Request::Substitute::No);
    // FIXME: the tree handler's label, once handlers can be made without a tree host.
    return format(L"%s %d", fromUtf8(item.getRuntimeClass().name), item.getId());
}

void BackgroundSessionThread::reportResponseTime(Playable& item, long elapsedMs)
{
    auto& request = static_cast<Request&>(item);
    logDebug(log, L"XXX thread 0x%x play %d rep", m_threadNumber, request.getId());
    const std::wstring label = request.getLabel();
    const std::wstring where = request.getHost(Request::Substitute::No) + request.getPath(Request::Substitute::No);
    const std::wstring name = label.empty() ? where : format(L"[%s] %s", label, where);
    m_statistics->report(name, request.getId(), RESPONSE_TIME, static_cast<double>(elapsedMs));
}

void BackgroundSessionThread::finish()
{
    try {
        signalState(STOPPED);
    } catch (const GenericException& e) {
        logError(log, L"Error while reporting results data: %s", e.getMessage());
    }
    m_stopped.store(true);
    setState(STOPPED);
    // The document goes on this thread: its items and engine belong here.
    if (m_privateDocument) {
        m_privateDocument->setPrimaryBrowser(nullptr);
        m_privateDocument->getBrowserList()->unregister(m_browserEngine.get());
    }
    m_privateDocument.reset();
    stoppedSignal(this);
}

} // namespace ostrel
