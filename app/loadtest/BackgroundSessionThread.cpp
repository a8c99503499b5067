#include "app/loadtest/BackgroundSessionThread.h"

#include "core/browser/BrowserEngine.h"
#include "app/items/checks/Assertion.h"
#include "app/items/checks/AssertionFailure.h"
#include "app/items/http/Request.h"
#include "app/items/scripthost/ScriptSite.h"
#include "app/loadtest/ThreadResultQueue.h"
#include "core/model/ExactCast.h"
#include "app/loadtest/LoadTestContext.h"
#include "app/shell/DocumentFile.h"
#include "app/shell/OstrelDoc.h"
#include "app/shell/PreferenceTable.h"
#include "app/shell/TreeWalk.h"
#include "app/tree/HandlerFactory.h"
#include "app/tree/ItemHandler.h"
#include "core/browser/BrowserElements.h"
#include "core/browser/BrowserList.h"
#include "core/browser/ChromiumBrowserEngine.h"
#include "core/browser/MessageBoxItem.h"
#include "core/model/PreferenceSource.h"
#include "core/browser/RequestInfo.h"
#include "core/browser/Response.h"
#include "core/engine/ConsolePrint.h"
#include "core/engine/Playable.h"
#include "core/engine/ResponseError.h"
#include "core/engine/ResponsesItem.h"
#include "core/engine/ScriptEngine.h"
#include "core/archive/ByteStream.h"
#include "core/archive/CXArchive.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "base/StackSpace.h"
#include "base/MessageText.h"
#include "base/MsTimer.h"
#include "core/model/PlayPolicy.h"
#include "core/model/PlayVerdict.h"
#include "core/model/ScriptIterator.h"
#include "core/model/Statistics.h"
#include "core/model/Variable.h"
#include "platform/devtools/SharedChromium.h"
#include "platform/http/HttpError.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace ostrel {

log4cpp::Category& BackgroundSessionThread::log = logCategory("BackgroundSessionThread");

namespace {

constexpr std::wstring_view UNKNOWN_ERROR = L"Unknown Error";
constexpr auto PLAY_WAIT = std::chrono::milliseconds(50);
// How long a stopped Chromium session still waits for the page under way: longer than the
// runner's grace before it terminates the sessions that have not ended.
constexpr auto STOPPED_PAGE_PATIENCE = std::chrono::seconds(10);

// Items known by their type name: their classes live in other parts of the program.
constexpr std::wstring_view NAVIGATION_TYPE = L"Navigation";
constexpr std::wstring_view SCREENSHOT_TYPE = L"ScreenShot";
// What a navigation found its element by (its value).
constexpr std::wstring_view NAVIGATION_VALUE = L"reference";

bool isOfType(const ScriptItem& item, std::wstring_view type)
{
    return item.getProperty(ScriptItem::ITEM_TYPE) == type;
}

// The item itself when it is a failure record, else its first child that is one.
ScriptItem* firstAssertionFailure(ScriptItem& item)
{
    if (exactCast<AssertionFailure>(&item))
        return &item;
    for (const auto& child : item.getSubItems())
        if (exactCast<AssertionFailure>(child.get()))
            return child.get();
    return nullptr;
}

Response* firstResponse(const ScriptItem& item)
{
    const ResponsesItem* responses = ResponsesItem::find(item);
    if (!responses)
        return nullptr;
    for (const auto& child : responses->getSubItems())
        if (auto* response = dynamic_cast<Response*>(child.get()))
            return response;
    return nullptr;
}

// Whether some item of the tree may read what a played item's response record holds: response
// checks do (the record before them, else the document's last one), and so may any item that
// does not play from its own fields alone.
bool mayReadResponses(ScriptItem& root)
{
    return findInTree(root, [](const ScriptItem& item) { return !SessionScript::playsFromOwnFields(item); }) != nullptr;
}

// How a session on a loop waits for its script host's script: its fiber is suspended until the
// script's thread has something for it, so that the loop's other sessions play (and time their
// responses) meanwhile. Off its fiber (a site made or ended outside the play) nothing can be
// suspended: it looks again after a moment.
class LoopScriptWaiter final : public ScriptSiteHost::Waiter {
public:
    explicit LoopScriptWaiter(SessionLoop& loop)
        : m_loop(loop)
        , m_signal(loop)
    {
    }
    void wait() override
    {
        if (SessionLoop::current() == &m_loop)
            m_loop.waitFor(m_signal);
        else
            std::this_thread::sleep_for(OFF_FIBER_LOOK);
    }
    void wake() override { m_signal.raise(); }

private:
    static constexpr std::chrono::milliseconds OFF_FIBER_LOOK { 1 };
    SessionLoop& m_loop;
    SessionLoop::Signal m_signal;
};

// The play status an item that did not pass (an assertion) reports.
constexpr int PLAY_STATUS_FAILED = 1;

// The play ended in error: the item warned (an action that throws ends as a warning, so a failure
// is not counted as a response) or the browse ended in an HTTP or transport error (its recorded
// response failed). The item's counters hold this play only (postResults clears them).
bool playFailed(Playable& item)
{
    // By the rule every judge of a play uses (the unattended program's exit code, the reports): a
    // warning fails it too. A message-box item warns where the engine shows no boxes (the raw
    // one): no page raises a box there for it to answer, so that warning is the play's note and
    // no error of the run.
    if (!dynamic_cast<const MessageBoxItem*>(&item) && PlayVerdict(item.getSummary()).isFailed())
        return true;
    // A time-out is an error, whichever engine waited.
    if (const ResponsesItem* responses = ResponsesItem::find(item);
        responses && responses->getSummary().getTimeouts() > 0)
        return true;
    const Response* response = firstResponse(item);
    return response && response->getSummary().getFailed() > 0;
}

const ResponseError* firstError(const ScriptItem& item)
{
    for (const auto& child : item.getSubItems())
        if (const auto* error = dynamic_cast<const ResponseError*>(child.get()))
            return error;
    return nullptr;
}

// What failed in this play, in a few words; nothing when it did not fail.
std::optional<std::wstring> failureOf(Playable& item)
{
    const ResponsesItem* responses = ResponsesItem::find(item);
    if (!responses)
        return std::nullopt;
    if (responses->getSummary().getTimeouts() > 0)
        return format(L"timed out after %d s", item.getTimeoutSeconds());
    const Response* response = firstResponse(item);
    if (!response || !response->getErrorFlag()) {
        // A warning under the item alone: the request could not even be made (an unreadable
        // file part).
        if (const ResponseError* warning = firstError(*responses))
            return warning->getDescription();
        return std::nullopt;
    }
    if (const ResponseError* error = firstError(*response))
        return error->getDescription();
    const std::uint32_t code = response->getErrorCode();
    // Statuses are 100 and above; below are the transport's own numbers.
    if (code >= 100)
        return format(L"HTTP status %d", static_cast<long>(code));
    return code == 0 ? std::wstring(L"the page could not be loaded")
                     : format(L"connection failed (transport error %d)", static_cast<long>(code));
}

} // namespace

BackgroundSessionThread::BackgroundSessionThread(const WorkerSetup& spec)
    : LoadTestWorker(spec.startDelayMs)
    , m_statistics(spec.statistics)
    , m_threadItemId(spec.itemId)
    , m_maxIterations(spec.iterations)
    , m_threadNumber(spec.index)
    , m_verbose(spec.verbose)
    , m_clearCookiesEachIteration(spec.clearCookies)
    , m_setThreadNumVariable(spec.numberThreads)
{
    ScriptDocument* const mainDocument = spec.document;
    const std::wstring& engineType = spec.engine;
    std::wstring userAgent(DEFAULT_USER_AGENT);
    if (PreferenceSource* preferences = mainDocument ? mainDocument->getPreferences() : nullptr;
        preferences && preferences->getInt(L"Enable Custom User Agent", 0) != 0) {
        userAgent = preferences->getString(L"Custom User Agent");
        logDebug(log, L"Setting custom user agent %s", userAgent);
    }
    if (engineType == CHROMIUM_ENGINE) {
        // Unbound until the session's thread binds it: it connects there to the load test's one
        // Chromium (a session without a load test launches one of its own), in a browser context
        // of its own, so no two sessions share cookies or cache. It sends Chromium's own user
        // agent.
        // Its pages reach the session's script through the "ostrel" property only from the
        // origins the user allowed, as the program's own view does.
        const LoadTestContext* context = LoadTestContext::find(mainDocument);
        ChromiumBrowserEngine::Options options;
        if (PreferenceSource* preferences = mainDocument ? mainDocument->getPreferences() : nullptr)
            options.automationOrigins = OriginAllowList(preferences->getString(prefs::AUTOMATION_ALLOWED_ORIGINS));
        auto chromium = std::make_shared<ChromiumBrowserEngine>(
            context ? context->getSharedChromium() : std::make_shared<devtools::SharedChromium>(), std::move(options));
        m_chromium = chromium.get();
        m_browserEngine = std::move(chromium);
    } else {
        if (engineType != RAW_ENGINE)
            logError(log, L"Unknown browser engine type %s specified. Using default RAW engine instead.", engineType);
        auto raw = std::make_shared<BrowserEngine>(userAgent);
        raw->setPrintResponses(spec.verbose);
        raw->setStopToken(m_stopSource.get_token());
        // The session's copy of the document has no preferences of its own to ask.
        if (PreferenceSource* preferences = mainDocument ? mainDocument->getPreferences() : nullptr)
            raw->setMaxBodyBytes(static_cast<std::size_t>(std::max(
                0, preferences->getInt(BrowserEngine::MAX_BODY_PREFERENCE, BrowserEngine::DEFAULT_MAX_BODY_BYTES))));
        m_raw = raw.get();
        m_browserEngine = std::move(raw);
    }
    // Read here, on the creating thread, which may read the main document (unless the sessions
    // started together share one read already). The session never reads the main tree again:
    // what it reports travels through the main document's queue.
    if (LoadTestContext* context = LoadTestContext::find(mainDocument))
        m_results = &context->results();
    m_script = spec.script ? spec.script : SessionScript::capture(mainDocument);
    m_mainItemIds = m_script->mainItemIds;
}

// Normally everything went in finish, on the session's thread; a session whose thread never
// started still holds its unbound engine, which starts nothing and can go anywhere.
BackgroundSessionThread::~BackgroundSessionThread() = default;

void BackgroundSessionThread::stop()
{
    logInfo(log, L"Thread 0x%x is stopping", m_threadNumber);
    m_stopRequestedFlag.store(true);
    // A script host item's script ends now, not at the termination after the grace.
    m_scriptStop.request_stop();
    markStopping();
    wakeWaits();
    if (m_onLoop.load())
        m_loop->wake();
}

void BackgroundSessionThread::terminate()
{
    // The raw engine's exchange under way ends as a failure of its request; a page the browser
    // engine waits on is given up. Either is counted as a failure of its item.
    m_terminateFlag.store(true);
    m_stopSource.request_stop();
    stop();
    // A page whose script never ends answers nothing: the call waiting on it fails at once, and
    // the page is closed with the session's connection.
    const std::lock_guard guard(m_cutOffLock);
    if (m_cutOff)
        m_cutOff(std::string(TERMINATED_REASON));
}

void BackgroundSessionThread::abandon() noexcept
{
    m_onLoop.store(false);
    m_handedToLoop.store(false);
    // A thread of its own, or (none to be had) its end, which start marks.
    if (!LoadTestWorker::start())
        logWarn(log, L"Thread %d could not be started", m_threadNumber);
}

bool BackgroundSessionThread::waitForStop(std::chrono::milliseconds timeout)
{
    if (!m_onLoop.load())
        return LoadTestWorker::waitForStop(timeout);
    return m_loop->sleepUntil(std::chrono::steady_clock::now() + timeout);
}

bool BackgroundSessionThread::stopFlagSet() const { return m_stopRequestedFlag.load(); }

void BackgroundSessionThread::loadPrivateDocument()
{
    if (m_script->image.empty())
        throw GenericException(L"The load test's document cannot be copied");
    // A copy of its own for the archive to read, held only while it loads.
    CByteArrayStream stream { std::vector<std::uint8_t>(m_script->image) };
    m_privateDocument = std::make_unique<COstrelDoc>();
    m_privateDocument->file().setPathName(m_script->mainPath);
    m_privateDocument->variables().setBuiltIns(&m_script->builtIns);
    if (!m_script->recordResponses)
        m_privateDocument->setResponseRecordingPolicy(nullptr);
    m_privateDocument->setPrimaryBrowser(m_browserEngine.get());
    m_privateDocument->getBrowserList()->registerBrowser(m_browserEngine.get());
    CXArchive archive(stream, ArchiveMode::Load);
    archive.setDocument(m_privateDocument.get());
    // Reading goes as deep as the script's items are nested: on a loop, on the loop's own stack,
    // or every session would keep those pages of its stack while it waits.
    runWithStackRoom([&] {
        m_privateDocument->file().serializeDocumentBody(archive);
        archive.close();
    });
    // Loading copied the built-ins into the document's own variables: the shared ones are read
    // no more, and the script goes with the last session that still loads from it.
    m_privateDocument->variables().setBuiltIns(nullptr);
    const bool recordResponses = m_script->recordResponses;
    m_script.reset();
    m_privateDocument->file().validateScriptIds();
    // The session's stop (a termination's too) also ends a script host item's script that runs
    // on and on.
    if (ScriptSiteHost* sites = ScriptSiteHost::hostOf(m_privateDocument.get())) {
        sites->setStopToken(m_scriptStop.get_token());
        if (m_onLoop.load())
            sites->setWaiter(std::make_shared<LoopScriptWaiter>(*m_loop));
    }
    // Records of good browses go unread when no policy sends them to the main document, no line
    // prints them and no item reads them: only failed browses then leave one.
    if (!recordResponses && !m_verbose && !reportsRemotely() && !mayReadResponses(*m_privateDocument->getScript())) {
        m_privateDocument->getEngine().setResponseRecords(ScriptEngine::ResponseRecords::FailedOnly);
        // Nor is a raw page read once its play is reported, unless an automatic variable searches it.
        const auto& variables = m_privateDocument->variables().map();
        m_pagesUnread = m_raw && std::none_of(variables.begin(), variables.end(), [](const auto& entry) {
            return entry.second && entry.second->getIsAutoVariable();
        });
    }
    if (m_setThreadNumVariable)
        m_privateDocument->defineVariable(L"threadNum", format(L"%d", m_threadNumber));
    // What the copy's items post (an assertion's failure record) travels with this worker's
    // next result; its thread items start no workers of their own.
    if (LoadTestContext* context = LoadTestContext::find(m_privateDocument.get())) {
        context->setResultPoster([this](long id) { postResult(id); });
        context->setWorkerDocument();
    }
    if (m_chromium) {
        // The quiet time a browse needs before it is complete is the playing item's.
        m_chromium->setQuiescenceSource([document = m_privateDocument.get()] {
            const Playable* playing = document->getEngine().getCurrentPlayingItem();
            return playing && playing->getQuiescenceTimeMs() > 0 ? static_cast<long>(playing->getQuiescenceTimeMs())
                                                                 : ChromiumBrowserEngine::DEFAULT_QUIESCENCE_MS;
        });
    }
    if (m_onLoop.load()) {
        // The loop's task is this fiber's, for the session's whole play.
        m_raw->setTransferLoop(&m_loop->transfers(), &m_loop->currentTask());
        m_raw->setSleeper([this](std::chrono::milliseconds wait) { static_cast<void>(waitForStop(wait)); });
    }
    // Starts Chromium for an "MSHTML" session: on this thread, which alone drives it from now on.
    m_browserEngine->setDocument(m_privateDocument.get());
    if (m_chromium) {
        const std::lock_guard guard(m_cutOffLock);
        m_cutOff = m_chromium->closerForAnyThread();
        if (m_terminateFlag.load() && m_cutOff)
            m_cutOff(std::string(TERMINATED_REASON));
    }
}

bool BackgroundSessionThread::start()
{
    m_stopped.store(false);
    if (m_loop && m_raw && !reportsRemotely()) {
        if (auto self = std::dynamic_pointer_cast<BackgroundSessionThread>(weak_from_this().lock())) {
            markStarted();
            m_onLoop.store(true);
            if (m_loop->add(std::move(self))) {
                m_handedToLoop.store(true);
                return true;
            }
            m_onLoop.store(false);
        }
    }
    if (LoadTestWorker::start())
        return true;
    m_stopped.store(true); // no thread: nothing will ever end it
    return false;
}

int BackgroundSessionThread::run()
{
    ScriptItem* threadItem = nullptr;
    if (const std::optional<int> ended = prepareSession(threadItem))
        return *ended;
    playSession(*threadItem);
    finish();
    return 0;
}

std::optional<int> BackgroundSessionThread::prepareSession(ScriptItem*& threadItem)
{
    logInfo(log, L"Initializing thread 0x%0x", logAddress(this));
    m_stopped.store(false);
    try {
        loadPrivateDocument();
    } catch (const GenericException& e) {
        logError(log, L"Error while initializing thread %d: %s", m_threadNumber, e.getMessage());
        setStartFailed(e.getMessage());
        finish();
        return 1;
    } catch (const std::exception& e) {
        logError(log, L"Error while initializing thread %d: %s", m_threadNumber, fromUtf8(e.what()));
        setStartFailed(fromUtf8(e.what()));
        finish();
        return 1;
    }
    // Every browse the engine starts is announced by the private document (the engine relays it
    // there itself until the session finishes).
    m_browserEngine->relayStartedTo(&m_privateDocument->documentCompleteSignal);
    waitStartTime();
    threadItem = m_privateDocument->getScript()->find(m_threadItemId);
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
        setStartFailed(format(L"the script has no item with id %d", m_threadItemId));
        finish();
        return 0;
    }
    return std::nullopt;
}

void BackgroundSessionThread::playSession(ScriptItem& threadItem)
{
    const RequestInfo::Disabler noCapture;
    logInfo(log, L"Background thread 0x%x is starting", logAddress(this));
    setState(RUNNING);
    m_browserEngine->relayCompleteTo(&m_privateDocument->navigationCompleteSignal);
    try {
        playIterations(threadItem);
    } catch (const http::HttpError& e) {
        // The transport failed outside an item's play: the session ends.
        reportTransportFailure(e);
    } catch (const std::exception& e) {
        reportPlayFailure(e);
    }
    // Play may still stand on an item when a stop or a failure ended the iterations.
    if (m_privateDocument->getEngine().isPlaying())
        m_privateDocument->pause();
    m_browserEngine->passivate();
    m_browserEngine->relayCompleteTo(nullptr);
}

void BackgroundSessionThread::reportPlayFailure(const std::exception& e) const
{
    logError(log, L"Error while running thread %d: %s", m_threadNumber, fromUtf8(e.what()));
}

void BackgroundSessionThread::reportTransportFailure(const http::HttpError& e) const
{
    logDebug(log, L"XXX thread 0x%x unkerr", m_threadNumber);
    // One message, so that other sessions' lines cannot come between its parts.
    const std::wstring text = e.getMessage();
    consolePrint(std::wstring(L"Error occurred establishing internet connection:")
        + (text.empty() ? format(L"Unknown error code %d\n", e.getCode()) : text.substr(0, 499) + L"\n"));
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
        const ScriptItem* start = engine.getPlayPosition().current();
        const std::uint64_t waitsBefore = waitsSoFar();
        static_cast<void>(engine.getCurrentState().play());
        // Play that starts on the root (no playable item: a run of the whole script) moves onto
        // the first item without playing it, under external control: that item is played first
        // instead of being passed over by the first move below.
        if (engine.isPlaying() && engine.getCurrentPlayingItem() && engine.getCurrentPlayingItem() != start
            && engine.getPlayMode() != ScriptEngine::PLAY_NO_POSITION_INCREMENT)
            engine.pushMode(ScriptEngine::PLAY_NO_POSITION_INCREMENT);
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
                    // A play that ended is counted even when a stop came meanwhile: its request
                    // reached the server, and the run's figures must hold every one that did.
                    if (playItem(*item))
                        report(*item, timer.elapsedMs());
                    else if (m_terminateFlag.load())
                        reportAbandoned(*item, timer.elapsedMs());
                    if (m_pagesUnread)
                        m_raw->releasePageContent();
                } catch (const ResultListenerUnavailableException&) {
                    reportResultsPortLost();
                } catch (const GenericException& e) {
                    logDebug(log, L"XXX thread 0x%x play %d repfail4", m_threadNumber, item->getId());
                    if (m_terminateFlag.load()) { // the connection was cut off under the call
                        reportAbandoned(*item, timer.elapsedMs());
                        break;
                    }
                    reportPlayError(*item, e);
                }
            }
            if (stopFlagSet())
                break;
        }
        m_iterationsDone.store(i + 1);
        logDebug(log, L"Thread 0x%x finished iteration %d", m_threadNumber, i + 1);
        // An endless run of iterations that reach no server and wait for nothing (an empty thread
        // item, one of variables only, requests whose URLs cannot be sent) would hold its
        // processor for ever, and on a loop keep the loop's other sessions from ever starting:
        // each such iteration gives way for one poll.
        if (m_maxIterations < 0 && waitsSoFar() == waitsBefore && !stopFlagSet())
            waitOnePoll();
    }
}

void BackgroundSessionThread::reportResultsPortLost()
{
    logError(log, L"Communication failure on results port.  Terminating thread.");
    consolePrint(L"Terminating due to communication failures on results port.  Please check host "
                 L"Ostrel instance is running.\r\n");
    stop();
}

void BackgroundSessionThread::reportPlayError(Playable& item, const GenericException& e)
{
    const auto* request = dynamic_cast<Request*>(&item);
    consolePrint(L"Error occured getting url %s:%s\n",
        request ? request->getUrl(Request::Substitute::No) : std::wstring(L"Unknown"), e.getMessage());
    reportError(&item);
}

bool BackgroundSessionThread::playItem(Playable& item)
{
    ScriptEngine& engine = m_privateDocument->getEngine();
    // The item has finished once the document has announced a play since it started.
    const std::uint64_t announcedBefore = m_privateDocument->itemsPlayed();
    const auto finished = [&] { return m_privateDocument->itemsPlayed() != announcedBefore; };
    logDebug(log, L"thr 0x%x play %d", m_threadNumber, item.getId());
    static_cast<void>(item.play());
    // A stop lets the page under way come in for a while (it is counted, as the raw engine's
    // answer is), but not a pause; a termination gives up on the page at once.
    std::optional<std::chrono::steady_clock::time_point> stopSeen;
    const auto goesOn = [&] {
        if (m_terminateFlag.load())
            return false;
        if (!m_stopRequestedFlag.load())
            return !finished() || engine.getPlayMode() == ScriptEngine::PLAY_TIMER_WAIT;
        if (finished() || !m_chromium || engine.getPlayMode() == ScriptEngine::PLAY_TIMER_WAIT)
            return false;
        const auto now = std::chrono::steady_clock::now();
        if (!stopSeen)
            stopSeen = now;
        return now - *stopSeen < STOPPED_PAGE_PATIENCE;
    };
    while (goesOn()) {
        waitOnePoll();
        m_privateDocument->tickSignal();
        engine.tick();
    }
    logDebug(log, L"thr 0x%x play %d fin", m_threadNumber, item.getId());
    return finished();
}

std::uint64_t BackgroundSessionThread::waitsSoFar() const
{
    // The raw engine waits only on what it hands to the network: a browse whose request fails
    // before (a URL that cannot be parsed, a host from an undefined variable) waits for nothing.
    // Chromium's browses wait on its events.
    return m_waits + (m_raw ? m_raw->exchangesSent() : m_browserEngine->startedCount());
}

void BackgroundSessionThread::waitOnePoll()
{
    ++m_waits;
    // Chromium's events reach its engine only while this thread waits in it; the raw
    // engine's wait ends early for a stop.
    if (m_chromium) {
        flushCountsIfDue();
        m_chromium->processEvents(PLAY_WAIT);
        return;
    }
    // An item that knows when its tick will finish it (a timer's pause) is slept on until then:
    // a waiting user costs nothing between its requests. Anything else is polled.
    std::chrono::milliseconds wait = PLAY_WAIT;
    if (const Playable* playing = m_privateDocument->getEngine().getCurrentPlayingItem())
        if (const std::optional<long> due = playing->msUntilDue())
            wait = std::chrono::milliseconds(std::max(*due, 0L));
    // Counts gathered so far would wait as long as the session sleeps.
    if (wait >= MAX_PENDING_AGE)
        flushCounts();
    else
        flushCountsIfDue();
    static_cast<void>(waitForStop(wait));
}

void BackgroundSessionThread::reportAbandoned(Playable& item, long elapsedMs)
{
    const auto* request = dynamic_cast<Request*>(&item);
    const std::wstring url = request ? request->getUrl(Request::Substitute::Yes) : errorName(item);
    consolePrint(FAILED_RESPONSE, messageArgument(url), std::wstring(BrowserEngine::STOPPED_TEXT), elapsedMs);
    reportError(&item);
}

void BackgroundSessionThread::report(Playable& item, long elapsedMs)
{
    // Before postResults, which takes the play's response away.
    printResponse(item, elapsedMs);
    if (static_cast<int>(item.getStatus()) == PLAY_STATUS_FAILED && dynamic_cast<Assertion*>(&item)) {
        const ScriptItem* record = firstAssertionFailure(item);
        const auto* failure = dynamic_cast<const AssertionFailure*>(record);
        consolePrint(ASSERTION_FAILED, errorName(item), failure ? failure->getDescription() : std::wstring());
    }
    if (static_cast<int>(item.getStatus()) == PLAY_STATUS_FAILED || playFailed(item))
        reportError(&item);
    else
        postResults(&item);
    const TimedAs timed = timedAs(item);
    if (timed.request) {
        logDebug(log, L"XXX thread 0x%x play %d address", m_threadNumber, item.getId());
        // Every request whose play ended has its time, failed or not, as the server counted it.
        // (Its summary tells nothing here: posting took this play's records away, except while
        // stopping, when a failure left its warning and the last answers went uncounted.)
        reportResponseTime(item, elapsedMs);
    } else if (timed.navigation) {
        reportNavigationTime(item, elapsedMs);
    } else {
        return;
    }
    collectPageGarbage();
}

BackgroundSessionThread::TimedAs BackgroundSessionThread::timedAs(const Playable& item)
{
    auto [known, added] = m_timedAs.try_emplace(item.getId());
    if (added) {
        known->second.request = dynamic_cast<const Request*>(&item) != nullptr;
        known->second.navigation = !known->second.request && isOfType(item, NAVIGATION_TYPE);
    }
    return known->second;
}

void BackgroundSessionThread::collectPageGarbage()
{
    // Timed and counted already: the collection delays only the next item, never a response time
    // (and never the end of a stopped run).
    if (!m_chromium || stopFlagSet())
        return;
    try {
        m_chromium->collectGarbage();
    } catch (const std::exception& error) {
        // The next item meets a browser that has gone; this is only memory.
        logDebug(log, L"Thread 0x%x could not free its page's garbage: %s", m_threadNumber, fromUtf8(error.what()));
    }
}

void BackgroundSessionThread::postResults(Playable* item)
{
    // The main item has the played item's id: results go to it by id, through the queue.
    if (!item || !reportsTo(item->getId()))
        return;
    const long id = item->getId();
    signalResult(*item);
    const std::shared_ptr<ResponseRecordingPolicy> policy = m_privateDocument->getResponseRecordingPolicy();
    ResponsesItem* responses = ResponsesItem::find(*item);
    std::optional<Summary> counts;
    if (policy && policy->recordsResponses(*item)) {
        // The main item counts the play through the response it receives: adding the play's
        // counts as well would count it twice once the response is filed there.
        if (responses && responses->getChildCount() > 0) {
            if (Response* first = firstResponse(*item)) {
                std::unique_ptr<ScriptItem> removed = item->removeItem(first->getId());
                // A response check that finds no response under its item falls back to this copy.
                const std::shared_ptr<ScriptItem> copy = removed->clone();
                m_privateDocument->setLastResponse(std::static_pointer_cast<Response>(copy));
                queueResult(id, std::move(removed));
            }
            responses->clear();
        }
        if (item->getSummary().getAssertions() > 0)
            if (ScriptItem* failure = firstAssertionFailure(*item))
                postOnce(*failure, id);
        if (isOfType(*item, SCREENSHOT_TYPE)) {
            for (const auto& child : item->getSubItems()) {
                if (m_postedResultIds.contains(child->getId()))
                    break;
                if (!dynamic_cast<ResponsesItem*>(child.get()))
                    postOnce(*child, id);
            }
        }
        if (const auto* script = dynamic_cast<const Summarizable*>(m_privateDocument->getScript()))
            logInfo(log, L"Z: maxResponseTime = %d", script->getAttribute(L"maxResponseTime"));
    } else {
        // What this play added at the item's own level: its responses, warnings and time-outs,
        // which the private container holds for this play only, and the failure records it made.
        // The item's whole summary would also hold its children's counts (each child posts its
        // own) and earlier plays' records.
        if (responses)
            counts.emplace(responses->getSummary());
        else
            counts.emplace();
        // Response checks after the item fall back to the document's last response once the
        // play's own responses are gone: keep this play's first one (only the latest is held).
        // It is taken out, not copied: the rest go below, and a copy through the archive would
        // cost more than the request that brought it.
        if (responses)
            if (const Response* first = firstResponse(*item))
                if (std::shared_ptr<ScriptItem> taken = responses->removeItem(first->getId()))
                    m_privateDocument->setLastResponse(std::static_pointer_cast<Response>(std::move(taken)));
        // Responses recorded without a policy that takes them (the console's document) go with
        // the play: kept, they would count again in the next report and grow for the whole run.
        if (responses)
            responses->clear();
        for (const auto& child : item->getSubItems())
            if (const auto* record = exactCast<AssertionFailure>(child.get());
                record && m_countedFailureIds.insert(record->getId()).second)
                counts->asserted(record->getId(), record->getDescription());
    }
    // The counts (when any) and the refresh of the main item's parent, filed on the main
    // document's thread.
    if (m_results && reportsTo(id))
        queueCounts(id, counts ? &*counts : nullptr);
    if (responses) {
        responses->clearNonRecordedStats();
        responses->setModified(responses->getId()); // the private item counts this play no more
    }
}

bool BackgroundSessionThread::reportsTo(long id) const
{
    // Nothing more is reported once a stop was asked for: whoever deletes main items while
    // sessions run (a thread item going with its subtree) stops the sessions first.
    return !m_stopRequestedFlag.load() && m_mainItemIds && m_mainItemIds->contains(id);
}

void BackgroundSessionThread::postOnce(ScriptItem& result, long mainItemId)
{
    if (!m_postedResultIds.insert(result.getId()).second)
        return;
    queueResult(mainItemId, result.clone());
}

void BackgroundSessionThread::queueCounts(long mainItemId, const Summary* counts)
{
    const auto now = std::chrono::steady_clock::now();
    if (m_pendingCounts.empty())
        m_pendingSince = now;
    // Plays of one item add up: the main item files their sum as it would each of them.
    const auto same = std::find_if(m_pendingCounts.begin(), m_pendingCounts.end(),
        [mainItemId](const ThreadResultQueue::PlayCounts& pending) { return pending.itemId == mainItemId; });
    if (same == m_pendingCounts.end())
        m_pendingCounts.push_back({ mainItemId, counts ? std::optional<Summary>(*counts) : std::nullopt });
    else if (counts && same->counts)
        same->counts->add(*counts);
    else if (counts)
        same->counts.emplace(*counts);
    if (++m_pendingPlays >= MAX_PENDING_PLAYS || now - m_pendingSince >= MAX_PENDING_AGE)
        flushCounts();
}

void BackgroundSessionThread::flushCountsIfDue()
{
    if (m_pendingCounts.empty() && m_pendingTimes == 0)
        return;
    const auto now = std::chrono::steady_clock::now();
    if ((!m_pendingCounts.empty() && now - m_pendingSince >= MAX_PENDING_AGE)
        || (m_pendingTimes != 0 && now - m_pendingTimesSince >= MAX_PENDING_AGE))
        flushCounts();
}

void BackgroundSessionThread::flushCounts()
{
    flushResponseTimes();
    m_pendingPlays = 0;
    std::vector<ThreadResultQueue::PlayCounts> batch = std::exchange(m_pendingCounts, {});
    if (m_results && !batch.empty())
        m_results->queueCounts(std::move(batch));
}

void BackgroundSessionThread::queueResult(long mainItemId, std::unique_ptr<ScriptItem> result)
{
    // After the counts of the plays before it, as they came.
    flushCounts();
    // Queued results belong to no document: the thread that files them may hold one outside the
    // queue (where detaching cannot reach it) while this session's document goes.
    // A result is held by no item of the script, so the cache itself says whether it is there.
    const std::function<void(ScriptItem&)> forget = [&](ScriptItem& item) {
        if (item.getId() > 0 && m_privateDocument->findCachedItem(item.getId()) == &item)
            m_privateDocument->uncacheItem(item);
        for (const auto& child : item.getSubItems())
            forget(*child);
    };
    forget(*result);
    result->setDocument(nullptr);
    if (m_results)
        m_results->queueResult(mainItemId, std::move(result));
}

void BackgroundSessionThread::reportError(Playable* item)
{
    if (const auto* request = dynamic_cast<const Request*>(item))
        m_statistics->report(statisticName(*request), item->getId(), Statistics::ERRORS, 1.0);
    else if (item)
        m_statistics->report(errorName(*item), item->getId(), Statistics::ERRORS, 1.0);
    else
        m_statistics->report(UNKNOWN_ERROR, 0, Statistics::ERRORS, 1.0);
    postResults(item);
}

std::wstring BackgroundSessionThread::errorName(Playable& item)
{
    if (auto* request = dynamic_cast<Request*>(&item))
        return request->getHost(Request::Substitute::No) + request->getPath(Request::Substitute::No);
    if (dynamic_cast<Assertion*>(&item)) {
        // Its label, or its type and id, and what it checked: the playable item before it in
        // its parent (the one whose response it reads), else the parent it sits in.
        const std::wstring own
            = item.getItemName().empty() ? format(L"Assertion %d", item.getId()) : L"'" + item.getItemName() + L"'";
        Playable* checked = dynamic_cast<Playable*>(item.getParent());
        if (ScriptItem* parent = item.getParent())
            for (const auto& child : parent->getSubItems()) {
                if (child.get() == &item)
                    break;
                if (auto* before = dynamic_cast<Playable*>(child.get()); before && !dynamic_cast<Assertion*>(before))
                    checked = before;
            }
        return checked ? own + L" on " + errorName(*checked) : own;
    }
    // Made at the first error that needs a label: most sessions never have one.
    if (!m_handlerFactory && m_privateDocument) {
        m_handlerHost = std::make_unique<DefaultHandlerHost>();
        m_handlerFactory = std::make_unique<HandlerFactory>(*m_privateDocument, nullptr, *m_handlerHost);
    }
    if (m_handlerFactory)
        if (const std::unique_ptr<ItemHandler> handler = m_handlerFactory->createHandler(item);
            handler && !handler->getLabel().empty())
            return handler->getLabel();
    // A class without a handler or a label: a name that still tells the items apart.
    return format(L"%s %d", fromUtf8(item.getRuntimeClass().name), item.getId());
}

std::wstring BackgroundSessionThread::statisticName(const Request& request)
{
    // Named by what the item holds (its label, host and path unsubstituted), which its plays do
    // not change. A request's errors count under the same name as its times: under the host and
    // path alone, a labelled request's failures made a row of their own, without responses.
    // Put together in one string of its size: the path can be megabytes long.
    std::wstring name;
    if (const std::wstring label = request.getLabel(); !label.empty())
        name.append(L"[").append(label).append(L"] ");
    request.appendHostAndPath(name, Request::Substitute::No);
    return name;
}

void BackgroundSessionThread::reportResponseTime(Playable& item, long elapsedMs)
{
    auto& request = static_cast<Request&>(item);
    logDebug(log, L"XXX thread 0x%x play %d rep", m_threadNumber, request.getId());
    // The statistic is looked up once per item, not per response.
    auto [known, added] = m_responseTimes.try_emplace(request.getId());
    if (added) {
        // The times wait no room reserved: a waiting user's batch ends by age with one.
        known->second.statistic
            = &m_statistics->getReportedStatistic(statisticName(request), request.getId(), Statistics::RESPONSE_TIME);
    }
    const auto now = std::chrono::steady_clock::now();
    if (m_pendingTimes == 0)
        m_pendingTimesSince = now;
    known->second.pending.push_back(static_cast<double>(elapsedMs));
    if (++m_pendingTimes >= MAX_PENDING_PLAYS || now - m_pendingTimesSince >= MAX_PENDING_AGE)
        flushResponseTimes();
}

void BackgroundSessionThread::flushResponseTimes()
{
    if (m_pendingTimes == 0)
        return;
    m_pendingTimes = 0;
    for (auto& [id, times] : m_responseTimes) {
        times.statistic->addAll(times.pending.data(), times.pending.size());
        times.pending.clear();
    }
}

void BackgroundSessionThread::reportNavigationTime(Playable& item, long elapsedMs)
{
    m_statistics->report(format(L"%s", item.getProperty(NAVIGATION_VALUE)), item.getId(), Statistics::RESPONSE_TIME,
        static_cast<double>(elapsedMs));
}

void BackgroundSessionThread::printResponse(Playable& item, long elapsedMs)
{
    // A failure is always worth its line: an unattended run shows nothing else of it.
    const std::optional<std::wstring> failure = failureOf(item);
    if (failure) {
        const auto* request = dynamic_cast<Request*>(&item);
        const std::wstring url
            = request ? request->getUrl(Request::Substitute::Yes) : m_browserEngine->getCurrentLocation();
        consolePrint(FAILED_RESPONSE, messageArgument(url), *failure, elapsedMs);
        return;
    }
    if (!m_verbose)
        return;
    const Response* response = firstResponse(item);
    if (!response)
        return;
    int status = static_cast<int>(response->getErrorCode());
    std::wstring url = m_browserEngine->getCurrentLocation();
    try {
        if (!response->getErrorFlag())
            status = m_browserEngine->getBrowserElements()->getReturnCode();
    } catch (const std::exception& e) {
        logDebug(log, L"No status for the response of item %d: %s", item.getId(), fromUtf8(e.what()));
    }
    if (auto* request = dynamic_cast<Request*>(&item); request && url.empty())
        url = request->getUrl(Request::Substitute::Yes);
    consolePrint(VERBOSE_RESPONSE, status, url, elapsedMs);
}

void BackgroundSessionThread::finish()
{
    // Plays counted before the end reach the main document before the session counts as
    // stopped: whoever waits for that files the queue once more and must find them.
    flushCounts();
    try {
        signalState(m_privateDocument.get(), STOPPED);
    } catch (const GenericException& e) {
        logError(log, L"Error while reporting results data: %s", e.getMessage());
    }
    m_stopped.store(true);
    setState(STOPPED);
    // From here on a stop has nothing to wake, and the loop may go once the session has ended.
    m_onLoop.store(false);
    // Everything goes on this thread, which owns the items, the handlers and the engine. The
    // engine goes before the document it is bound to (Chromium's closes its popups there).
    m_handlerFactory.reset();
    if (m_browserEngine) {
        m_browserEngine->relayStartedTo(nullptr);
        m_browserEngine->relayCompleteTo(nullptr);
    }
    if (m_privateDocument) {
        m_privateDocument->setPrimaryBrowser(nullptr);
        m_privateDocument->getBrowserList()->unregister(m_browserEngine.get());
    }
    m_chromium = nullptr;
    m_raw = nullptr;
    m_browserEngine.reset();
    m_privateDocument.reset();
    announceStopped();
}

} // namespace ostrel
