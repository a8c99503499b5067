#include "core/browser/ChromiumBrowserEngine.h"

#include "core/browser/BrowserElements.h"
#include "core/browser/BrowserList.h"
#include "core/browser/BrowserTargets.h"
#include "core/browser/DevToolsPage.h"
#include "core/browser/EngineAutomation.h"
#include "core/browser/EngineDownloads.h"
#include "core/browser/JsonFields.h"
#include "core/browser/LinkResolver.h"
#include "core/browser/MessageBoxItem.h"
#include "core/browser/NetworkCapture.h"
#include "core/browser/PageFrames.h"
#include "core/browser/PageHelpers.h"
#include "core/browser/RequestUtils.h"
#include "core/browser/Response.h"
#include "core/browser/XhrSupport.h"
#include "core/engine/Playable.h"
#include "core/engine/ResponseError.h"
#include "core/engine/ScriptEngine.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "core/model/ScriptDocument.h"
#include "core/engine/PlayDocument.h"
#include "core/browser/BrowserDocument.h"
#include "platform/devtools/HeadlessChromium.h"
#include "platform/devtools/SharedChromium.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

namespace ostrel {

log4cpp::Category& ChromiumBrowserEngine::log = logCategory("ChromiumBrowserEngine");

namespace {

using nlohmann::json;
namespace field = jsonfield;

const wchar_t* const NEW_WINDOW_TEXT = L"Opening new window with url %s";
const wchar_t* const NO_DOCUMENT_TEXT = L"Unable to retrieve document object from browser";
const wchar_t* const CLOSE_FAILED_TEXT = L"Closing the page failed: %s";
const wchar_t* const WINDOW_CLOSED_TEXT = L"Window of target %s closed";
// How long a sleep waits for events before it checks the browse again: the view's tick is 300 ms,
// the engine's page is quicker to answer.
constexpr std::chrono::milliseconds SLEEP_SLICE { 50 };

// Every request of the engine's pages goes to the server, unconditionally: a page served from the
// browser's cache (or revalidated and answered "304") would count as a response in a load test
// that the server never sent. Whatever the browser still writes there, none of its pages reads it.
devtools::Connection::Command cacheDisabledCommand()
{
    return { "Network.setCacheDisabled", { { "cacheDisabled", true } } };
}

} // namespace

ChromiumBrowserEngine::ChromiumBrowserEngine(Options options)
    : DevToolsBrowser(log, BrowseTracker::OpenXhrs::DoNotHold, Opener::Program)
    , m_options(std::move(options))
{
}

ChromiumBrowserEngine::ChromiumBrowserEngine(std::shared_ptr<devtools::Connection> browser, Options options)
    : DevToolsBrowser(log, BrowseTracker::OpenXhrs::DoNotHold, Opener::Program)
    , m_options(std::move(options))
    , m_browser(std::move(browser))
{
}

ChromiumBrowserEngine::ChromiumBrowserEngine(std::shared_ptr<devtools::SharedChromium> browser, Options options)
    : DevToolsBrowser(log, BrowseTracker::OpenXhrs::DoNotHold, Opener::Program)
    , m_options(std::move(options))
    , m_shared(std::move(browser))
{
}

ChromiumBrowserEngine::ChromiumBrowserEngine(
    PopupTag, ChromiumBrowserEngine& opener, std::shared_ptr<devtools::Session> session)
    : DevToolsBrowser(log, BrowseTracker::OpenXhrs::DoNotHold, Opener::Page)
    , m_options(opener.m_options)
    , m_browser(opener.m_browser)
    , m_targets(opener.m_targets)
{
    m_document = opener.m_document;
    m_tracker.followOpener(opener.m_tracker);
    attach(std::move(session));
}

ChromiumBrowserEngine::~ChromiumBrowserEngine()
{
    m_closedPopups.clear();
    while (!m_popups.empty()) {
        if (BrowserList* list = m_document ? m_document->get<BrowserDocument>().getBrowserList() : nullptr)
            list->unregister(m_popups.back().get());
        m_popups.pop_back();
    }
    closePage();
}

void ChromiumBrowserEngine::setDocument(ScriptDocument* document)
{
    if (m_page)
        return;
    if (!m_browser && m_shared)
        m_browser = m_shared->connect();
    else if (!m_browser)
        m_browser = devtools::HeadlessChromium::launch(m_options.launch);
    const auto until = devtools::deadlineAfter(m_options.callTimeout);
    devtools::Session& root = m_browser->root();
    m_browserContextId = field::text(
        root.call("Target.createBrowserContext", { { "disposeOnDetach", true } }, until), "browserContextId");
    m_targets = BrowserTargets::of(m_browser, m_options.callTimeout);
    const std::string targetId
        = field::text(root.call("Target.createTarget",
                          { { "url", "about:blank" }, { "browserContextId", m_browserContextId } }, until),
            "targetId");
    m_document = playDocumentOf(document);
    attach(devtools::HeadlessChromium::attachToPage(*m_browser, targetId, until));
    try {
        m_downloads = std::make_unique<EngineDownloads>(
            m_page->channel(), m_browserContextId, m_document, [this] { return m_tracker.context(); });
    } catch (const std::exception& error) {
        // The page still plays; its downloads are then the browser's default (refused headless).
        logWarn(log, L"Downloads of the page cannot be handled: %s", fromUtf8(error.what()));
    }
    bindTick();
}

void ChromiumBrowserEngine::bindTick()
{
    m_tickConnection.disconnect();
    if (m_document)
        m_tickConnection = m_document->tickSignal.connect([this] { tick(); });
}

void ChromiumBrowserEngine::attach(std::shared_ptr<devtools::Session> session)
{
    devtools::Session& target = *session;
    target.setDialogHandler([this](const devtools::JavaScriptDialog& dialog) {
        // Decides only: the connection sends the answer. Unless the script expects the box,
        // confirm and prompt get Cancel.
        noteMessageBox(fromUtf8(dialog.message));
        return answerDialog(dialog);
    });
    m_page = std::make_unique<DevToolsPage>(PageChannel { m_browser.get(), session, {}, m_options.callTimeout },
        pageCallbacks([this](const FrameId& frame) {
            if (m_automation)
                m_automation->install(frame);
        }));
    // No binding at all on a page that no origin may call from.
    if (!m_options.automationOrigins.origins().empty())
        m_automation = std::make_unique<EngineAutomation>(*m_page, m_document, m_options.automationOrigins);
    const devtools::Connection::Command noCache = cacheDisabledCommand();
    (void)m_page->channel().call(noCache.method, noCache.params);
    (void)m_page->channel().call("Emulation.setDeviceMetricsOverride",
        { { "width", m_options.width }, { "height", m_options.height }, { "deviceScaleFactor", 1 },
            { "mobile", false } });
    // New windows of the page wait for us, so their first request is captured too.
    m_targets->watch(target.getTargetId(),
        { [] {
             return std::vector<devtools::Connection::Command> { PageFrames::enableCommand(),
                 ExecutionContexts::enableCommand(), NetworkCapture::enableCommand(), cacheDisabledCommand() };
         },
            [this](std::shared_ptr<devtools::Session> window, const std::string& url) {
                onWindowOpened(std::move(window), url);
            },
            [this](const std::string& sessionId) { onWindowClosed(sessionId); } });
}

devtools::DialogAnswer ChromiumBrowserEngine::answerDialog(const devtools::JavaScriptDialog& dialog)
{
    if (dialog.type == "beforeunload")
        return devtools::defaultDialogAnswer(dialog);
    const PageMessageBox box { fromUtf8(dialog.message),
        dialog.type == "alert" ? PageMessageBox::ALERT_TYPE : PageMessageBox::CONFIRM_TYPE };
    try {
        messageBoxSignal(box);
        if (const std::optional<MessageBoxAnswers::Answer> answer = m_answers.find(m_document, box)) {
            m_answers.settle(m_document, *answer);
            MessageBoxAnswers::keep(m_document, m_tracker.context().get(), box, answer->response);
            // An accepted prompt takes the text the page offered.
            return { answer->response == MessageBoxItem::RESPONSE_OK, dialog.defaultPrompt };
        }
    } catch (const std::exception& error) {
        logWarn(log, L"The page's message box could not be answered by the script: %s", fromUtf8(error.what()));
    }
    return devtools::defaultDialogAnswer(dialog);
}

void ChromiumBrowserEngine::clearCookies()
{
    const PageCall call(*this);
    page().capture().clearAllCookies();
}

DevToolsPage& ChromiumBrowserEngine::page()
{
    if (!m_page)
        throw GenericException(NO_DOCUMENT_TEXT);
    return *m_page;
}

void ChromiumBrowserEngine::closePage() noexcept
{
    if (!m_page)
        return;
    m_targets->unwatch(m_page->channel().session->getTargetId());
    m_downloads.reset();
    m_automation.reset();
    m_page.reset();
    if (m_browserContextId.empty() || !m_browser || m_browser->isClosed())
        return;
    try {
        (void)m_browser->root().call("Target.disposeBrowserContext", { { "browserContextId", m_browserContextId } },
            devtools::deadlineAfter(m_options.callTimeout));
    } catch (const std::exception& error) {
        logWarn(log, CLOSE_FAILED_TEXT, error.what());
    }
}

void ChromiumBrowserEngine::executeScript(const std::wstring& script, const FrameId& frame)
{
    if (m_automation && m_page)
        m_automation->install(m_page->frameOrTop(frame));
    DevToolsBrowser::executeScript(script, frame);
    // The calls arrive as events, read during the run and queued behind its answer.
    if (m_page && !m_inTick)
        m_page->channel().deliverEvents();
}

void ChromiumBrowserEngine::navigate(const NavigationRequest& request) { m_tracker.navigate(page(), request); }

bool ChromiumBrowserEngine::checkCompleteState() { return BrowseTracker::isPageComplete(m_page.get()); }

void ChromiumBrowserEngine::processEvents(std::chrono::milliseconds time)
{
    const PageChannel& channel = page().channel();
    const auto until = std::chrono::steady_clock::now() + time;
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        const std::optional<std::chrono::milliseconds> quiet = m_tracker.untilQuiet();
        if (!quiet || now + *quiet >= until) {
            channel.processEvents(std::chrono::ceil<std::chrono::milliseconds>(until - now));
            return;
        }
        // The page falls quiet before the time is up: the tick's work runs at that moment, so the
        // browse completes then and not up to a tick later. Events arriving meanwhile may move the
        // moment on; the tick decides by the quiet time it reads.
        channel.processEvents(*quiet);
        if (m_browser->isClosed())
            return;
        tick();
        if (m_tracker.context()->getState() == BrowseContext::COMPLETE)
            return; // the caller goes on with the completed browse at once
    }
}

// The renderer's heap is one for all its frames: the call frees what any of them left behind.
void ChromiumBrowserEngine::collectGarbage() { (void)page().channel().call("HeapProfiler.collectGarbage"); }

void ChromiumBrowserEngine::deliverPendingEvents() { m_page->channel().deliverEvents(); }

void ChromiumBrowserEngine::addScriptErrorEntry(const ScriptError& error, const std::wstring& text)
{
    // The browse keeps it as an error entry, which the response of the playing item adopts,
    // unless that item ignores script errors or this one (as the embedded view decides).
    ScriptEngine* engine = m_document ? m_document->getScriptEngine() : nullptr;
    Playable* item = engine ? engine->getCurrentPlayingItem() : nullptr;
    if (item && (item->isIgnorableError(text) || item->isIgnorableError(SCRIPTING_ERROR_CATEGORY))) {
        logDebug(log, L"Script error ignored by item %d: %s", item->getId(), text);
    } else {
        auto entry
            = std::make_unique<ResponseError>(m_document, SCRIPTING_ERROR_CATEGORY, SCRIPTING_ERROR_NUMBER, text);
        entry->setUrl(error.url);
        m_tracker.context()->addError(std::move(entry));
    }
}

void ChromiumBrowserEngine::onWindowOpened(std::shared_ptr<devtools::Session> session, const std::string& url)
{
    try {
        logInfo(log, NEW_WINDOW_TEXT, url);
        auto popup = std::unique_ptr<ChromiumBrowserEngine>(new ChromiumBrowserEngine(PopupTag {}, *this, session));
        popup->bindTick();
        if (m_document) {
            popup->m_popupCompleteConnection
                = popup->browseCompleteSignal.connect(m_document->navigationCompleteSignal.signal());
            if (BrowserList* list = m_document->get<BrowserDocument>().getBrowserList())
                list->registerBrowser(popup.get());
        }
        m_popups.push_back(std::move(popup));
    } catch (const std::exception& error) {
        logWarn(log, L"A new window of the page could not be set up: %s", error.what());
    }
}

void ChromiumBrowserEngine::onWindowClosed(const std::string& sessionId)
{
    for (auto popup = m_popups.begin(); popup != m_popups.end(); ++popup) {
        if (!(*popup)->m_page || (*popup)->m_page->channel().session->getSessionId() != sessionId)
            continue;
        logInfo(log, WINDOW_CLOSED_TEXT, (*popup)->m_page->channel().session->getTargetId());
        if (BrowserList* list = m_document ? m_document->get<BrowserDocument>().getBrowserList() : nullptr)
            list->unregister(popup->get());
        // Its own handlers may be on the stack: destroy it on the next tick.
        m_closedPopups.push_back(std::move(*popup));
        m_popups.erase(popup);
        return;
    }
}

void ChromiumBrowserEngine::reapClosedPopups() { m_closedPopups.clear(); }

std::vector<ChromiumBrowserEngine*> ChromiumBrowserEngine::getPopups() const
{
    std::vector<ChromiumBrowserEngine*> popups;
    for (const auto& popup : m_popups)
        popups.push_back(popup.get());
    return popups;
}

FrameId ChromiumBrowserEngine::getTopFrameId() const { return m_page ? m_page->frames().getTopFrame() : FrameId {}; }

void ChromiumBrowserEngine::xhr(const std::wstring& url, const std::vector<std::uint8_t>& body)
{
    xhrSupport().xhr(url, body, getCookies(url));
}

std::wstring ChromiumBrowserEngine::getCurrentLocation()
{
    return m_page ? m_page->frames().getTopUrl() : std::wstring();
}

void ChromiumBrowserEngine::sleep(long milliseconds)
{
    if (milliseconds <= 0)
        return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    if (!m_page) {
        std::this_thread::sleep_until(until);
        return;
    }
    // In slices: each ends with the tick's work, so a browse that became quiet meanwhile
    // completes while the caller waits, as it would in the view's event loop.
    for (auto now = std::chrono::steady_clock::now(); now < until; now = std::chrono::steady_clock::now()) {
        if (m_browser->isClosed()) {
            // Nothing more can arrive: the rest of the time is a plain wait.
            std::this_thread::sleep_until(until);
            return;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now);
        processEvents(std::clamp(left, std::chrono::milliseconds(1), SLEEP_SLICE));
        tick();
    }
}

std::shared_ptr<BrowserElements> ChromiumBrowserEngine::getBrowserElements()
{
    if (!m_page)
        return std::make_shared<BrowserElements>(L"about:blank");
    // Asked while the browse still waits for its document's answer, the caller has given up on it
    // (its item timed out): Chromium answers nothing about the page's frames until a pending
    // navigation ends, so it is stopped, as a browser's Stop would, rather than waited out.
    if (const auto& browse = m_tracker.context(); browse && browse->getState() == BrowseContext::WAIT_RESPONSE) {
        try {
            (void)m_page->channel().call("Page.stopLoading");
        } catch (const std::exception& error) {
            logWarn(log, L"The page's pending navigation could not be stopped: %s", fromUtf8(error.what()));
        }
    }
    return m_page->getBrowserElements();
}

std::function<void(const std::string&)> ChromiumBrowserEngine::closerForAnyThread() const
{
    return m_browser ? m_browser->closerForAnyThread() : std::function<void(const std::string&)>();
}

FrameTree ChromiumBrowserEngine::getFrames() { return m_page ? m_page->frames().getFrames() : FrameTree(); }

std::shared_ptr<Link> ChromiumBrowserEngine::resolveLink(const std::wstring& text)
{
    return m_page ? resolveLinkInPage(*this, text) : nullptr;
}

void ChromiumBrowserEngine::insertText(const std::wstring& text) { page().helpers().insertText(text); }

void ChromiumBrowserEngine::setInputFiles(const ElementHandle& element, const std::vector<std::wstring>& paths)
{
    std::vector<std::string> files;
    for (const std::wstring& path : paths)
        files.push_back(toUtf8(path));
    page().helpers().setInputFiles(element, files);
}

void ChromiumBrowserEngine::close()
{
    if (!m_openedByPage || !m_page)
        return;
    // The opener's target watch hears the window go and lets go of this engine on its next tick.
    (void)m_browser->root().call("Target.closeTarget", { { "targetId", m_page->channel().session->getTargetId() } },
        devtools::deadlineAfter(m_options.callTimeout));
}

} // namespace ostrel
