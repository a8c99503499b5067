/*
 * Turns what the tester does in the browsers into script items while the engine records. A new
 * browse puts a Navigation or a placeholder request into the recording step; its completion starts
 * a short wait, after which the tick has confirmComplete capture the Navigation or replace the
 * placeholder by a full Request. browseContext, recordingItemId and completionPending carry a
 * browse through these steps, and confirmComplete clears them at its end. Passive navigations wait
 * in a slot of their own until the tick finds them old enough. XMLHttpRequests made outside a page
 * load are matched to their responses through pendingXhrs.
 */
#include "app/browserhost/Recording.h"
#include "core/browser/PageCapability.h"

#include "app/browserhost/FormChanges.h"
#include "app/browserhost/Idle.h"
#include "app/browserhost/LoadedFormStates.h"
#include "app/browserhost/Playing.h"
#include "app/browserhost/RecordFilters.h"
#include "app/browserhost/RecordingHost.h"
#include "app/browserhost/RecordingRequest.h"
#include "app/items/checks/Timer.h"
#include "app/items/http/Parameter.h"
#include "app/items/http/Request.h"
#include "core/browser/BrowseContext.h"
#include "core/browser/BrowseEvent.h"
#include "core/browser/Browser.h"
#include "core/browser/FormPopulator.h"
#include "core/browser/Navigation.h"
#include "core/browser/RequestInfo.h"
#include "core/browser/RequestUtils.h"
#include "core/browser/Response.h"
#include "core/browser/ResponseFiling.h"
#include "core/engine/Script.h"
#include "core/engine/ScriptEngine.h"
#include "core/engine/Step.h"
#include "core/model/MiscFolders.h"
#include "core/model/PreferenceSource.h"
#include "core/model/ScriptDocument.h"
#include "core/browser/BrowserDocument.h"
#include "core/engine/PlayDocument.h"
#include "base/GenericException.h"
#include "base/Logging.h"

#include <boost/algorithm/string/predicate.hpp>

#include <algorithm>
#include <optional>
#include <cwctype>

namespace ostrel {

log4cpp::Category& Recording::log = logCategory("Recording");

namespace {

const wchar_t* const TIMER_DOCUMENTATION = L"<p>This timer waits for an autocomplete window to appear which may occur "
                                           L"when the previous Form Populator executes</p>";
constexpr std::wstring_view REFERER_HEADER = L"Referer:";

// Header names as HTTP/1.1 spells them ("user-agent" of an HTTP/2 capture becomes "User-Agent"),
// so that what matches names exactly finds them.
std::wstring canonicalHeaderNames(std::wstring_view raw)
{
    std::wstring headers(raw);
    std::size_t start = 0;
    while (start < headers.size()) {
        std::size_t end = headers.find(L'\n', start);
        if (end == std::wstring::npos)
            end = headers.size();
        const std::size_t colon = headers.find(L':', start);
        // The search may find the colon of a later line; the test against end keeps a line without
        // a colon as it is.
        if (colon != std::wstring::npos && colon < end) {
            bool wordStart = true;
            for (std::size_t i = start; i < colon; ++i) {
                wchar_t& c = headers[i];
                // Letters are raised but none is lowered: "x-request-ID" becomes "X-Request-ID".
                // The loop stops at the colon, so the value keeps its spelling.
                c = wordStart ? static_cast<wchar_t>(std::towupper(c)) : c;
                wordStart = c == L'-';
            }
        }
        start = end + 1;
    }
    return headers;
}

} // namespace

// m_host stays null when the engine has no document or the document offers no RecordingHost. enter
// then connects no signal, and recordingStep gives null.
Recording::Recording(ScriptEngine& engine)
    : BaseState(engine)
    , m_host(engine.getDocument() ? engine.getDocument()->find<RecordingHost>() : nullptr)
{
}

Recording::~Recording() = default;

PlayDocument& Recording::document() const { return *m_engine.getDocument(); }

Step* Recording::recordingStep() const { return m_host ? m_host->getRecordingStep() : nullptr; }

long Recording::nowMs() const { return m_engine.getClock()->nowMs(); }

int Recording::preference(std::wstring_view name, int defaultValue) const
{
    PreferenceSource* preferences = document().getPreferences();
    return preferences ? preferences->getInt(name, defaultValue) : defaultValue;
}

bool Recording::isRecordFiltered(std::wstring_view text) const
{
    return RecordFilters::isFiltered(document().getPreferences(), text);
}

bool Recording::isInternalPage(std::wstring_view url)
{
    if (url.starts_with(L"about:"))
        return true;
    // The program's own pages (the start page, the help) are files of its installation.
    constexpr std::wstring_view FILE_SCHEME = L"file://";
    if (!boost::algorithm::istarts_with(url, FILE_SCHEME))
        return false;
    const std::wstring install = MiscUtils::getInstallDirectory();
    if (install.empty())
        return false;
    // "+" stands for itself in a path: only the %XX escapes are read.
    std::wstring path;
    // Escaping "+" first makes unescape give it back instead of a space: "/opt/a+b/x%20y" becomes
    // "/opt/a%2Bb/x%20y" and then "/opt/a+b/x y".
    for (const wchar_t c : url.substr(FILE_SCHEME.size()))
        path += c == L'+' ? std::wstring(L"%2B") : std::wstring(1, c);
    RequestUtils::unescape(path, L"utf-8");
    // The added slash ends the directory name: with "/opt/app" installed, "/opt/app2/index.html"
    // is not an internal page.
    return path.starts_with(install + L"/");
}

// A return inside the action leaves the action only, and the caller goes on after this call. What
// the action had changed before an exception stays changed; nothing is rolled back.
template <typename Action> void Recording::guarded(const wchar_t* what, Action&& action) noexcept
{
    // Browser signals and the tick come from the event loop: nothing may go back into it.
    try {
        action();
    } catch (const GenericException& error) {
        logError(log, L"%s failed: %s", what, error.getMessage());
    } catch (const std::exception& error) {
        logError(log, L"%s failed: %s", what, error.what());
    } catch (...) {
        logError(log, L"%s failed", what);
    }
}

bool Recording::play()
{
    m_engine.changeState(std::make_shared<Playing>(m_engine));
    return true;
}

void Recording::stop() { m_engine.changeState(std::make_shared<Idle>(m_engine)); }

ScriptEngineState* Recording::enter()
{
    if (!m_host) {
        logWarn(log, L"The document cannot record: nothing will be recorded");
        return nullptr;
    }
    m_host->resetBrowsers();
    PlayDocument& doc = document();
    // Connected only when there is no connection yet: a second slot would handle the same browse
    // twice.
    if (!newBrowseConnection.connected())
        newBrowseConnection
            = m_host->getNewBrowseSignal().connect([this](std::shared_ptr<BrowseContext> c) { onNewBrowse(c); });
    if (!navigationCompleteConnection.connected())
        navigationCompleteConnection = doc.navigationCompleteSignal.connect(
            [this](const std::shared_ptr<PlayedBrowse>& c) { onNavigationComplete(BrowseContext::from(c)); });
    if (!passiveNavigationConnection.connected())
        passiveNavigationConnection = m_host->getPassiveNavigationSignal().connect(
            [this](std::shared_ptr<BrowseContext> c) { onPassiveNavigation(c); });
    xhrRequestConnection = doc.get<BrowserDocument>().xhrRequestSignal.connect(
        [this](std::shared_ptr<BrowseContext> c, std::wstring url) { onXhrRequest(c, url); });
    xhrResponseConnection = doc.get<BrowserDocument>().xhrResponseSignal.connect(
        [this](std::shared_ptr<BrowseContext> c, std::shared_ptr<RequestInfo> r, std::wstring url) {
            onXhrResponse(c, r, url);
        });
    return nullptr;
}

void Recording::leave()
{
    // Keeps this state alive while a completion below replaces nothing but may update views.
    const auto self = shared_from_this();
    // The order matters: pending XMLHttpRequests are settled and the browse signals cut before the
    // completion, so nothing confirmComplete sets off can start another recording through these
    // slots. The forced flag makes confirmComplete skip the browser's own completeness check,
    // since a state being left cannot wait for a later tick.
    guarded(L"Leaving the recording state", [&] {
        flushPendingXhrs();
        newBrowseConnection.disconnect();
        navigationCompleteConnection.disconnect();
        passiveNavigationConnection.disconnect();
        if (browseContext) {
            browseContext->setForcedCompletion(true);
            confirmComplete();
        }
    });
    // Outside the guarded action, so these two are cut even when a step in it has thrown.
    xhrRequestConnection.disconnect();
    xhrResponseConnection.disconnect();
}

void Recording::completeBrowseInProgress()
{
    const auto self = shared_from_this();
    guarded(L"Completing the browse in progress", [&] {
        // The placeholder decides whether there is anything to complete. newBrowse makes none in
        // navigation record mode, so a Navigation in progress is not forced from here.
        RecordingRequest* placeholder = findRecordingRequest(document().getScript());
        if (!placeholder)
            return;
        // The placeholder keeps the context it was made with, which serves when this state holds
        // none.
        if (!browseContext)
            browseContext = placeholder->getBrowseContext();
        if (!browseContext)
            return;
        browseContext->setForcedCompletion(true);
        confirmComplete();
    });
}

void Recording::onNewBrowse(const std::shared_ptr<BrowseContext>& context)
{
    guarded(L"Recording a new browse", [&] { newBrowse(context); });
}

void Recording::onNavigationComplete(const std::shared_ptr<BrowseContext>& context)
{
    guarded(L"Recording a completed navigation", [&] { navigationComplete(context); });
}

void Recording::newBrowse(const std::shared_ptr<BrowseContext>& context)
{
    // While a completion waits for its confirmation, a further browse is dropped, so it cannot
    // replace the context about to be confirmed.
    if (completionPending || !context || !m_host || isInternalPage(context->getInitialNavigation().getUrl()))
        return;
    // Taken over before it is known whether the browse will be recorded: one that is filtered or
    // ignored below is still the current context. It also displaces a waiting passive navigation.
    browseContext = context;
    passiveBrowseContext.reset();
    flushPendingXhrs();
    const BrowserNavigation& initial = context->getInitialNavigation();
    logInfo(log, L"Recording to %s, frame = [%s]", initial.getUrl(), initial.getTargetFrame());
    Step* step = recordingStep();
    ScriptItem* recorded = nullptr;
    if (m_host->isNavigationRecordMode()) {
        if (!step)
            return;
        // Several browses can follow from one click. While recordingItemId still names a
        // Navigation in the script, or once the event behind this browse is marked as recorded, no
        // second item is added.
        ScriptItem* current = recordingItemId ? document().getScript()->find(recordingItemId) : nullptr;
        const std::shared_ptr<BrowseEvent> event = context->getEvent();
        if (dynamic_cast<Navigation*>(current) || (event && event->recorded))
            return;
        if (std::unique_ptr<Navigation> navigation = recordNavigation(context)) {
            recorded = step->addItem(std::move(navigation));
            if (event)
                event->recorded = true;
            m_host->setModifiedFlag(true);
            recordingItemId = recorded->getId();
        }
    } else if (!step) {
        logWarn(log, L"Cannot record new item:  no current recording Step");
    } else if (findRecordingRequest(step)) {
        logDebug(log, L"Ignoring new browse: existing recording request in progress");
    } else if (isRecordFiltered(initial.getUrl())) {
        logDebug(log, L"Ignoring request %s: matched record exclusion filter", initial.getUrl());
    } else {
        logInfo(log, L"Recording new Request");
        // Headers that lack a referer get the one of the navigation as a full line with CR LF.
        // This happens before the placeholder is made, because the Request takes its headers from
        // there later.
        if (!initial.getReferer().empty() && context->getHeaders().find(REFERER_HEADER) == std::wstring::npos)
            context->setHeaders(context->getHeaders() + L"Referer: " + initial.getReferer() + L"\r\n");
        auto placeholder = std::make_unique<RecordingRequest>(
            &document(), initial.getUrl(), initial.getTargetFrame(), context->getHeaders(), context);
        // The page the browse leaves holds the form it sends: its password fields, read now,
        // mark the request's parameters once the browse completes (the page is gone by then).
        placeholder->setPasswordFields(m_host->getLoadedFormStates().passwordFields(context->getBrowser()));
        step->addItem(std::move(placeholder));
    }
    // The views get the item for a Navigation only; for a placeholder, and for a browse that was
    // filtered or ignored, recorded is still null.
    document().updateViews(HINT_ITEM_RECORDED, recorded);
}

void Recording::navigationComplete(const std::shared_ptr<BrowseContext>& context)
{
    if (!context || isInternalPage(context->getInitialNavigation().getUrl()))
        return;
    // A further completion restarts the wait: after completions at 1000 and 1200 ms the tick
    // confirms once, no earlier than 1200 plus CONFIRMATION_MS. A forced completion does not wait
    // for the tick.
    completionPending = true;
    browseContext = context;
    if (context->getForcedCompletion())
        confirmComplete();
    else
        completionStartMs = nowMs();
}

ScriptEngineState* Recording::tick()
{
    const auto self = shared_from_this();
    guarded(L"Recording tick", [&] {
        if (completionPending) {
            if (nowMs() - completionStartMs >= CONFIRMATION_MS)
                confirmComplete();
            // A waiting completion holds back the passive navigation, even in the tick that
            // confirms it.
            return;
        }
        // Two conditions have to hold: the candidate is older than the preferred timeout, and
        // RequestInfo reports more than 500 ms of quiescence. The preference is read anew here, so
        // a changed timeout applies to a candidate already waiting.
        if (passiveBrowseContext && nowMs() - passiveStartMs > preference(PASSIVE_TIMEOUT, PASSIVE_TIMEOUT_DEFAULT)
            && RequestInfo::quiescenceTimeMs() > 500)
            recordPassiveNavigation();
    });
    return nullptr;
}

void Recording::onPassiveNavigation(const std::shared_ptr<BrowseContext>& context)
{
    if (!m_host || !m_host->isNavigationRecordMode() || preference(RECORD_PASSIVE, RECORD_PASSIVE_DEFAULT) == 0)
        return;
    // A passive navigation is a candidate only while no browse is in progress or waiting for
    // confirmation. A later candidate replaces the earlier one and restarts its time.
    if (!browseContext && !completionPending) {
        passiveBrowseContext = context;
        passiveStartMs = nowMs();
    }
}

void Recording::recordPassiveNavigation()
{
    const std::shared_ptr<BrowseContext> context = passiveBrowseContext;
    // Cleared before the work, so a failure below does not make the next tick try the same
    // navigation again.
    passiveBrowseContext.reset();
    if (Step* step = recordingStep()) {
        std::optional<FormStates> compared;
        if (std::unique_ptr<Navigation> navigation = recordNavigation(context, &compared)) {
            navigation->setIsPassive(true);
            Browser* browser = context->getBrowser();
            // What the populators just recorded is the page's state from here on: the forms as
            // they were compared, at the tester's click. A capture now would take in what the
            // tester typed since the click (a field filled at once, a password put in by a
            // manager) and no populator would ever hold it.
            if (browser && browser == document().get<BrowserDocument>().getPrimaryBrowser()) {
                if (compared)
                    m_host->getLoadedFormStates().store(browser, std::move(*compared));
                else
                    m_host->getLoadedFormStates().capture(&document(), *browser);
            }
            context->setBrowseComplete(true);
            const std::shared_ptr<BrowseEvent> event
                = navigation->capture(context, [](ScriptDocument* doc, const RequestInfo& record) {
                      auto request = std::make_unique<Request>(doc, record);
                      request->setActive(false); // only waited for, never played by itself
                      return request;
                  });
            // A change made through a SELECT element is kept only while the record keys are held,
            // and a navigation without an event is not kept. The populators that recordNavigation
            // added before stay in the step either way.
            const bool select = event && boost::algorithm::iequals(event->tag, L"SELECT");
            if (event && (!select || m_host->areRecordKeysHeld())) {
                step->addItem(std::move(navigation));
                // The mark makes newBrowse skip a later browse that comes from the same event.
                event->recorded = true;
            }
        }
    }
    document().updateViews(HINT_RECORDING_DONE, nullptr);
}

void Recording::confirmComplete()
{
    // Cleared first, so new browses are accepted again however this method ends. If the browser is
    // not complete yet, the return below keeps browseContext and recordingItemId, and the next
    // completed navigation starts the wait anew.
    completionPending = false;
    if (!browseContext)
        return;
    logInfo(log, L"Confirmed document complete");
    Browser* browser = browseContext->getBrowser();
    if (!browseContext->getForcedCompletion() && browser && !browser->checkCompleteState())
        return;
    ScriptItem* root = document().getScript();
    long recordedId = 0;
    if (auto* navigation = dynamic_cast<Navigation*>(recordingItemId ? root->find(recordingItemId) : nullptr)) {
        try {
            (void)navigation->capture(browseContext);
        } catch (const GenericException& error) {
            logError(log, L"Unable to create navigation object: %s", error.getMessage());
        }
        recordedId = navigation->getId();
        // The filter is applied after the capture, to the value the Navigation then has.
        // recordedId goes back to 0 so that adjustQuiescence does not look for the removed item.
        if (isRecordFiltered(navigation->getValue())) {
            removeItem(navigation->getId());
            recordedId = 0;
        }
    }
    if (RecordingRequest* placeholder = findRecordingRequest(root)) {
        logInfo(log, L"Recording new request for URL [%s]", placeholder->getUrl());
        // createRequest takes the placeholder out of the script and so destroys it: the pointer
        // must not be used after this call.
        if (Request* request = createRequest(*placeholder))
            recordedId = request->getId();
    }
    if (m_host)
        m_host->updateAutomaticVariables();
    document().updateViews(HINT_RECORDING_DONE, nullptr);
    document().updateViews(HINT_PAGE_CHANGED, nullptr);
    // Has to come before browseContext is reset below, as the observed quiescence time is read
    // from it.
    adjustQuiescence(recordedId);
    m_engine.setPlayMode(ScriptEngine::PLAY_STEP);
    // With no current item, newBrowse can record the next Navigation; a stale id would make it
    // ignore that browse.
    recordingItemId = 0;
    if (m_host)
        m_host->resetBrowsers();
    browseContext.reset();
}

long Recording::adjustedQuiescenceMs(long current, long observed)
{
    // With 3000 ms observed, a current time of 3000 plus the margin or more is kept. A shorter one
    // becomes 3000 plus the margin, or MAX_QUIESCENCE_MS if that is less.
    if (current - QUIESCENCE_MARGIN_MS >= observed)
        return current;
    if (observed + QUIESCENCE_MARGIN_MS > MAX_QUIESCENCE_MS)
        logWarn(log, L"Large max interrupted quiescence time observed and ignored:  %d", observed);
    return std::min(observed + QUIESCENCE_MARGIN_MS, MAX_QUIESCENCE_MS);
}

void Recording::adjustQuiescence(long itemId)
{
    // An id of 0 means that nothing was recorded. An item that is no Playable has no quiescence
    // time to adjust and is passed over too.
    auto* item = dynamic_cast<Playable*>(itemId ? document().getScript()->find(itemId) : nullptr);
    if (!item || !browseContext)
        return;
    const long current = item->getQuiescenceTimeMs();
    const long adjusted = adjustedQuiescenceMs(current, browseContext->getMaxInterruptedQuiescenceTimeMs());
    if (adjusted == current)
        return;
    logInfo(log,
        L"Adjusting quiescence time for recorded item up from %d to %d due to long quiescence observed in recording",
        current, adjusted);
    item->setQuiescenceTimeMs(static_cast<std::int32_t>(adjusted));
}

// Needs browseContext set, which confirmComplete has checked. Two contexts are read: the post data
// and form charset come from the one the placeholder was made with, the window size, opener,
// navigations and exchanges from the one being completed. Returns null when there is no recording
// step.
Request* Recording::createRequest(RecordingRequest& placeholder)
{
    const std::shared_ptr<BrowseContext> recorded = placeholder.getBrowseContext();
    Request::Recorded fields;
    fields.url = placeholder.getUrl();
    fields.targetFrame = placeholder.getTargetFrame();
    fields.postData = recorded ? recorded->getPostData() : std::string();
    fields.formCharset = recorded ? recorded->getFormEncoding() : std::wstring();
    fields.headers = placeholder.getHeaders();
    fields.newWindowWidth = browseContext->getNewWindowSize().width;
    fields.newWindowHeight = browseContext->getNewWindowSize().height;
    fields.passwordFields = placeholder.getPasswordFields();
    auto made = std::make_unique<Request>(&document(), fields);
    // The reference stays good when made is moved, because the step takes over the same object.
    // Without a step, made owns the Request until this method returns.
    Request& request = *made;
    if (browseContext->getOpener())
        request.setOpener(browseContext->getOpener());
    Step* step = recordingStep();
    if (step)
        step->addItem(std::move(made));
    m_host->setModifiedFlag(true);

    const std::shared_ptr<RequestInfo::List> exchanges = browseContext->getRequests();
    auto* script = dynamic_cast<Script*>(document().getScript());
    // Set once per script: the first recorded request with exchanges supplies the default headers,
    // and later ones leave them alone while they are not empty.
    if (script && script->getDefaultHeaders().empty() && exchanges && !exchanges->empty())
        script->setDefaultHeaders(canonicalHeaderNames(exchanges->front()->requestHeaders));

    const std::wstring initialUrl = browseContext->getInitialNavigation().getUrl();
    // Further navigations of the browse become inactive sub-requests. With /main as the initial
    // URL and navigations to /main, /left and /right, the request gets two children, /left and
    // /right.
    for (const BrowserNavigation& navigation : browseContext->getNavigations()) {
        if (navigation.getUrl() == initialUrl)
            continue;
        Request::Recorded other;
        other.url = navigation.getUrl();
        other.targetFrame = navigation.getTargetFrame();
        other.postData = navigation.getPostData();
        other.active = false;
        if (!navigation.getReferer().empty())
            other.headers = L"Referer: " + navigation.getReferer() + L"\r\n";
        request.addItem(std::make_unique<Request>(&document(), other));
    }
    const std::wstring url = request.getUrl(Request::Substitute::No);
    if (exchanges)
        for (const RequestInfo::Ptr& exchange : *exchanges) {
            // Only exchanges that fetched the request's own URL from the network tell its
            // redirects; one answered from the cache, or one for another resource, is passed over.
            // Each hop becomes an inactive child with the headers of the whole exchange.
            if (exchange->url != url || exchange->fromCache)
                continue;
            for (const std::wstring& hop : exchange->redirects) {
                Request::Recorded redirect;
                redirect.url = hop;
                redirect.active = false;
                redirect.headers = exchange->requestHeaders;
                auto item = std::make_unique<Request>(&document(), redirect);
                item->setExecutionMode(Request::MODE_REDIRECT);
                request.addItem(std::move(item));
            }
        }
    for (const BrowserNavigation& xhr : browseContext->getXMLHttpRequests()) {
        Request::Recorded call;
        call.url = xhr.getUrl();
        call.targetFrame = xhr.getTargetFrame();
        call.postData = xhr.getPostData();
        call.active = false;
        auto item = std::make_unique<Request>(&document(), call);
        item->setExecutionMode(Request::MODE_XHR);
        request.addItem(std::move(item));
    }
    (void)ResponsesItemFiling::addResponse(&request, *browseContext, nullptr);
    // Comes last because it destroys the placeholder, whose fields have been copied by now.
    removeItem(placeholder.getId());
    return step ? &request : nullptr;
}

std::unique_ptr<Navigation> Recording::recordNavigation(
    const std::shared_ptr<BrowseContext>& context, std::optional<FormStates>* compared)
{
    logInfo(log, L"Recording a Navigation");
    Browser* browser = context ? context->getBrowser() : nullptr;
    // A window the page opened records as the main one does: dropping its browses would leave a
    // script that cannot reach the pages the tester saw there.
    if (!recordingStep() || !browser
        || (browser != document().get<BrowserDocument>().getPrimaryBrowser()
            && !(browser->as<PageCapability>() && browser->as<PageCapability>()->isPopup())))
        return nullptr;
    // The populators go into the step here, while the Navigation is only returned and added by the
    // caller. So the forms stand before the Navigation in the script and are filled before it
    // plays.
    recordChangedForms(context, compared);
    logInfo(log, L"Creating new Navigation for context 0x%x", reinterpret_cast<std::uintptr_t>(context.get()));
    return std::make_unique<Navigation>(&document(), context);
}

void Recording::recordChangedForms(const std::shared_ptr<BrowseContext>& context, std::optional<FormStates>* compared)
{
    std::shared_ptr<BrowseEvent> event = context->getEvent() ? context->getEvent() : context->getRawClickEvent();
    Browser* browser = context->getBrowser();
    // A window whose first page has not loaded yet was opened by a click in its opener's page:
    // the forms the tester changed are there.
    const std::shared_ptr<BrowseContext> opener = context->getOpenerContext();
    if (opener && opener->getBrowser() && opener->getEvent() && !m_host->getLoadedFormStates().find(browser)) {
        browser = opener->getBrowser();
        event = opener->getEvent();
    }
    try {
        const FormStates* loaded = m_host->getLoadedFormStates().find(browser);
        if (!loaded)
            return;
        // The forms as they were at the event are preferred, since the page may have changed after
        // it. A capture of the present state stands in when none was kept.
        std::optional<FormStates> atEvent = m_host->getLoadedFormStates().takeAtEvent(browser);
        FormStates current = atEvent ? std::move(*atEvent) : captureFormStates(&document(), *browser);
        Step& step = *recordingStep();
        std::vector<ChangedForm> changed = findChangedForms(&document(), *loaded, current, event.get());
        // Handed out only when the forms are those of the context's own browser: the caller stores
        // them for that browser, and the opener's forms would be wrong there. The move is possible
        // because the comparison is done.
        if (compared && browser == context->getBrowser())
            *compared = std::move(current);
        for (ChangedForm& form : changed) {
            step.addItem(std::move(form.populator));
            // A form with autocomplete switched off needs no wait. After the others a timer of one
            // second follows the populator.
            if (!form.autocompleteOff)
                continue;
            auto timer = std::make_unique<Timer>(&document());
            timer->setDocumentation(TIMER_DOCUMENTATION);
            timer->setTimeoutSeconds(1);
            step.addItem(std::move(timer));
        }
    } catch (const GenericException& error) {
        // The error ends here, so recordNavigation still makes its Navigation. Populators added
        // before the failure stay in the step.
        logError(log, L"Unable to capture form state: %s", error.getMessage());
    }
}

void Recording::onXhrRequest(const std::shared_ptr<BrowseContext>& context, const std::wstring& url)
{
    guarded(L"Recording an XMLHttpRequest", [&] {
        // One made while a page loads becomes a sub-request of that page's request instead.
        if (!context || !context->getNavigations().empty())
            return;
        Step* step = recordingStep();
        if (!step || preference(RECORD_XHR, RECORD_XHR_DEFAULT) == 0 || isRecordFiltered(url))
            return;
        Request::Recorded call;
        call.url = url;
        auto made = std::make_unique<Request>(&document(), call);
        made->setRecordState(Playable::RECORD_IN_PROGRESS);
        made->setExecutionMode(Request::MODE_XHR);
        ScriptItem* request = step->addItem(std::move(made));
        document().updateViews(HINT_ITEM_RECORDED, request);
        // The map holds the id and not the pointer: the item may be taken out of the script before
        // its response comes, and a failed lookup is then simply skipped.
        pendingXhrs[url] = request->getId();
    });
}

void Recording::onXhrResponse(
    const std::shared_ptr<BrowseContext>&, const std::shared_ptr<RequestInfo>& record, const std::wstring& url)
{
    guarded(L"Recording an XMLHttpRequest's response", [&] {
        const auto pending = pendingXhrs.find(url);
        if (pending == pendingXhrs.end() || !record)
            return;
        auto* request = dynamic_cast<Request*>(document().getScript()->find(pending->second));
        // Erased before the item is looked up, so an entry whose item is gone does not linger
        // until the next flush.
        pendingXhrs.erase(pending);
        if (!request)
            return;
        completeXhrRequest(*request, *record);
        document().updateViews(HINT_RECORDING_DONE, request);
    });
}

void Recording::completeXhrRequest(Request& request, const RequestInfo& record)
{
    request.setProtocol(RequestUtils::getRequestProtocol(record.url));
    request.setHost(RequestUtils::getRequestHost(record.url));
    request.setPath(RequestUtils::getRequestPath(record.url));
    request.setRecordState(Playable::RECORD_COMPLETE);
    // Without post data there are no parameters to parse, and the default method stays as it was.
    if (record.postData.empty())
        return;
    std::vector<std::unique_ptr<ScriptItem>> parameters;
    Request::parseParameters(&document(), std::string(record.postData.begin(), record.postData.end()), parameters,
        Request::METHOD_POST, L"");
    for (auto& parameter : parameters)
        request.addItem(std::move(parameter));
    // The loop has moved the items out but left their null pointers in the vector, so empty still
    // tells whether any parameter was parsed.
    if (!parameters.empty())
        request.setDefaultMethod(Request::METHOD_POST);
}

void Recording::flushPendingXhrs()
{
    if (pendingXhrs.empty())
        return;
    ScriptItem* root = document().getScript();
    for (const auto& [url, id] : pendingXhrs) {
        auto* request = dynamic_cast<Request*>(root->find(id));
        if (!request) {
            logInfo(log, L"Recorded XHR not found in script - ignoring (url=%s, id=%d)", url, id);
            continue;
        }
        // The response may have been seen without its signal reaching the item. The snapshot is
        // searched from its end, so the last entry that matches the URL is used.
        const RequestInfoUrlMatch match(url);
        const RequestInfo::List cached = RequestInfo::snapshot();
        const auto found
            = std::find_if(cached.rbegin(), cached.rend(), [&](const RequestInfo::Ptr& r) { return match(r); });
        // An item without a matching exchange is removed, as it would otherwise stay in the script
        // with its recording in progress.
        if (found != cached.rend())
            completeXhrRequest(*request, **found);
        else
            removeItem(id);
    }
    pendingXhrs.clear();
    document().updateViews(HINT_RECORDING_DONE, nullptr);
}

void Recording::removeItem(long id)
{
    // The removed item is held here until the host has forgotten it, and is destroyed on return.
    std::unique_ptr<ScriptItem> removed = document().getScript()->removeItem(id);
    if (removed && m_host)
        m_host->forgetItem(*removed);
}

RecordingRequest* Recording::findRecordingRequest(ScriptItem* root) const
{
    if (!root)
        return nullptr;
    // The root itself counts, then its children depth first, and the first match is returned.
    // newBrowse searches just the recording step, confirmComplete the whole script.
    if (auto* placeholder = dynamic_cast<RecordingRequest*>(root))
        return placeholder;
    for (const auto& child : root->getSubItems())
        if (RecordingRequest* placeholder = findRecordingRequest(child.get()))
            return placeholder;
    return nullptr;
}

} // namespace ostrel
