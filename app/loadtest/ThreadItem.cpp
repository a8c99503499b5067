#include "app/loadtest/ThreadItem.h"
#include "core/model/PropertyFields.h"

#include "app/loadtest/LoadTestContext.h"
#include "app/items/save/SaveHost.h"
#include "app/shell/DocumentHints.h"
#include "core/model/ScriptDocument.h"
#include "core/model/PreferenceSource.h"
#include "core/browser/Response.h"
#include "core/engine/ResponsesItem.h"
#include "core/engine/ScriptEngine.h"
#include "core/archive/CXArchive.h"
#include "base/Logging.h"
#include "core/model/MiscUtils.h"
#include "core/model/ScriptIterator.h"
#include "core/model/Summary.h"
#include "core/model/WrittenFormat.h"
#include "core/engine/PlayDocument.h"

#include <cstdlib>
#include <ctime>

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(ThreadItem, "ThreadItem", ThreadItem::SCHEMA | VERSIONABLE_SCHEMA, &Step::s_runtimeClass)

namespace {

log4cpp::Category& itemLog()
{
    static log4cpp::Category& category = logCategory("ThreadItem");
    return category;
}

constexpr long HINT_SUBTREE_CHANGED = hints::LOAD_TEST_CHANGED;
// A snapshot is taken from this many milliseconds before it is due.
constexpr long HISTORY_EARLY_MS = 50;
// Seconds between the times of two history entries.
constexpr std::int64_t HISTORY_ENTRY_SECONDS = 5;
constexpr std::wstring_view RUNNING_COUNT = L"runningCount";
constexpr std::wstring_view STOPPED_COUNT = L"stoppedCount";

// The names, in the order they are registered and archived.
constexpr std::wstring_view MAX_THREADS = L"maxThreads";
constexpr std::wstring_view PAUSE_WHILE_STARTING = L"pauseWhileStarting";
constexpr std::wstring_view START_GRADUAL = L"startGradual";
constexpr std::wstring_view START_INCREMENT = L"startIncrement";
constexpr std::wstring_view START_INTERVAL = L"startInteveralSeconds";
constexpr std::wstring_view PAUSE_WHILE_STOPPING = L"pauseWhileStopping";
constexpr std::wstring_view STOP_GRADUAL = L"stopGradual";
constexpr std::wstring_view STOP_INCREMENT = L"stopIncrement";
constexpr std::wstring_view STOP_INTERVAL = L"stopInteveralSeconds";
constexpr std::wstring_view DURATION_TYPE = L"durationType";
constexpr std::wstring_view DURATION_TIME = L"durationTimeSeconds";
constexpr std::wstring_view ENGINE = L"engine";
constexpr std::wstring_view MAX_ITERATIONS = L"maxIterations";

} // namespace

ThreadItem::ThreadItem()
    : m_controller(nullptr)
{
    propertyTable().declare();
    m_historyTimerStartMs = nowMs();
}

ThreadItem::ThreadItem(ScriptDocument* document)
    : Step(document, L"")
    , m_controller(document)
{
    propertyTable().declare();
    m_historyTimerStartMs = nowMs();
}

// The controller goes with the item: its workers are asked to stop (nothing could stop them
// later) and keep what they use until they end (see ThreadController).
ThreadItem::~ThreadItem()
{
    m_pollConnection.disconnect();
    m_controller.stopAll();
}

const PropertyTable<ThreadItem>& ThreadItem::propertyTable()
{
    using P = ItemProperty<ThreadItem>;
    static const P properties[] = {
        P(MAX_THREADS, &ThreadItem::m_maxThreads, 1).xml(L"MaxThreads"),
        P(PAUSE_WHILE_STARTING, &ThreadItem::m_pauseWhileStarting, false),
        P(START_GRADUAL, &ThreadItem::m_startGradual, false),
        P(START_INCREMENT, &ThreadItem::m_startIncrement, 1),
        P(START_INTERVAL, &ThreadItem::m_startInteveralSeconds, 1),
        P(PAUSE_WHILE_STOPPING, &ThreadItem::m_pauseWhileStopping, false),
        P(STOP_GRADUAL, &ThreadItem::m_stopGradual, false),
        P(STOP_INCREMENT, &ThreadItem::m_stopIncrement, 1),
        P(STOP_INTERVAL, &ThreadItem::m_stopInteveralSeconds, 1),
        P(DURATION_TYPE, &ThreadItem::m_durationType, std::int32_t { FIXED_TIME }).xml(L"DurationType"),
        P(DURATION_TIME, &ThreadItem::m_durationTimeSeconds, 30).xml(L"DurationTime"),
        P(ENGINE, &ThreadItem::m_engine, L"Raw").since(FormatGate::Schema, ENGINE_FROM_SCHEMA),
        P(MAX_ITERATIONS, &ThreadItem::m_maxIterations, 1)
            .since(FormatGate::Schema, ENGINE_FROM_SCHEMA)
            .xml(L"MaxIterations"),
        // Neither the step's part nor the playable payload is archived: without this the name
        // and documentation given on the documentation sheet were lost on each save.
        P::archived(&ThreadItem::archiveNameAndDocumentation).since(FormatGate::Schema, TEXTS_FROM_SCHEMA),
    };
    static const PropertyTable<ThreadItem> table(L"ThreadItem", properties);
    return table;
}

// The "Thread Control" page.
OSTREL_DESCRIBE_FIELDS(ThreadItem, FieldPage { .caption = L"Thread Control", .templateId = 254 },
    {
        { MAX_THREADS,
            { .label = L"Maximum Number of Threads",
                .control = FieldControl::Number,
                .controlId = 1098,
                .maximum = 500 } },
        { ENGINE,
            { .label = L"Browser Engine",
                .control = FieldControl::TextChoice,
                .controlId = 1401,
                .choices = L"External MSHTML|MSHTML|Raw" } },
        { PAUSE_WHILE_STARTING,
            { .label = L"Pause play while starting",
                .control = FieldControl::Check,
                .controlId = 1406,
                .group = L"Starting" } },
        { START_GRADUAL,
            { .control = FieldControl::Radio,
                .controlId = 1093,
                .choices = L"Immediate|Gradual",
                .group = L"Starting" } },
        { START_INCREMENT,
            { .label = L"Threads",
                .control = FieldControl::Number,
                .controlId = 1099,
                .maximum = 500,
                .enabledBy = START_GRADUAL,
                .enabledValue = 1,
                .group = L"Starting" } },
        { START_INTERVAL,
            { .label = L"threads every (seconds)",
                .control = FieldControl::Number,
                .controlId = 1100,
                .maximum = 500,
                .enabledBy = START_GRADUAL,
                .enabledValue = 1,
                .group = L"Starting" } },
        { PAUSE_WHILE_STOPPING,
            { .label = L"Pause play while stopping",
                .control = FieldControl::Check,
                .controlId = 1307,
                .group = L"Stopping" } },
        { STOP_GRADUAL,
            { .control = FieldControl::Radio,
                .controlId = 1094,
                .choices = L"Immediate|Gradual",
                .group = L"Stopping" } },
        { STOP_INCREMENT,
            { .label = L"Threads",
                .control = FieldControl::Number,
                .controlId = 1101,
                .maximum = 500,
                .enabledBy = STOP_GRADUAL,
                .enabledValue = 1,
                .group = L"Stopping" } },
        { STOP_INTERVAL,
            { .label = L"threads every (seconds)",
                .control = FieldControl::Number,
                .controlId = 1102,
                .maximum = 500,
                .enabledBy = STOP_GRADUAL,
                .enabledValue = 1,
                .group = L"Stopping" } },
        { DURATION_TYPE,
            { .control = FieldControl::Radio,
                .controlId = 1273,
                .choices = L"Stop when step exits|Run for fixed time of|Run for Specified Iterations",
                .group = L"Duration" } },
        { DURATION_TIME,
            { .label = L"seconds",
                .control = FieldControl::Number,
                .controlId = 1309,
                .minimum = 1,
                .maximum = 30000,
                .enabledBy = DURATION_TYPE,
                .enabledValue = ThreadItem::FIXED_TIME,
                .group = L"Duration" } },
        { MAX_ITERATIONS,
            { .label = L"iterations",
                .control = FieldControl::Number,
                .controlId = 1403,
                .minimum = 1,
                .maximum = 1000,
                .enabledBy = DURATION_TYPE,
                .enabledValue = ThreadItem::ITERATIONS,
                .group = L"Duration" } },
    })

void ThreadItem::setStartGradual(const bool& gradual, std::int32_t increment, std::int32_t intervalSeconds)
{
    m_startGradual = gradual;
    m_startIncrement = increment;
    m_startInteveralSeconds = intervalSeconds;
}

void ThreadItem::setStopGradual(const bool& gradual, std::int32_t increment, std::int32_t intervalSeconds)
{
    m_stopGradual = gradual;
    m_stopIncrement = increment;
    m_stopInteveralSeconds = intervalSeconds;
}

void ThreadItem::serializePayload(CXArchive& archive, unsigned version)
{
    // The step's own part (name, repetitions ...) is not archived for a thread item.
    const ArchivedFormat format = archivedFormat(archive, version, s_runtimeClass);
    ScriptItem::serializePayload(archive, version);
    propertyTable().archive(*this, archive, format);
    if (archive.isLoading())
        m_controller.setDocument(getDocument());
}

std::wstring ThreadItem::toXml() const { return Step::toXml() + propertyTable().toXml(*this); }

std::wstring ThreadItem::getProperty(std::wstring_view name) const
{
    if (name == RUNNING_COUNT)
        return format(L"%d", m_controller.countThreadsInState(LoadTestWorker::RUNNING));
    if (name == STOPPED_COUNT)
        return format(L"%d", m_controller.countThreadsInState(LoadTestWorker::STOPPED));
    return Step::getProperty(name);
}

bool ThreadItem::setProperty(std::wstring_view name, std::wstring_view value)
{
    if (name == RUNNING_COUNT) {
        logWarn(itemLog(), L"Attempt to set read-only property 'runningCount'");
        return false;
    }
    return ScriptItem::setProperty(name, value);
}

bool ThreadItem::execute()
{
    ScriptDocument* document = getDocument();
    if (!document)
        return true;
    if (const LoadTestContext* context = LoadTestContext::find(document); context && context->isWorkerDocument()) {
        // Played by a worker: the children are played here, by this worker, like a step's.
        logInfo(itemLog(), L"ThreadItem %d played by a load-test worker: its children are played in place", getId());
        return true;
    }
    if (m_engine == ThreadController::EXTERNAL_ENGINE) {
        // External workers load the saved file: unsaved changes would not be played.
        if (const SaveHost* host = SaveHost::hostOf(document); host && host->isModified()) {
            warning(UNSAVED_EXTERNAL_WARNING);
            return false;
        }
    }
    const int iterations = m_durationType == ITERATIONS ? m_maxIterations : -1;
    std::optional<std::wstring> results;
    if (PreferenceSource* preferences = document->getPreferences()) {
        const std::wstring host = preferences->getString(L"Results Listener Host");
        if (!host.empty())
            results = format(L"%s:%d", host, preferences->getInt(L"Results Listener Port", -1));
    }
    m_controller.setDocument(document);
    m_controller.createThreads(m_engine, m_maxThreads, m_startGradual ? m_startIncrement : m_maxThreads,
        m_startGradual ? m_startInteveralSeconds : 0, iterations, false, getId(), results, true);
    if (!m_pollConnection.connected())
        m_pollConnection = document->tickSignal.connect([this] { poll(); });
    m_starting = true;
    m_stopping = false;
    m_historyTimerStartMs = nowMs();
    m_nextHistoryMs = HISTORY_INTERVAL_MS;
    if (m_pauseWhileStarting)
        return false;
    skip();
    return true;
}

bool ThreadItem::isFinished()
{
    if (m_stopping)
        return true;
    if (m_starting)
        return false;
    switch (m_durationType) {
    case STOP_WHEN_STEP_EXITS: {
        ScriptEngine* engine = getScriptEngine();
        Playable* playing = engine ? engine->getCurrentPlayingItem() : nullptr;
        return !(engine && engine->isPlaying() && playing && isInScope(playing));
    }
    case FIXED_TIME:
        if (m_durationTimer.elapsedMs() > static_cast<long>(m_durationTimeSeconds) * 1000) {
            logDebug(itemLog(), L"Finished due to duration %d ms > configured time %d seconds",
                m_durationTimer.elapsedMs(), m_durationTimeSeconds);
            return true;
        }
        return false;
    case ITERATIONS:
        return m_controller.allStopped();
    default:
        return true;
    }
}

void ThreadItem::poll()
{
    ScriptDocument* document = getDocument();
    if (m_controller.getThreadCount() == 0) {
        m_stopping = false;
        // Results posted after the last worker left are still taken below; the connection goes
        // only when none of this item's are waiting any more.
        if (document)
            document->updateViews(HINT_SUBTREE_CHANGED, this);
    } else if (isFinished()) {
        if (!m_stopping)
            logInfo(itemLog(), L"ThreadItem %d is out of scope with running threads.  Stopping threads.", getId());
        m_stopping = true;
        ScriptEngine* engine = getScriptEngine();
        if (m_durationType == STOP_WHEN_STEP_EXITS && !(engine && engine->isPlaying())) {
            logInfo(itemLog(), L"ThreadItem %d stopping all threads because play has been stopped.", getId());
            m_controller.stopAll();
        } else if (m_stopGradual) {
            if (m_stopTimer.elapsedMs() > static_cast<long>(m_stopInteveralSeconds) * 1000) {
                logInfo(itemLog(), L"ThreadItem %d is stopping a thread", getId());
                // An increment of 0 would never stop anyone.
                m_controller.stopThreads(std::max(m_stopIncrement, 1));
                m_stopTimer.start();
            }
        } else {
            m_controller.stopAll();
        }
        if (document)
            document->updateViews(HINT_SUBTREE_CHANGED, this);
    }
    if (m_starting) {
        // An empty list counts as started: workers that all ended early must not hold play.
        if (m_controller.countThreadsInState(LoadTestWorker::RUNNING) == m_maxThreads || m_stopping
            || m_controller.getThreadCount() == 0) {
            logDebug(itemLog(), L"ThreadItem %d is started", getId());
            m_starting = false;
            if (m_durationType == FIXED_TIME)
                m_durationTimer.start();
            if (m_pauseWhileStarting) {
                logInfo(itemLog(), L"ThreadItem %d Finished starting - continuing play", getId());
                skip();
                finished();
            }
        }
    }
    // From shortly before the snapshot is due on.
    if (const long due = historyElapsedMs() - m_nextHistoryMs; std::abs(due) < HISTORY_EARLY_MS || due > 0)
        takeHistorySnapshot();
    // Counted before the results are taken: a worker posts its last results before it leaves the
    // list, so once the list was seen empty, everything it posted is taken below. Workers that a
    // stop of all took off the list are given their grace on later ticks to post their last.
    const bool noWorkers = m_controller.getThreadCount() == 0 && m_controller.isSettled();
    takeQueuedResults();
    if (noWorkers && !m_starting)
        m_pollConnection.disconnect();
    ++m_pollCount;
    if (m_pollCount % 3 != 0 && document)
        document->updateViews(HINT_SUBTREE_CHANGED, this);
}

void ThreadItem::takeHistorySnapshot()
{
    auto entry = std::make_shared<HistoryEntry>();
    // Entry times keep an exact five-second rhythm whatever the wall clock does meanwhile.
    entry->time = m_history.empty() ? static_cast<std::int64_t>(std::time(nullptr))
                                    : m_history.back()->time + HISTORY_ENTRY_SECONDS;
    for (ScriptIterator walk(this); !walk.getFinished(); walk.forward()) {
        auto* item = dynamic_cast<Playable*>(walk.current());
        if (!item)
            continue;
        auto counters = std::make_shared<Summary>();
        Summary& summary = item->getSummary();
        if (const std::shared_ptr<Summary> interval = summary.getIntervalSummary()) {
            logDebug(itemLog(), L"Adding interval summary played=%d avg time=%d", interval->getPlayed(),
                static_cast<int>(interval->getAverageResponseTime()));
            counters->add(*interval);
        } else {
            counters->add(summary);
        }
        logDebug(itemLog(), L"marking interval for item %d", item->getId());
        summary.interval();
        item->fireModified(getId());
        entry->summaries[item->getId()] = std::move(counters);
    }
    m_history.push_back(std::move(entry));
    fireModified(getId());
    // A late snapshot shortens the next wait, so that snapshots keep their rhythm.
    m_nextHistoryMs = 2 * HISTORY_INTERVAL_MS - historyElapsedMs();
    logDebug(itemLog(), L"Next history event in %d ms", m_nextHistoryMs);
    m_historyTimerStartMs = nowMs();
}

void ThreadItem::takeQueuedResults()
{
    // Taken and cleared before the box is up: the box lets further ticks (and polls) run, and
    // the text must show once. The queue is not locked meanwhile, so workers never wait on it.
    if (const std::wstring error = m_controller.takeErrorText(); !error.empty())
        static_cast<void>(MiscUtils::showMessage(error, MessageStyle::ICON_WARNING)); // the exclamation icon
    // Everything queued for the document is filed, this item's results among them.
    if (LoadTestContext* context = LoadTestContext::find(getDocument()))
        context->fileResults();
}

} // namespace ostrel
