/*
 * Runs a script item from start to finish and stores its settings. play() moves the document's
 * play position to the item, stamps the start time, registers it for navigation events and calls
 * executeGuarded(), which skips or executes it. An item that does not end there ends later through
 * finished(), reached from its own action, from onNavigationComplete() or from tick(). A normal
 * ending settles the record's status, announces the item and calls exitPlay(), which drops the
 * registration made by play(). One property table drives the XML output and the archive in both
 * directions, with hooks for the actions and execution records.
 */
#include "core/engine/Playable.h"
#include "core/model/PropertyFields.h"

#include "core/engine/PlayedBrowse.h"
#include "core/engine/ResponsesItem.h"
#include "core/engine/ScriptEngine.h"
#include "core/archive/CXArchive.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "core/model/MiscUtils.h"
#include "core/model/ScriptDocument.h"
#include "core/model/ScriptIterator.h"
#include "core/archive/SerializationFilter.h"
#include "core/engine/PlayDocument.h"

#include <boost/algorithm/string/trim.hpp>
#include <boost/regex.hpp>

#include <mutex>
#include <set>
#include <utility>

namespace ostrel {

using namespace std::string_view_literals;

// Abstract and never stored by its own name, so not registered; named for the property registry.
const RuntimeClass Playable::s_runtimeClass { "Playable", NOT_SERIALIZABLE_SCHEMA, nullptr,
    &ScriptItem::s_runtimeClass };

log4cpp::Category& Playable::log = logCategory("Playable");

namespace {
constexpr long HINT_PLAY_POSITION = 5;
} // namespace

// Entries stand in stored order, so a new archived one belongs after serializeExecutions with a
// version above 14, and PAYLOAD_VERSION rises with it. A file of item version 8, for example,
// holds the entries from timeoutSeconds to recordResponses and nothing of those below.
const PropertyTable<Playable>& Playable::propertyTable()
{
    using P = ItemProperty<Playable>;
    // The item payload version of the stored header decides which of them a file holds.
    static const P properties[] = {
        P(L"timeoutSeconds", &Playable::m_timeoutSeconds, 0).since(FormatGate::ItemVersion, 2),
        P(L"timeoutEnabled", &Playable::m_timeoutEnabled, false).since(FormatGate::ItemVersion, 3),
        P::archived(&Playable::serializeTimeoutAction).since(FormatGate::ItemVersion, 3),
        P(L"targetWindow", &Playable::rareField<&Rare::targetWindow>, L"").since(FormatGate::ItemVersion, 4),
        P(L"itemName", &Playable::textField<&Texts::itemName, Playable>, L"")
            .since(FormatGate::ItemVersion, 5)
            .xml(L"ItemName"),
        P(L"documentation", &Playable::textField<&Texts::documentation, Playable>, L"")
            .since(FormatGate::ItemVersion, 5)
            .xml(L"Documentation"),
        P(L"waitForPageToLoad", &Playable::m_waitForPageToLoad, false).since(FormatGate::ItemVersion, 6),
        P(L"sourceLocation", &Playable::rareField<&Rare::sourceLocation>, L"").since(FormatGate::ItemVersion, 7),
        P(L"recordResponses", &Playable::m_recordResponses, true).since(FormatGate::ItemVersion, 8),
        P(L"quiescenceTimeMs", &Playable::m_quiescenceTimeMs, QUIESCENCE_TIME_MS_DEFAULT)
            .as(PropertyType::Long)
            .since(FormatGate::ItemVersion, 9),
        // Versions 9 and 10 do not hold it.
        P(L"disabled", &Playable::m_disabled, false).since(FormatGate::ItemVersion, 11),
        P(L"ignoreErrors", &Playable::m_ignoreErrors, false).since(FormatGate::ItemVersion, 12),
        P(L"errorFilter", &Playable::rareField<&Rare::errorFilter>, L"").since(FormatGate::ItemVersion, 12),
        P::archived(&Playable::serializeErrorAction).since(FormatGate::ItemVersion, 13),
        P::archived(&Playable::serializeExecutions).since(FormatGate::ItemVersion, 14),
        P(L"isInherited", &Playable::m_isInherited, false).notArchived(),
    };
    static const PropertyTable<Playable> table(L"Playable", properties);
    return table;
}

OSTREL_DESCRIBE_FIELDS(Playable)

Playable::Playable()
    : Summarizable(this)
{
    propertyTable().declare();
}

Playable::Playable(ScriptDocument* document)
    : ScriptItem(document)
    , Summarizable(this)
{
    propertyTable().declare();
}

Playable::~Playable()
{
    // An item destroyed while it waits takes itself off the list. Its shared pointer keeps the
    // list alive until then, whatever has become of the document.
    if (m_navigationListeners)
        m_navigationListeners->remove(*this);
}

void Playable::setErrorFilter(const std::wstring& filter) { setRare<&Rare::errorFilter>(filter); }

void Playable::setTargetWindow(const std::wstring& window) { setRare<&Rare::targetWindow>(window); }

void Playable::setSourceLocation(const std::wstring& location) { setRare<&Rare::sourceLocation>(location); }

// Null removes the action; tick() then finishes a timed-out item without a jump, or just marks it
// if it is a step.
void Playable::setTimeoutAction(std::unique_ptr<JumpAction> action)
{
    if (action.get() != m_timeoutAction.get())
        m_timeoutAction = std::move(action);
}

void Playable::setErrorAction(std::unique_ptr<JumpAction> action)
{
    if (action.get() != m_errorAction.get())
        m_errorAction = std::move(action);
}

// Every document is a play document (see PlayDocument.h): the one place an item's document is
// taken as one.
PlayDocument* Playable::getPlayDocument() const { return playDocumentOf(getDocument()); }

ScriptEngine* Playable::getScriptEngine() const
{
    PlayDocument* document = getPlayDocument();
    return document ? document->getScriptEngine() : nullptr;
}

long Playable::nowMs() const
{
    ScriptEngine* engine = getScriptEngine();
    return engine ? engine->getClock()->nowMs() : PlayClock::system()->nowMs();
}

// Both readings have to come from the same clock, so an item should not gain or lose its engine
// between play() and this call. Before the first play the start is 0 and the result is the bare
// clock reading.
long Playable::getElapsedMs() const { return nowMs() - m_playStartMs; }

// Null covers several cases: no document, no play position, a finished position, or a current item
// that is not playable. Callers compare the result with this, so null counts as another item.
Playable* Playable::getCurrentPlayingItem() const
{
    ScriptDocument* document = getDocument();
    ScriptIterator* position = document ? document->getPlayPosition() : nullptr;
    ScriptItem* current = position && !position->getFinished() ? position->current() : nullptr;
    return current ? current->asPlayable() : nullptr;
}

bool Playable::play()
{
    logInfo(log, L"Playing %s (%d)", getRuntimeClass().name, getId());
    ScriptDocument* document = getDocument();
    ScriptIterator* position = document ? document->getPlayPosition() : nullptr;
    // Taken before the seek below, which would make this item the current one and lose the place
    // to return to.
    Playable* prev = getCurrentPlayingItem();
    // An item the script does not hold plays without touching the position.
    if (position && document->getScript() && document->getScript()->find(getId())) {
        // Seeking walks the siblings; the Playing state has normally put the position here already.
        if (position->getFinished() || position->current() != this)
            position->seek(this);
        document->updateViews(HINT_PLAY_POSITION, nullptr);
    }
    // The start time and m_timedOut are reset before the action runs, so a replayed item gets its
    // full time-out again and the action can already ask for the elapsed time.
    m_playStartMs = nowMs();
    // A list still held from an earlier start means the item is already registered; the test
    // prevents a second entry.
    if (document && !m_navigationListeners) {
        m_navigationListeners = getPlayDocument()->navigationListeners();
        m_navigationListeners->add(*this);
    }
    m_timedOut = false;

    const bool done = executeGuarded();
    // An item played from within another one hands the position back to it. When this item was
    // already current, the position stays where execution or skip() left it.
    if (prev && prev != this && position)
        position->seek(prev);
    return done;
}

bool Playable::executeGuarded()
{
    // Whatever the item's action throws ends up as a warning under the item. The item is then
    // finished all the same: left current, an unattended run would wait for ever on an item
    // without a time-out.
    try {
        // Starts as true so that a skipped item takes the same finishing path as one whose action
        // ended at once.
        bool done = true;
        const std::shared_ptr<PlayFilter> filter = getDocument() ? getDocument()->getPlayFilter() : nullptr;
        if (m_disabled || (filter && !filter->accepts(*this))) {
            logInfo(log, L"Item %d being skipped", getId());
            skip();
        } else {
            // Made before the action starts, so that the ending, good or failed, finds a record
            // whose status it can set.
            static_cast<void>(createExecutionRecord());
            done = execute();
        }
        // Three outcomes: done without a page to wait for finishes here; done with one stays
        // registered until onNavigationComplete(), although true is returned; not done leaves the
        // ending to the item itself or to tick().
        if (done && !m_waitForPageToLoad) {
            finalizeExecutionStatus();
            announcePlayed();
            exitPlay();
        } else if (done) {
            m_awaitingNavigation = true;
        }
        return done;
    } catch (const GenericException& e) {
        logError(log, L"Uncaught exception while executing playable item %d: %s", getId(), e.getMessage());
        warning(L"Internal error: uncaught exception - %s", e.getMessage());
    } catch (const boost::regex_error& e) {
        // boost::regex_error derives from std::runtime_error, so this handler has to stand before
        // the one for std::exception.
        logError(log, L"Regex Error while executing playable item %d: %s", getId(), e.what());
        warning(L"regular expression failed - %s", e.what());
    } catch (const std::exception& e) {
        logError(log, L"Exception while executing playable item %d: %s", getId(), e.what());
        // Handed over as a finished message and not as a format, so a percent sign in the
        // exception's text stays plain text.
        addWarning(fromUtf8(e.what()), Filtering::Apply);
    } catch (...) {
        logError(log, L"Unkown error while executing playable item: %d", getId());
        warning(L"Unknown internal error occurred");
    }
    finishFailed();
    return true;
}

void Playable::finishFailed()
{
    // Only a record still in progress is marked as failed; a status set earlier in the run, such
    // as a time-out, is kept.
    if (ExecutionContext* record = newestExecution(); record && record->getStatus() == ExecutionContext::IN_PROGRESS)
        record->setStatus(ExecutionContext::DOWN);
    // Lowered so that a navigation completing later is not taken for the end of this run.
    m_awaitingNavigation = false;
    announcePlayed();
    exitPlay();
}

void Playable::announcePlayed()
{
    if (PlayDocument* document = getPlayDocument())
        document->announceItemPlayed(this);
}

// The status is settled before the announcement, so whoever reacts to it can read the result.
// exitPlay() comes last because it drops the browse context, which is still available during the
// announcement.
void Playable::finished()
{
    finalizeExecutionStatus();
    announcePlayed();
    exitPlay();
}

void Playable::onNavigationComplete(std::shared_ptr<PlayedBrowse> context)
{
    logDebug(log, L"Browse navigation completed for item %d", getId());
    // A negative duration means that none has been set yet; one already present is kept. With 2300
    // ms elapsed and 500 ms of quiet time, the page is given 1800 ms.
    if (context && context->getDurationMs() < 0) {
        // The quiet time waited for after the page loaded is not the page's.
        long duration = getElapsedMs();
        if (const long quiet = context->quiescenceTimeMs(); quiet >= 0)
            duration -= quiet;
        context->setDurationMs(duration);
    }
    // Play has moved on, so a late navigation just disconnects the item: nothing is announced and
    // the context is not kept.
    if (getCurrentPlayingItem() != this) {
        exitPlay();
        logDebug(log, L"XXX exit play %d", getId());
        return;
    }
    if (m_awaitingNavigation) {
        // Stored ahead of finished(), so that the code settling and announcing the item can look
        // at the page that ended it.
        m_lastBrowseContext = context;
        logDebug(log, L"XXX finished< %d", getId());
        finished();
        logDebug(log, L"XXX >finished %d", getId());
        m_awaitingNavigation = false;
    }
    // finished() clears the context by way of exitPlay(), so it is put back here for later
    // readers. An item that was not awaiting the navigation gets it here for the first time and
    // goes on playing.
    m_lastBrowseContext = std::move(context);
}

void Playable::finishAfterNavigation(std::shared_ptr<PlayedBrowse> context)
{
    // Read before the base call, which lowers the flag; afterwards there would be no telling
    // whether the base had finished the item, and it could be announced twice.
    const bool finishedByBase = getAwaitingNavigation();
    Playable::onNavigationComplete(std::move(context));
    // The base has let go of an item that is no longer the one playing: nothing to finish.
    ScriptDocument* document = getDocument();
    ScriptIterator* position = document ? document->getPlayPosition() : nullptr;
    if (finishedByBase || !position || position->getFinished() || position->current() != this)
        return;
    finished();
}

// Can be called repeatedly: once the list is released, a further call just clears the browse
// context. play() registers the item anew.
void Playable::exitPlay()
{
    if (m_navigationListeners) {
        if (logEnabled(log, log4cpp::Priority::DEBUG)) {
            Playable* current = getCurrentPlayingItem();
            logDebug(log, L"Disconnectiong item %d from browser events:  this=0x%x, current=0x%x (id=%d)", getId(),
                static_cast<const void*>(this), static_cast<const void*>(current), current ? current->getId() : -1L);
        }
        // The member is emptied before remove() runs, so a nested call finds nothing left to
        // disconnect, while the temporary pointer keeps the list alive until remove() returns.
        std::exchange(m_navigationListeners, nullptr)->remove(*this);
    }
    m_lastBrowseContext.reset();
}

void Playable::tick()
{
    // Whole seconds, rounded down: 2999 ms counts as 2, so a limit of 3 is reached at 3000 ms. An
    // enabled limit of 0 is reached on the first tick.
    const auto seconds = static_cast<std::int32_t>(getElapsedMs() / 1000);
    if (!m_timeoutEnabled || seconds < m_timeoutSeconds || m_timedOut)
        return;
    logInfo(log, L"Item %d of type %s has timed out after %d seconds.  Executing timeout action.", getId(),
        getRuntimeClass().name, seconds);
    if (ExecutionContext* record = newestExecution())
        record->setStatus(ExecutionContext::TIMED_OUT);
    // Keeps later ticks of the same run from timing out again, which matters for a step without an
    // action, since it plays on.
    m_timedOut = true;
    const bool isStep = getProperty(ITEM_TYPE) == L"Step"sv;
    ResponsesItem* responses = getResponses();
    responses->getNonRecordedStats().timeout(getId());
    responses->setModified(getId());
    if (m_timeoutAction) {
        Playable* running = getCurrentPlayingItem();
        // The id is copied before the jump; after it, running is only tested for null and not
        // dereferenced.
        const long runningId = running ? running->getId() : 0;
        // A step times out while an item inside it may be playing. finished() takes just the step
        // out of play, so the inner item has to be disconnected here.
        if (isStep && running)
            running->exitPlay();
        m_timeoutAction->jump(getPlayDocument());
        // The action brought play back to this step from inside it: the step starts over.
        if (isStep && getCurrentPlayingItem() == this && running && runningId != getId()) {
            // If step 10 times out while item 14 plays, runningId is 14 and a jump landing on step
            // 10 gets here. Without the new start time the next tick would find the limit exceeded
            // again.
            m_timedOut = false;
            m_playStartMs = nowMs();
        }
    }
    // A step without an action is only marked; play goes on inside it.
    if (m_timeoutAction || !isStep)
        finished();
}

void Playable::skip()
{
    ScriptDocument* document = getDocument();
    ScriptEngine* engine = getScriptEngine();
    if (!engine || !engine->getPlayPositionPtr())
        return;
    ScriptIterator& position = engine->getPlayPosition();
    std::set<long> visited;
    // Advances until the position has left this item's subtree. If item 5 holds 6 and 7, the loop
    // goes on while any of these three is current and stops at item 8.
    while (position.current() && !position.getFinished()
        && (position.current() == this || position.current()->findUp(getId()))) {
        const long id = position.current()->getId();
        if (!visited.insert(id).second) {
            // A step that restarts itself inside the skipped subtree would keep us here for ever.
            logWarn(log, L"Encountered repeated item %d while skipping item %d", id, getId());
            break;
        }
        engine->nextPlayItem(true);
    }
    if (position.getFinished()) {
        logInfo(log, L"Skipped to end of script");
        document->pause();
    } else {
        logInfo(log, L"Skipping to item %d", position.current() ? position.current()->getId() : -1L);
        // The loop has already put the position on the item to play next; an ordinary advance
        // would pass over it.
        engine->pushMode(ScriptEngine::PLAY_NO_POSITION_INCREMENT);
    }
}

Browser* Playable::getTargetBrowser()
{
    PlayDocument* document = getPlayDocument();
    if (!document)
        return nullptr;
    // Trimmed after the expansion, so a variable that yields only blanks counts as no name and
    // selects the active browser.
    const std::wstring name = boost::algorithm::trim_copy(document->expandVariables(getTargetWindow()));
    return name.empty() ? document->getActiveBrowser() : document->findBrowser(name);
}

// Looks at the document and the ancestors but not at the item's own flag, which the caller has to
// check as well. Parents that are not playable are passed over.
bool Playable::isHierarchyRecordEnabled() const
{
    ScriptDocument* document = getDocument();
    if (!document || !document->getRecordResponses())
        return false;
    for (ScriptItem* parent = getParent(); parent; parent = parent->getParent())
        if (const Playable* playable = parent->asPlayable(); playable && !playable->m_recordResponses)
            return false;
    return true;
}

// The first step, test or suite above the item decides, and wider scopes are not searched. For an
// item in step 20 of test 10, an item directly under the test is out of scope, and so is step 20
// itself.
bool Playable::isInScope(Playable* other) const
{
    if (!other)
        return false;
    for (ScriptItem* parent = getParent(); parent; parent = parent->getParent()) {
        Playable* playable = parent->asPlayable();
        if (!playable)
            continue;
        const std::wstring type = playable->getProperty(ITEM_TYPE);
        if (type == L"Step" || type == L"TestItem" || type == L"SuiteItem")
            return other != playable && playable->find(other->getId()) != nullptr;
    }
    return false;
}

std::wstring Playable::toXml() const { return ScriptItem::toXml() + propertyTable().toXml(*this); }

void Playable::setModified(long id)
{
    // FIXME: changes announced off the UI thread should reach only the item's signal; the
    // library does not know the UI thread yet (the poster of ScriptItem decides where they fire).
    // The recount waits for the summary's next use: one per change would recount every child of a
    // wide container each time one of them plays.
    markModified();
    // The summary is marked first, so code that reacts to the base call and asks for it gets fresh
    // counts.
    ScriptItem::setModified(id);
}

void Playable::serializePayload(CXArchive& archive, unsigned version)
{
    // The store half writes what a file of that item version holds (the current version, unless
    // a test forces an older one).
    propertyTable().archive(*this, archive, archivedFormat(archive, version, s_runtimeClass));
}

void Playable::archiveNameAndDocumentation(CXArchive& archive)
{
    // Both names and their order match the entries in propertyTable(); change them together.
    static constexpr std::wstring_view ITEM_NAME = L"itemName";
    static constexpr std::wstring_view DOCUMENTATION = L"documentation";
    if (archive.isStoring()) {
        archive.out(ITEM_NAME, getItemName());
        archive.out(DOCUMENTATION, getDocumentation());
        return;
    }
    std::wstring name;
    std::wstring documentation;
    archive.in(ITEM_NAME, name);
    archive.in(DOCUMENTATION, documentation);
    // Both texts are read before either is set, so an exception from the second read leaves the
    // item as it was.
    setItemName(std::move(name));
    setDocumentation(std::move(documentation));
}

void Playable::serializeTimeoutAction(CXArchive& archive)
{
    if (archive.isStoring())
        archive.out(m_timeoutAction);
    else
        archive.in(m_timeoutAction);
}

void Playable::serializeErrorAction(CXArchive& archive)
{
    if (archive.isStoring())
        archive.out(m_errorAction);
    else
        archive.in(m_errorAction);
}

void Playable::serializeExecutions(CXArchive& archive)
{
    static constexpr std::wstring_view SECTION = L"Executions";
    // The same element name in the two character types that writing and reading use; the two must
    // agree.
    static constexpr char RECORD[] = "Execution";
    static constexpr std::wstring_view RECORD_NAME = L"Execution";
    if (archive.isStoring()) {
        const std::shared_ptr<SerializationFilter>& filter = archive.getFilter();
        const bool excluded = filter && filter->excludesClass(ExecutionContext::s_runtimeClass);
        // A filter that excludes the records gives the same output as an item without any: a count
        // of 0 and no section. The reader relies on this and returns before looking for one.
        const auto count = excluded ? 0 : static_cast<std::int32_t>(m_executions.size());
        archive.out(L"executionCount", count);
        if (count == 0)
            return;
        archive.nest(SECTION);
        for (const auto& record : m_executions)
            archive.out(RECORD, record.get());
        archive.unnest();
        return;
    }
    std::int32_t count = 0;
    archive.in(L"executionCount", count);
    if (count <= 0)
        return;
    archive.nest(SECTION);
    // Stops at the count or at the last element present, whichever comes first: a count of 5 with
    // 3 elements yields 3 records. They are added after those the item already has.
    for (std::int32_t i = 0; i < count && archive.hasElement(RECORD_NAME); ++i) {
        std::unique_ptr<Persistent> read;
        archive.in(RECORD_NAME, ExecutionContext::s_runtimeClass.name.c_str(), read);
        // read keeps ownership until the cast has succeeded, so the exception below frees an
        // object of the wrong class. A null pointer casts to null and ends the same way.
        auto* record = dynamic_cast<ExecutionContext*>(read.get());
        if (!record)
            throw ArchiveException(ArchiveException::badClass, L"An execution record is missing or of another kind");
        static_cast<void>(read.release());
        m_executions.emplace_back(record);
    }
    archive.unnest();
}

} // namespace ostrel
