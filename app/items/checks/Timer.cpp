/*
 * Pauses play for a fixed or random time and, when cascading, again after other items in its scope
 * have played. execute starts the clock and tick ends the pause once the time is over and the
 * checks below pass. For a cascade, afterItemPlay restarts the clock, registers the timer as
 * pending with the play host and hooks tick to the document's tick signal; the last pending timer
 * to expire completes the playing item. m_waitTimeMs keeps the resolved wait between ticks, with
 * -1 for not yet resolved.
 */
#include "app/items/checks/Timer.h"
#include "core/model/PropertyFields.h"

#include "app/items/playhost/CheckPlayHost.h"
#include "core/engine/CheckItem.h"
#include "core/engine/ScriptEngine.h"
#include "core/archive/CXArchive.h"
#include "base/Logging.h"
#include "base/NumberScan.h"
#include "core/model/ScriptDocument.h"
#include "core/model/WrittenFormat.h"
#include "core/engine/PlayDocument.h"

#include <cwctype>
#include <optional>
#include <random>
#include <utility>

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(Timer, "Timer", 4 | VERSIONABLE_SCHEMA, &Playable::s_runtimeClass)

log4cpp::Category& Timer::log = logCategory("Timer");

namespace {
// "%d" as the scanf family reads it; trailing text is ignored.
std::optional<long long> parseLeadingInt(std::wstring_view text)
{
    const std::optional<ScannedInteger> scanned = scanInteger(text);
    return scanned ? std::optional<long long>(scanned->value) : std::nullopt;
}

// Keeps a long value from wrapping when narrowed: 3000000000 becomes 2147483647.
std::int32_t clampToInt(long long value)
{
    return static_cast<std::int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

} // namespace

const PropertyTable<Timer>& Timer::propertyTable()
{
    using P = ItemProperty<Timer>;
    static const P properties[] = {
        // Archived by serializeWaitMs: files before schema 3 hold it as a number, not as text.
        P(L"waitMs", &Timer::m_waitMs, L"1000").notArchived(),
        P::archived(&Timer::serializeWaitMs),
        P(L"cascade", &Timer::m_cascade, false).since(FormatGate::Schema, 2),
        P(L"waitType", &Timer::m_waitType, WAIT_FIXED).since(FormatGate::Schema, 4),
        P(L"lowerMs", &Timer::m_lowerMs, L"1000").since(FormatGate::Schema, 4),
        P(L"upperMs", &Timer::m_upperMs, L"2000").since(FormatGate::Schema, 4),
    };
    static const PropertyTable<Timer> table(L"Timer", properties);
    return table;
}

OSTREL_DESCRIBE_FIELDS(Timer)

Timer::Timer() { propertyTable().declare(); }

Timer::Timer(ScriptDocument* document)
    : Playable(document)
{
    propertyTable().declare();
}

Timer::~Timer()
{
    // Both connections call back into this object, so they are cut before it goes. A pending
    // registration is withdrawn as well, since the host would otherwise go on counting a timer
    // that no longer exists.
    m_tickConnection.disconnect();
    m_itemPlayedConnection.disconnect();
    if (m_cascadePending)
        if (CheckPlayHost* host = CheckPlayHost::hostOf(getDocument()))
            host->removePendingTimer(getId());
}

int Timer::getWaitTime()
{
    // A resolved wait is reused, so a random pause keeps one length over all its ticks instead of
    // being drawn again at each.
    if (m_waitTimeMs >= 0)
        return m_waitTimeMs;
    ScriptDocument* document = getDocument();
    const auto expand
        = [document](const std::wstring& text) { return document ? document->expandVariables(text) : text; };
    if (m_waitType == WAIT_FIXED) {
        const std::wstring expanded = expand(m_waitMs);
        // Nothing is cached here, so the next call expands the text again. With -1 the test in
        // tick passes even at 0 ms elapsed.
        if (expanded.empty())
            return m_waitTimeMs; // -1: nothing to wait for
        const std::optional<long long> wait = parseLeadingInt(expanded);
        if (!wait)
            warning(L"Unable to parse sleep time from expression %s", m_waitMs);
        // Unreadable text counts as 0; caching that keeps the warning from coming back at every
        // tick.
        m_waitTimeMs = wait ? clampToInt(*wait) : 0;
        return m_waitTimeMs;
    }
    if (m_waitType != WAIT_RANDOM) {
        warning(L"Invalid wait type %d specified for Timer %d", m_waitType, getId());
        m_waitTimeMs = 0;
        return m_waitTimeMs;
    }
    const std::optional<long long> lower = parseLeadingInt(expand(m_lowerMs));
    if (!lower) {
        warning(L"Unable to parse lower sleep time bound from expression %s", m_lowerMs);
        m_waitTimeMs = 0;
        return 0;
    }
    const std::optional<long long> upper = parseLeadingInt(expand(m_upperMs));
    if (!upper) {
        warning(L"Unable to parse upper sleep time bound from expression %s", m_upperMs);
        m_waitTimeMs = 0;
        return 0;
    }
    // Bounds given the wrong way round are taken as the range they name.
    const std::int32_t low = clampToInt(std::min(*lower, *upper));
    // Lower 2000 and upper 1000 give the range 1000 to 2000. The distribution below requires low
    // not to exceed high.
    const std::int32_t high = clampToInt(std::max(*lower, *upper));
    // The remainder keeps the seed below the generator's modulus. Zero is no usable state for a
    // generator that only multiplies, so 1 stands in for it.
    const auto seed = static_cast<std::uint_fast32_t>(nowMs() % std::minstd_rand::modulus);
    std::minstd_rand generator(seed == 0 ? 1 : seed);
    // Both bounds can be drawn, and equal bounds give exactly that value.
    m_waitTimeMs = std::uniform_int_distribution<std::int32_t>(low, high)(generator);
    logInfo(log, L"Assigned random wait time of %d from range (%d,%d)", m_waitTimeMs, low, high);
    return m_waitTimeMs;
}

// Passes when there are no checks and stops at the first failure; a missing result counts as one.
// An exception from a check is not caught here and reaches the caller of tick.
bool Timer::checksPass()
{
    for (CheckItem* check : CheckItem::checksBelow(*this)) {
        const std::unique_ptr<CheckResult> result = check->check(this);
        if (!result || !result->passed)
            return false;
    }
    return true;
}

// Only starts the pause; tick finishes it later. A cascade still pending from an earlier play is
// dropped first, so that the host does not keep waiting for it.
bool Timer::execute()
{
    m_sleepDone = false;
    m_tickConnection.disconnect();
    logDebug(log, L"Disabling cascade sleep in execute");
    if (m_cascadePending)
        abandonCascade();
    ScriptDocument* document = getDocument();
    // The connection outlives a single execute, so the connected test keeps a timer that is played
    // again from hearing each played item twice.
    if (m_cascade && document && !m_itemPlayedConnection.connected())
        m_itemPlayedConnection
            = getPlayDocument()->itemPlayedSignal.connect(1, [this](Playable* played) { afterItemPlay(played); });
    m_waitStartMs = nowMs();
    // The getWaitTime call in the arguments also settles the wait, which msUntilDue needs to give
    // an answer.
    logInfo(log, L"Sleeping for %d ms (main Timer sleep)", static_cast<long>(getWaitTime()));
    return false;
}

// Ends a cascade without completing the playing item. The item-played connection stays, so
// afterItemPlay can arm the timer again or drop the connection once it is out of scope.
void Timer::abandonCascade()
{
    m_tickConnection.disconnect();
    m_sleepDone = false;
    m_cascadePending = false;
    m_waitTimeMs = -1;
    // Left registered, the timer would hold play for ever.
    if (CheckPlayHost* host = CheckPlayHost::hostOf(getDocument()))
        host->removePendingTimer(getId());
}

void Timer::tick()
{
    Playable::tick();
    ScriptDocument* document = getDocument();
    ScriptEngine* engine = getScriptEngine();
    // The tick connection exists only during a cascade, so this scope test does not touch the
    // timer's own pause.
    if (m_tickConnection.connected()) {
        Playable* current = engine ? engine->getCurrentPlayingItem() : nullptr;
        if (!current || !isInScope(current)) {
            abandonCascade();
            return;
        }
    }
    const long elapsed = nowMs() - m_waitStartMs;
    const int wait = getWaitTime();
    logDebug(log, L"Elapsed: %d  Configured Wait Time: %d", elapsed, static_cast<long>(wait));
    // The comparison is strict: a wait of 1000 ends at 1001 ms elapsed. Checks run only after
    // that, and a failing one prolongs the pause until a later tick finds them all passing.
    if (elapsed <= wait || !checksPass())
        return;
    // The first expiry after execute ends the timer's own pause; with m_sleepDone set, later ones
    // belong to a cascade.
    if (!m_sleepDone) {
        logInfo(log, L"Sleep expired in tick - continuing play");
        m_sleepDone = true;
        // Makes the next getWaitTime expand the expressions again, or draw a new random wait.
        m_waitTimeMs = -1;
        finished();
        return;
    }
    if (!m_cascadePending)
        return;
    m_cascadePending = false;
    m_tickConnection.disconnect();
    CheckPlayHost* host = CheckPlayHost::hostOf(document);
    if (host)
        host->removePendingTimer(getId());
    // Several cascading timers may hold the same item; whichever expires last finds none pending
    // and completes it.
    if (host && host->hasPendingTimers())
        return;
    if (engine && engine->isPlaying()) {
        m_waitTimeMs = -1;
        if (host)
            host->completePlayingItem(engine->getCurrentPlayingItem());
    }
}

// Gives no time while the wait is unresolved or negative. Started at 5000 with a wait of 1000, it
// answers 601 at 5400, the first moment tick's strict comparison holds; an overdue pause gives 0.
std::optional<long> Timer::msUntilDue() const
{
    // Checks are evaluated on ticks, and a time-out (the timer's or an enclosing item's) is a
    // tick's to find: those keep the beat. So does a cascading pause, which finishes another item.
    if (m_sleepDone || m_cascadePending || m_waitTimeMs < 0 || !CheckItem::checksBelow(*this).empty())
        return std::nullopt;
    for (const ScriptItem* item = this; item; item = item->getParent())
        if (const auto* playable = dynamic_cast<const Playable*>(item); playable && playable->getTimeoutEnabled())
            return std::nullopt;
    // tick finishes the pause once more than the wait has gone by.
    return std::max(0L, m_waitStartMs + static_cast<long>(m_waitTimeMs) + 1 - nowMs());
}

void Timer::afterItemPlay(Playable* played)
{
    ScriptDocument* document = getDocument();
    ScriptEngine* engine = getScriptEngine();
    if (!played && engine)
        played = engine->getCurrentPlayingItem();
    // The timer's own play must not start a cascade on itself.
    if (played == this)
        return;
    CheckPlayHost* host = CheckPlayHost::hostOf(document);
    if (!played || !isInScope(played)) {
        // Once play has left the scope the timer stops listening; the next execute connects it
        // again.
        m_itemPlayedConnection.disconnect();
        if (host)
            host->removePendingTimer(getId());
        logDebug(log, L"Ignoring afterItemPlay because cascade timer out of scope");
        return;
    }
    logInfo(log, L"Timer %d sleeping for %d ms", getId(), static_cast<long>(getWaitTime()));
    // Pending state, tick connection and host registration are set together here, and tick,
    // abandonCascade and the destructor each undo all three.
    m_cascadePending = true;
    m_tickConnection = document->tickSignal.connect([this] { tick(); });
    if (host)
        host->addPendingTimer(getId());
    // The cascade wait counts from this moment, not from the start of the timer's own pause.
    m_waitStartMs = nowMs();
    if (ExecutionContext* record = played->createCascadeRecord(getId()))
        record->setStatus(ExecutionContext::UP);
}

void Timer::serializePayload(CXArchive& archive, unsigned version)
{
    // Taken before the playable payload: the execution records it reads leave their own schema.
    const ArchivedFormat format = archivedFormat(archive, version, s_runtimeClass);
    Playable::serializePayload(archive, version);
    propertyTable().archive(*this, archive, format);
}

void Timer::serializeWaitMs(CXArchive& archive, const ArchivedFormat& archived)
{
    if (archived.schema > 2) {
        io(archive, L"waitMs");
    } else if (archive.isStoring()) {
        // The older number format cannot hold an expression: "1500ms" is stored as 1500, and text
        // without a leading number as 0.
        archive.out(L"waitMs", static_cast<std::uint32_t>(parseLeadingInt(m_waitMs).value_or(0)));
    } else {
        std::uint32_t raw = 0;
        archive.in(L"waitMs", raw);
        // The cast back to signed restores negative values: -5 is stored as 4294967291 and read as
        // "-5".
        m_waitMs = format(L"%d", static_cast<std::int32_t>(raw));
    }
}

} // namespace ostrel
