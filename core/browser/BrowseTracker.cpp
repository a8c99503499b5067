#include "core/browser/BrowseTracker.h"
#include "core/browser/PageCapability.h"

#include "core/browser/Browser.h"
#include "core/model/PreferenceSource.h"
#include "core/model/ScriptDocument.h"
#include "base/GenericException.h"
#include "base/Logging.h"

#include <algorithm>

namespace ostrel {

log4cpp::Category& BrowseTracker::log = logCategory("BrowseTracker");

namespace {

const wchar_t* const LOADING_TEXT = L"Loading URL %s";
const wchar_t* const COMPLETED_TEXT = L"Url %s completed - browser state now complete after %d ms";
const wchar_t* const INCOMPLETE_TEXT = L"Url %s complete but frame hierarchy incomplete";
const wchar_t* const CHECKING_TEXT = L"Checking current quiescence time %d against set quiescence time %d";
const wchar_t* const NOT_COMPLETE_TEXT = L"Browser state not complete after quiescence expired";
const wchar_t* const FORCING_TEXT = L"Forcing WAIT_QUIESCENCE state due to browse context in WAIT_COMPLETE even though "
                                    L"all frames have readyState Complete for > %d ms";
const wchar_t* const STALLED_TEXT = L"Browser in state %s with no activity for %d ms but some frames not complete";
const wchar_t* const INTERACTIVE_TEXT
    = L"Forcing WAIT_QUIESCENCE state: every frame at least interactive and no activity for %d ms";
// The lowest readyState of the page's frames that can be read.
const wchar_t* const LOWEST_READY_STATE_SCRIPT = LR"((() => {
    const rank = { uninitialized: 0, loading: 1, loaded: 2, interactive: 3, complete: 4 };
    let lowest = 'complete';
    (function walk(w) {
        try { const state = w.document.readyState; if (rank[state] < rank[lowest]) lowest = state; } catch (e) {}
        for (let i = 0; i < w.frames.length; ++i) walk(w.frames[i]);
    })(window);
    return lowest;
})())";
const wchar_t* const OPEN_XHRS_TEXT
    = L"XMLHttpRequests still open no longer hold the browse: no network activity for %d ms";
const wchar_t* const WAITING_FOR_WINDOW_TEXT = L"Browse quiet, but another view of the document is in state %s";
const wchar_t* const UNINITIALISED_TEXT = L"Attempt to check ready state on unintialized browser instance";
const wchar_t* const NAVIGATION_ERROR_TEXT = L"Error %d received for URL [%s] in frame [%s]";

} // namespace

BrowseTracker::BrowseTracker(Browser& browser, OpenXhrs openXhrs)
    : m_browser(browser)
    , m_openXhrs(openXhrs)
    , m_context(std::make_shared<BrowseContext>(&browser, nullptr))
{
}

BrowseTracker::~BrowseTracker() { m_context->resetBrowser(); }

DevToolsPage::Callbacks BrowseTracker::pageCallbacks(BrowserEvents events)
{
    const auto forward = [](auto handler) {
        return [handler = std::move(handler)](const auto& value) {
            if (handler)
                handler(value);
        };
    };
    return DevToolsPage::Callbacks { [this](const FrameId& frame) { onStartedLoading(frame); },
        [this, loaded = std::move(events.documentLoaded)](const FrameId& frame, const std::wstring& url) {
            if (loaded)
                loaded(frame);
            onDocumentComplete(url);
        },
        [](const FrameId&, const std::wstring& url) { logInfo(log, LOADING_TEXT, url); },
        [this] {
            m_context->touch();
            m_sinceActivity.start();
        },
        [this](const NetworkCapture::DocumentFailure& failure) { onDocumentFailed(failure); },
        forward(std::move(events.scriptError)),
        [this, started = std::move(events.requestStarted)](const NetworkCapture::CapturedRequest& request) {
            // A browse the view begins itself (an address typed into the bar, a link followed) is
            // announced by its first request, before the page starts loading: time it from there,
            // not from when the last browse ended.
            if (m_context->getState() == BrowseContext::NEW)
                m_timer.start();
            if (started)
                started(request);
        },
        forward(std::move(events.requestFinished)), {} }; // the message boxes are the browser's own
}

void BrowseTracker::followOpener(const BrowseTracker& opener)
{
    m_context->setContinueOnDocumentComplete(opener.m_context->getContinueOnDocumentComplete());
    m_context->setState(opener.m_context->getState());
    m_context->initialize(opener.m_context);
    m_quiescenceSource = opener.m_quiescenceSource;
}

void BrowseTracker::navigate(DevToolsPage& page, const NavigationRequest& request)
{
    const std::string postText(request.postData.begin(), request.postData.end());
    const BrowserNavigation navigation(request.url, request.targetFrame, postText);
    m_context->setInitialNavigation(navigation);
    m_context->push(navigation);
    m_context->setState(BrowseContext::WAIT_RESPONSE);
    m_browser.announceStarted(m_context);
    m_timer.start();
    m_sinceActivity.start();
    m_navigationStarted = false;
    m_stalledPage = false;
    page.navigate(request);
}

void BrowseTracker::resetState(DevToolsPage* page)
{
    if (page)
        m_firstRequestOfBrowse = page->capture().nextRequestNumber();
    m_context->clear();
    m_timer.start();
    m_stalledPage = false;
}

PageRequestCounts BrowseTracker::requestCounts(DevToolsPage& page) const
{
    return page.capture().requestsFrom(m_firstRequestOfBrowse);
}

bool BrowseTracker::isPageComplete(DevToolsPage* page)
{
    if (!page) {
        logError(log, UNINITIALISED_TEXT);
        return true;
    }
    return page->isComplete();
}

void BrowseTracker::onStartedLoading(const FrameId& frame)
{
    m_context->setInitialDispatch(frame); // kept only when the browse has none yet
    // Any document starting to load (the page's or the tester's own navigations included) is a
    // browse again.
    m_navigationStarted = true;
    m_stalledPage = false;
    m_context->touch();
    m_sinceActivity.start();
    if (m_context->getState() == BrowseContext::NEW) {
        // A browse the page or the tester began (a click, a form sent) is timed from here, not
        // from when the last browse ended: the time between is the tester's, not the server's.
        m_timer.start();
        m_browser.announceStarted(m_context);
    }
    m_context->setState(BrowseContext::WAIT_RESPONSE);
}

void BrowseTracker::onDocumentComplete(const std::wstring& url)
{
    m_context->touch();
    m_sinceActivity.start();
    if (!m_navigationStarted)
        return; // the end of a load from before the current navigation
    if (!m_browser.checkCompleteState()) {
        logDebug(log, INCOMPLETE_TEXT, url);
        return;
    }
    logInfo(log, COMPLETED_TEXT, m_browser.getCurrentLocation(), m_timer.elapsedMs());
    m_context->setDurationMs(m_timer.elapsedMs());
    const auto state = m_context->getState();
    if (state == BrowseContext::WAIT_RESPONSE || state == BrowseContext::WAIT_COMPLETE)
        m_context->setState(BrowseContext::WAIT_QUIESCENCE);
}

void BrowseTracker::onDocumentFailed(const NetworkCapture::DocumentFailure& failure)
{
    logInfo(log, NAVIGATION_ERROR_TEXT, failure.status, failure.url.empty() ? failure.errorText : failure.url,
        failure.frame.value);
    m_context->setErrorFlag(true);
    // Chromium may abandon an error answer without a body for an error page of its own, which the
    // network reports as a second failure of the same document: the HTTP status stands.
    const bool sameDocument = failure.status == 0 && failure.url == m_lastFailure.url && m_lastFailure.status > 0;
    if (!sameDocument)
        m_context->setErrorCode(static_cast<std::uint32_t>(failure.status));
    m_lastFailure = failure;
}

bool BrowseTracker::hasOpenXhr() const
{
    const auto& requests = m_context->getXMLHttpRequests();
    return std::any_of(requests.begin(), requests.end(),
        [](const BrowserNavigation& request) { return !request.getNavigationComplete(); });
}

long BrowseTracker::requiredQuietMs() const
{
    return m_quiescenceSource ? m_quiescenceSource() : DEFAULT_QUIESCENCE_MS;
}

bool BrowseTracker::isQuietEnough(long quietMs) const
{
    // An XMLHttpRequest the page has open holds the browse, however quiet the network.
    return quietMs > requiredQuietMs() && !(m_openXhrs == OpenXhrs::HoldTheBrowse && hasOpenXhr());
}

bool BrowseTracker::isBusy() const
{
    const auto state = m_context->getState();
    if (state == BrowseContext::NEW || state == BrowseContext::COMPLETE)
        return false;
    return state != BrowseContext::WAIT_QUIESCENCE || !isQuietEnough(m_context->quiescenceTimeMs());
}

long BrowseTracker::incompletePageMs()
{
    if (m_incompletePageSource)
        return m_incompletePageSource();
    if (!m_incompletePageMs) {
        ScriptDocument* document = m_browser.getDocument();
        PreferenceSource* preferences = document ? document->getPreferences() : nullptr;
        m_incompletePageMs = preferences ? preferences->getInt(INCOMPLETE_PAGE_TIME, INCOMPLETE_PAGE_TIME_DEFAULT)
                                         : INCOMPLETE_PAGE_TIME_DEFAULT;
    }
    return *m_incompletePageMs;
}

std::wstring BrowseTracker::lowestReadyState()
{
    try {
        if (auto state = m_browser.require<PageCapability>(BrowserCapability::Scripts)
                             .evaluateText(FrameId {}, LOWEST_READY_STATE_SCRIPT))
            return std::move(*state);
    } catch (const GenericException& error) {
        logDebug(log, L"The page's ready state could not be read: %s", error.getMessage());
    }
    return L"complete";
}

void BrowseTracker::forceQuietWhenStalled()
{
    const long quiet = m_sinceActivity.elapsedMs();
    const long limit = incompletePageMs();
    if (!m_navigationStarted || quiet < limit)
        return;
    if (m_browser.checkCompleteState()) {
        logInfo(log, FORCING_TEXT, limit);
        m_context->setState(BrowseContext::WAIT_QUIESCENCE);
        return;
    }
    const std::wstring lowest = lowestReadyState();
    m_context->setReadyState(lowest);
    if (lowest != L"interactive") {
        logDebug(log, STALLED_TEXT, BrowseContext::stringFromState(m_context->getState()), quiet);
        return;
    }
    logInfo(log, INTERACTIVE_TEXT, limit);
    m_stalledPage = true;
    m_context->setState(BrowseContext::WAIT_QUIESCENCE);
}

std::optional<std::chrono::milliseconds> BrowseTracker::untilQuiet() const
{
    if (m_context->getState() != BrowseContext::WAIT_QUIESCENCE)
        return std::nullopt;
    const long quiet = m_context->quiescenceTimeMs();
    const long required = requiredQuietMs();
    if (quiet > required)
        return std::nullopt;
    // Quiet enough is longer than the required time: a millisecond past it.
    return std::chrono::milliseconds(required - quiet + 1);
}

void BrowseTracker::checkCompletion()
{
    const auto state = m_context->getState();
    if (state == BrowseContext::WAIT_RESPONSE || state == BrowseContext::WAIT_COMPLETE)
        forceQuietWhenStalled();
    if (m_context->getState() != BrowseContext::WAIT_QUIESCENCE)
        return;
    const long quiet = m_context->quiescenceTimeMs();
    logInfo(log, CHECKING_TEXT, quiet, requiredQuietMs());
    if (!isQuietEnough(quiet)) {
        // An open XMLHttpRequest holds the browse no longer than a frame that never finishes: one
        // whose end the page's session never hears of (a keepalive request the page sent as it was
        // left goes on without it) would hold it, and every browse after it, for ever.
        const long silent = m_sinceActivity.elapsedMs();
        if (quiet <= requiredQuietMs() || !hasOpenXhr() || silent < incompletePageMs())
            return;
        logInfo(log, OPEN_XHRS_TEXT, silent);
    }
    if (const BrowseContext* busy = m_completionHold ? m_completionHold() : nullptr) {
        logDebug(log, WAITING_FOR_WINDOW_TEXT, BrowseContext::stringFromState(busy->getState()));
        return;
    }
    if (!m_stalledPage && !m_browser.checkCompleteState()) {
        logInfo(log, NOT_COMPLETE_TEXT);
        m_context->touch();
        return;
    }
    m_context->setBrowseComplete(true);
    m_context->setForcedCompletion(true);
    if (m_beforeCompletion)
        m_beforeCompletion();
    m_browser.announceComplete(m_context);
}

} // namespace ostrel
