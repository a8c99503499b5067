#include "core/browser/RequestInfo.h"

#include "core/browser/HeaderText.h"
#include "core/archive/CXArchive.h"
#include "base/Logging.h"
#include "base/MsTimer.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <limits>
#include <mutex>

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(RequestInfo, "RequestInfo", 1 | VERSIONABLE_SCHEMA)

log4cpp::Category& RequestInfo::log = logCategory("RequestInfo");

int RequestInfo::CACHE_SIZE_EVICTION_THRESHOLD = 30;
int RequestInfo::CACHE_AGE_MS_EVICTION_THRESHOLD = 60000;
boost::signals2::signal<void()> RequestInfo::logUpdated;

namespace {
constexpr std::wstring_view ADDING_TO_CACHE = L"Adding RI 0x%x for url %s to cache";
constexpr std::wstring_view QUIESCENCE_TIME = L"Quiescence time %d";
constexpr std::wstring_view URL = L"url";
constexpr std::wstring_view TIME_MS = L"timeMs";
constexpr std::wstring_view END_TIME_MS = L"endTimeMs";

struct CacheState {
    std::mutex lock;
    std::deque<RequestInfo::Ptr> records;
    // No record held is younger (timeMs) than this; the least long when none was cached since the
    // last clear. Read without the lock: every browse of every session asks for the records since
    // its start, and sessions that capture nothing find none without meeting at the lock.
    std::atomic<long> newestMs { std::numeric_limits<long>::min() };
};
CacheState& cacheState()
{
    static CacheState state;
    return state;
}

// The time of the last touch (MsTimer's milliseconds), without a lock: every exchange of every
// session touches it twice, and a lock all of them share was where their threads met. Written
// only when the millisecond has changed, so threads touching within one mostly only read it.
struct TimerState {
    std::atomic<long> lastTouchMs { MsTimer().startTimeMs() };
};
TimerState& timerState()
{
    static TimerState state;
    return state;
}

struct LogState {
    std::mutex lock;
    std::wstring text;
    std::uint64_t start = 0;
};
LogState& logState()
{
    static LogState state;
    return state;
}

struct ClockState {
    std::mutex lock;
    RequestInfo::Clock clock;
    // Whether a clock replaces MsTimer's, read without the lock: every browse asks the time
    // several times, on every session's thread at once.
    std::atomic<bool> replaced { false };
};
ClockState& clockState()
{
    static ClockState state;
    return state;
}

std::atomic<std::int32_t> s_maxCaptureSize { RequestInfo::DEFAULT_MAX_CAPTURE_SIZE };

// The Disablers living on this thread: a question each request asks of its own thread only, so
// it needs no lock the whole process shares. Sessions playing on fibers of one thread share it,
// as they share the thread.
thread_local int t_captureDisablers = 0;
} // namespace

RequestInfo::RequestInfo()
    : timeStamp(std::time(nullptr))
    , timeMs(static_cast<std::int32_t>(now()))
    , maxCaptureSize(s_maxCaptureSize.load())
{
    content.reserve(CONTENT_GROW_BY);
}

RequestInfo::~RequestInfo() = default;

void RequestInfo::Serialize(CXArchive& archive)
{
    if (archive.isLoading())
        archive.in(URL, url).in(TIME_MS, timeMs).in(END_TIME_MS, endTimeMs);
    else
        archive.out(URL, url).out(TIME_MS, timeMs).out(END_TIME_MS, endTimeMs);
}

const std::string& RequestInfo::getContentAsString()
{
    if (m_contentString.size() != content.size())
        m_contentString.assign(content.begin(), content.end());
    return m_contentString;
}

void RequestInfo::cache(const Ptr& record)
{
    if (!record)
        return;
    logDebug(log, ADDING_TO_CACHE, static_cast<const void*>(record.get()), record->url);
    const long nowMs = now();
    CacheState& state = cacheState();
    std::lock_guard guard(state.lock);
    state.records.push_back(record);
    if (record->timeMs > state.newestMs.load(std::memory_order_relaxed))
        state.newestMs.store(record->timeMs, std::memory_order_release);
    const auto limit = static_cast<std::size_t>(std::max(CACHE_SIZE_EVICTION_THRESHOLD, 0));
    // Strictly from the front: an old record behind a younger front record waits its turn.
    while (state.records.size() > limit && nowMs - state.records.front()->timeMs > CACHE_AGE_MS_EVICTION_THRESHOLD)
        state.records.pop_front();
}

void RequestInfo::since(List& records, long sinceMs)
{
    CacheState& state = cacheState();
    if (state.newestMs.load(std::memory_order_acquire) < sinceMs)
        return;
    std::lock_guard guard(state.lock);
    for (const Ptr& record : state.records)
        if (record->timeMs >= sinceMs)
            records.push_back(record);
}

RequestInfo::Ptr RequestInfo::last()
{
    CacheState& state = cacheState();
    std::lock_guard guard(state.lock);
    return state.records.empty() ? nullptr : state.records.back();
}

RequestInfo::List RequestInfo::snapshot()
{
    CacheState& state = cacheState();
    std::lock_guard guard(state.lock);
    return List(state.records.begin(), state.records.end());
}

void RequestInfo::clearCache()
{
    std::deque<Ptr> old;
    {
        CacheState& state = cacheState();
        std::lock_guard guard(state.lock);
        old.swap(state.records);
        state.newestMs.store(std::numeric_limits<long>::min(), std::memory_order_release);
    }
    // Records die outside the lock.
}

bool RequestInfo::isEnabled() { return t_captureDisablers == 0; }

RequestInfo::Disabler::Disabler() { ++t_captureDisablers; }

// Nested ones on a thread keep capture off until the last ends.
RequestInfo::Disabler::~Disabler() { --t_captureDisablers; }

void RequestInfo::touch()
{
    const long nowMs = MsTimer().startTimeMs();
    std::atomic<long>& last = timerState().lastTouchMs;
    if (last.load(std::memory_order_relaxed) != nowMs)
        last.store(nowMs, std::memory_order_relaxed);
}

long RequestInfo::quiescenceTimeMs()
{
    const long elapsed
        = std::max(0L, MsTimer().startTimeMs() - timerState().lastTouchMs.load(std::memory_order_relaxed));
    logDebug(log, QUIESCENCE_TIME, elapsed);
    return elapsed;
}

void RequestInfo::logRequest(std::wstring_view block)
{
    const std::wstring masked = HeaderText::maskSecrets(block);
    {
        LogState& state = logState();
        std::lock_guard guard(state.lock);
        state.text += masked;
        if (state.text.size() > LOG_LIMIT) {
            std::size_t cut = state.text.find(L'\n', LOG_MIN_CUT);
            // A log without a line feed past the minimum is cut there all the same: it must not
            // grow without bound.
            if (cut == std::wstring::npos)
                cut = LOG_MIN_CUT;
            state.text.erase(0, cut);
            state.start += cut;
        }
    }
    logUpdated();
}

RequestInfo::LogSnapshot RequestInfo::logSnapshot()
{
    LogState& state = logState();
    std::lock_guard guard(state.lock);
    return LogSnapshot { state.text, state.start };
}

void RequestInfo::clearLog()
{
    LogState& state = logState();
    std::lock_guard guard(state.lock);
    state.start += state.text.size();
    state.text.clear();
}

void RequestInfo::setMaxCaptureSize(std::int32_t bytes) { s_maxCaptureSize = bytes; }

void RequestInfo::setClock(Clock clock)
{
    ClockState& state = clockState();
    std::lock_guard guard(state.lock);
    state.clock = std::move(clock);
    state.replaced.store(static_cast<bool>(state.clock), std::memory_order_release);
}

long RequestInfo::now()
{
    Clock clock;
    if (ClockState& state = clockState(); state.replaced.load(std::memory_order_acquire)) {
        std::lock_guard guard(state.lock);
        clock = state.clock;
    }
    // A new timer has read the clock once already: its start is the time asked for.
    return clock ? clock() : MsTimer().startTimeMs();
}

namespace {
std::wstring_view afterLeadingSlashesAndDots(std::wstring_view text)
{
    const auto first = text.find_first_not_of(L"/.");
    return first == std::wstring_view::npos ? std::wstring_view() : text.substr(first);
}
} // namespace

RequestInfoUrlMatch::RequestInfoUrlMatch(std::wstring_view text)
    : m_text(afterLeadingSlashesAndDots(text))
{
}

bool RequestInfoUrlMatch::operator()(const RequestInfo::Ptr& record) const
{
    return record && record->url.find(m_text) != std::wstring::npos;
}

bool RequestInfoUrlMatchWithPostData::operator()(const RequestInfo::Ptr& record) const
{
    if (!RequestInfoUrlMatch::operator()(record))
        return false;
    if (!headerText.empty() && record->requestHeaders.find(headerText) == std::wstring::npos)
        return false;
    return !record->postData.empty();
}

} // namespace ostrel
