/*
 * Tracks one browse through its states, with a single timer measuring how long the network has
 * been quiet. clear() resets the context and ends in begin(), which stamps the start time, trims
 * the kept request records and marks the end of the server log. Navigations and activity then
 * arrive through push(), completeXHR() and touch(), until setState(), setForcedCompletion() or
 * setBrowseComplete() reaches COMPLETE and freezes the quiet time. getLogContent() returns what
 * the log gained since the mark, so it depends on a mark having been set.
 */
#include "core/browser/BrowseContext.h"

#include "core/browser/BrowseEvent.h"
#include "core/browser/Browser.h"
#include "core/browser/FrameStack.h"
#include "core/model/PreferenceSource.h"
#include "base/CodePage.h"
#include "base/Logging.h"
#include "core/model/ScriptItem.h"

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <type_traits>
#include <utility>

namespace ostrel {

log4cpp::Category& BrowseContext::log = logCategory("BrowseContext");

namespace {
constexpr std::wstring_view STATE_CHANGE = L"%s ==> %s";
constexpr std::wstring_view MAX_INTERRUPTED = L"Max Interrupted Q Time = %d";
constexpr std::wstring_view XHR_COMPLETED = L"XMLHttpRequest completed - %s";
constexpr std::wstring_view INITIAL_DISPATCH = L"Initial Dispatch=0x%x";
constexpr std::wstring_view COMPARE_DISPATCH = L"Initial dispatch 0x%x vs provided dispatch 0x%x";
constexpr std::wstring_view CLEARING = L"Clearing context 0x%x";
constexpr std::wstring_view DISCARDING = L"discarding RequestInfo %s";
constexpr std::wstring_view MARKING_LOG = L"Marking server log file at position %d";
constexpr std::wstring_view LOG_ACCESS_FAILED = L"Unable to access server log file: %s";
constexpr std::wstring_view JAVASCRIPT_SCHEME = L"javascript:";

constexpr std::wstring_view PREF_MAX_CACHED_REQUESTS = L"MaxCachedRequests";
constexpr std::wstring_view PREF_SERVER_LOG_CAPTURE = L"Enable Server Log Capture";
constexpr std::wstring_view PREF_SERVER_LOG_LOCATION = L"Server Log File Location";

// Indexed by the BrowseState value, so the order must follow the enum.
constexpr std::wstring_view STATE_NAMES[]
    = { L"NEW", L"WAIT_RESPONSE", L"WAIT_COMPLETE", L"WAIT_QUIESCENCE", L"COMPLETE" };

bool startsWithIgnoreCase(std::wstring_view text, std::wstring_view prefix)
{
    // The length test must come first: std::equal walks the whole prefix and would run past a
    // shorter text.
    return text.size() >= prefix.size()
        && std::equal(prefix.begin(), prefix.end(), text.begin(), [](wchar_t a, wchar_t b) {
               return std::towlower(static_cast<wint_t>(a)) == std::towlower(static_cast<wint_t>(b));
           });
}

std::wstring frameText(const std::optional<FrameId>& frame) { return frame ? fromUtf8(frame->value) : std::wstring(); }
} // namespace

BrowseContext::BrowseContext(Browser* browser, PreferenceSource* preferences)
    : m_browser(browser)
    , m_requests(std::make_shared<RequestInfo::List>())
    , m_preferences(preferences)
{
    // begin(), reached from here, reads the request list and the preferences, so both members must
    // be set already.
    clear();
}

// Defined here because the item lists delete ScriptItem objects, a type the header only declares.
BrowseContext::~BrowseContext() = default;

std::shared_ptr<BrowseContext> BrowseContext::from(const std::shared_ptr<PlayedBrowse>& browse)
{
    return std::dynamic_pointer_cast<BrowseContext>(browse);
}

std::wstring BrowseContext::stringFromState(int state)
{
    if (state < NEW || state > COMPLETE)
        return L"UNKNOWN";
    return std::wstring(STATE_NAMES[state]);
}

// Leaves the timer and m_completionQuietMs alone. Code that enters COMPLETE through this method
// has to store the quiet time itself, as the two completion setters do.
void BrowseContext::changeState(BrowseState state)
{
    // Every browse changes state a few times: the names are made only when they are logged.
    if (state != m_state && logEnabled(log, log4cpp::Priority::INFO))
        logInfo(log, STATE_CHANGE, stringFromState(m_state), stringFromState(state));
    m_state = state;
}

void BrowseContext::setState(BrowseState state)
{
    // Setting the current state again must not restart the clock or overwrite the stored quiet
    // time. If WAIT_QUIESCENCE lasts 300 ms without activity before COMPLETE, quiescenceTimeMs()
    // keeps answering 300.
    if (state != m_state) {
        if (state == WAIT_QUIESCENCE)
            m_timer.start();
        else if (state == COMPLETE)
            m_completionQuietMs = m_timer.elapsedMs();
    }
    changeState(state);
}

void BrowseContext::touch()
{
    if (m_state == WAIT_QUIESCENCE) {
        // Must be read before the timer restarts below. Interruptions after 200 ms and then 150 ms
        // leave the maximum at 200; -1 means there was none.
        m_maxInterruptedQuiescenceTimeMs = std::max(m_maxInterruptedQuiescenceTimeMs, m_timer.elapsedMs());
        logInfo(log, MAX_INTERRUPTED, m_maxInterruptedQuiescenceTimeMs);
    }
    m_timer.start();
}

long BrowseContext::quiescenceTimeMs() const
{
    if (m_state == WAIT_QUIESCENCE)
        return m_timer.elapsedMs();
    if (m_state == COMPLETE)
        return m_completionQuietMs;
    return -1;
}

void BrowseContext::setForcedCompletion(bool forced)
{
    // An already completed browse keeps its quiet time and changes only the flag. Passing false
    // still completes a browse that is under way.
    if (m_state != COMPLETE) {
        m_completionQuietMs = m_timer.elapsedMs();
        changeState(COMPLETE);
    }
    m_forcedCompletion = forced;
}

void BrowseContext::setBrowseComplete(bool complete)
{
    // Runs even when the state is already COMPLETE, so a repeated call picks up records captured
    // since the previous one.
    RequestInfo::since(*m_requests, m_browseBeginTimeMs);
    // Records from now on belong to a later collection; one stamped exactly now is taken twice.
    m_browseBeginTimeMs = RequestInfo::now();
    if (m_state != COMPLETE) {
        m_completionQuietMs = m_timer.elapsedMs();
        changeState(COMPLETE);
    }
    m_browseComplete = complete;
}

// Not everything is reset: post data, headers, form encoding and the new window size keep their
// values until they are set again. Request records are only trimmed, in begin().
void BrowseContext::clear()
{
    logDebug(log, CLEARING, static_cast<const void*>(this));
    m_navigations.clear();
    m_xmlHttpRequests.clear();
    m_initialNavigation.setDocumentComplete(false);
    m_initialNavigation.setTargetFrame(L"");
    m_initialNavigation.setUrl(L"");
    m_lastDocumentCompleted.clear();
    m_maxInterruptedQuiescenceTimeMs = -1;
    m_initialDispatch.reset();
    m_initialDispatchComplete = false;
    m_browseComplete = false;
    m_errorFlag = false;
    m_forcedCompletion = false;
    m_errorCode = 0;
    m_durationMs = -1;
    changeState(NEW);
    m_completionQuietMs = 0;
    m_downloads.clear();
    m_errors.clear();
    m_messages.clear();
    m_opener.reset();
    m_event.reset();
    m_mouseOverEvent.reset();
    m_rawClickEvent.reset();
    m_dispatches.clear();
    m_readyState.clear();
    begin();
}

void BrowseContext::restart()
{
    logDebug(log, CLEARING, static_cast<const void*>(this));
    begin();
}

void BrowseContext::begin()
{
    m_browseBeginTimeMs = RequestInfo::now();
    m_timer.start();
    // A negative preference keeps every record: the count is compared as an unsigned number.
    const int keep = m_preferences ? m_preferences->getInt(PREF_MAX_CACHED_REQUESTS, DEFAULT_MAX_CACHED_REQUESTS) : 0;
    const auto limit = static_cast<std::size_t>(static_cast<unsigned>(keep));
    if (m_requests->size() > limit) {
        // With 9 records and a limit of 6, the first 3 go. The list is trimmed in place, so
        // whoever holds the pointer from getRequests() sees it shrink too.
        const std::size_t discard = m_requests->size() - limit;
        for (std::size_t i = 0; i < discard; ++i)
            logDebug(log, DISCARDING, (*m_requests)[i] ? (*m_requests)[i]->url : std::wstring());
        m_requests->erase(m_requests->begin(), m_requests->begin() + static_cast<std::ptrdiff_t>(discard));
    }
    markServerLogFilePosition();
}

void BrowseContext::initialize(const std::shared_ptr<BrowseContext>& other)
{
    // Taking over itself would insert a vector's own range into that vector and make the context
    // hold a shared pointer to itself, so that it would never be freed.
    if (!other || other.get() == this)
        return;
    m_navigations.insert(m_navigations.end(), other->m_navigations.begin(), other->m_navigations.end());
    m_initialNavigation = other->m_initialNavigation;
    m_postData = other->m_postData;
    m_headers = other->m_headers;
    m_event = other->m_event;
    // Keeps the opener's context alive as long as this one refers to it.
    m_openerContext = other;
    // With the opener's start time, setBrowseComplete() also collects records captured before this
    // window took over.
    m_browseBeginTimeMs = other->m_browseBeginTimeMs;
    m_maxInterruptedQuiescenceTimeMs = other->m_maxInterruptedQuiescenceTimeMs;
    // The opener's records first; the lists stay separate, the records are shared.
    m_requests->insert(m_requests->begin(), other->m_requests->begin(), other->m_requests->end());
    m_dispatches.insert(m_dispatches.begin(), other->m_dispatches.begin(), other->m_dispatches.end());
}

// A navigation is handed in and its list grows by moves: a record that could only be copied
// would cost an allocation for each of its addresses every time.
static_assert(std::is_nothrow_move_constructible_v<BrowserNavigation>);

void BrowseContext::push(BrowserNavigation navigation)
{
    // The URL has to be examined before the navigation is moved into the list. Any other scheme
    // returns the browse to WAIT_RESPONSE, even from COMPLETE.
    if (!startsWithIgnoreCase(navigation.getUrl(), JAVASCRIPT_SCHEME))
        changeState(WAIT_RESPONSE);
    m_navigations.push_back(std::move(navigation));
}

bool BrowseContext::containsNavigation(std::wstring_view url) const
{
    return std::any_of(m_navigations.begin(), m_navigations.end(),
        [url](const BrowserNavigation& navigation) { return navigation.getUrl() == url; });
}

bool BrowseContext::completeXHR(std::wstring_view url, const RequestInfo::Ptr& record)
{
    const auto entry
        = std::find_if(m_xmlHttpRequests.begin(), m_xmlHttpRequests.end(), [&](const BrowserNavigation& xhr) {
              // Completed entries are skipped, so two requests for the same URL are closed one by
              // one, in list order, by two responses. The record's own URL serves as a second key
              // when the given one does not match.
              return !xhr.getNavigationComplete() && (xhr.getUrl() == url || (record && xhr.getUrl() == record->url));
          });
    if (entry == m_xmlHttpRequests.end())
        return false;
    entry->setNavigationComplete(true);
    logDebug(log, XHR_COMPLETED, url);
    touch();
    if (record)
        entry->setPostData(std::string(record->postData.begin(), record->postData.end()));
    return true;
}

void BrowseContext::setInitialDispatch(const FrameId& frame)
{
    if (m_initialDispatch)
        return;
    logDebug(log, INITIAL_DISPATCH, fromUtf8(frame.value));
    m_initialDispatch = frame;
    m_xmlHttpRequests.clear();
}

bool BrowseContext::IsInitialDispatch(const FrameId& frame) const
{
    logDebug(log, COMPARE_DISPATCH, frameText(m_initialDispatch), fromUtf8(frame.value));
    return !m_initialDispatch || *m_initialDispatch == frame;
}

bool BrowseContext::isPassive() const { return m_browser && m_browser->supportsDispatchPtr() && !m_initialDispatch; }

void BrowseContext::addError(std::unique_ptr<ScriptItem> error)
{
    if (error)
        m_errors.push_back(std::move(error));
}

void BrowseContext::addMessage(std::unique_ptr<ScriptItem> message)
{
    if (message)
        m_messages.push_back(std::move(message));
}

bool BrowseContext::serverLogEnabled() const
{
    return m_preferences && m_preferences->getInt(PREF_SERVER_LOG_CAPTURE) != 0;
}

void BrowseContext::markServerLogFilePosition()
{
    if (!serverLogEnabled())
        return;
    // The file stays open between browses. If opening fails, m_logFile remains unset and the next
    // mark tries again with the path then configured.
    if (!m_logFile) {
        const std::wstring path = m_preferences->getString(PREF_SERVER_LOG_LOCATION);
        auto file = std::make_shared<std::ifstream>(std::filesystem::path(path), std::ios::binary);
        if (!file->is_open()) {
            logWarn(log, LOG_ACCESS_FAILED, path);
            return;
        }
        m_logFile = std::move(file);
    }
    // An earlier read that hit the end leaves the stream in a failed state, in which seeking would
    // not work.
    m_logFile->clear();
    m_logFile->seekg(0, std::ios::end);
    const std::streamoff end = m_logFile->tellg();
    // tellg() reports failure as -1; the previous mark then stays in force.
    if (end < 0) {
        logWarn(log, LOG_ACCESS_FAILED, L"seek failed");
        return;
    }
    m_logFilePosition = static_cast<std::uint64_t>(end);
    logDebug(log, MARKING_LOG, m_logFilePosition);
}

// Does not move the mark: a second call starts at the same place and also returns what was written
// in between.
std::wstring BrowseContext::getLogContent()
{
    if (!serverLogEnabled() || !m_logFile)
        return {};
    m_logFile->clear();
    m_logFile->seekg(0, std::ios::end);
    const std::streamoff end = m_logFile->tellg();
    if (end < 0) {
        logWarn(log, LOG_ACCESS_FAILED, L"seek failed");
        return {};
    }
    // A log that shrank since the mark was rotated or truncated: what it holds now is all new.
    const auto length = static_cast<std::uint64_t>(end);
    // With the mark at 1000, an end of 1500 gives 500 bytes from 1000, while an end of 400 gives
    // all 400 bytes from 0.
    const std::uint64_t from = length < m_logFilePosition ? 0 : m_logFilePosition;
    // When more than the limit was written, this takes the part right after the mark, not the
    // latest lines.
    const std::uint64_t count = std::min(length - from, MAX_LOGFILE_READ);
    if (count == 0)
        return {};
    std::string bytes(static_cast<std::size_t>(count), '\0');
    m_logFile->seekg(static_cast<std::streamoff>(from));
    m_logFile->read(bytes.data(), static_cast<std::streamsize>(count));
    // The read may deliver fewer bytes than asked for, for instance if the file shrank meanwhile;
    // the unused zero bytes are cut off.
    bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(m_logFile->gcount(), 0)));
    return ansiToWide(bytes);
}

// Until the next mark reopens the file, getLogContent() returns an empty text.
void BrowseContext::resetLogFile() { m_logFile.reset(); }

} // namespace ostrel
