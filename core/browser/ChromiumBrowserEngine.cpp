#include "core/browser/ChromiumBrowserEngine.h"

#include "core/browser/BrowserElements.h"
#include "core/browser/BrowserList.h"
#include "core/browser/BrowserTargets.h"
#include "core/browser/DevToolsPage.h"
#include "core/browser/EngineDownloads.h"
#include "core/browser/JsonFields.h"
#include "core/browser/LinkResolver.h"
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

namespace ostrel {

log4cpp::Category& ChromiumBrowserEngine::log = logCategory("ChromiumBrowserEngine");
const wchar_t* const ChromiumBrowserEngine::SCRIPTING_ERROR_CATEGORY = L"Scripting Error";

namespace {

using nlohmann::json;
namespace field = jsonfield;

const wchar_t* const NEW_WINDOW_TEXT = L"Opening new window with url %s";
const wchar_t* const MESSAGE_BOX_TEXT = L"Message Box displayed: %s";
const wchar_t* const NO_DOCUMENT_TEXT = L"Unable to retrieve document object from browser";
const wchar_t* const CLOSE_FAILED_TEXT = L"Closing the page failed: %s";
const wchar_t* const WINDOW_CLOSED_TEXT = L"Window of target %s closed";
const wchar_t* const MATCH_NAME_FAILED_TEXT = L"Error while matching window name: %s";

} // namespace

ChromiumBrowserEngine::ChromiumBrowserEngine(Options options)
    : m_options(std::move(options))
    , m_tracker(*this, BrowseTracker::OpenXhrs::DoNotHold)
{
}

ChromiumBrowserEngine::ChromiumBrowserEngine(std::shared_ptr<devtools::Connection> browser, Options options)
    : m_options(std::move(options))
    , m_browser(std::move(browser))
    , m_tracker(*this, BrowseTracker::OpenXhrs::DoNotHold)
{
}

ChromiumBrowserEngine::ChromiumBrowserEngine(std::shared_ptr<devtools::SharedChromium> browser, Options options)
    : m_options(std::move(options))
    , m_shared(std::move(browser))
    , m_tracker(*this, BrowseTracker::OpenXhrs::DoNotHold)
{
}

ChromiumBrowserEngine::ChromiumBrowserEngine(
    PopupTag, ChromiumBrowserEngine& opener, std::shared_ptr<devtools::Session> session)
    : m_options(opener.m_options)
    , m_browser(opener.m_browser)
    , m_targets(opener.m_targets)
    , m_tracker(*this, BrowseTracker::OpenXhrs::DoNotHold)
    , m_document(opener.m_document)
    , m_openedByPage(true)
{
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
    m_document = document;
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
        // Decides only: the connection sends the answer. Confirm and prompt get Cancel.
        logInfo(log, MESSAGE_BOX_TEXT, dialog.message);
        m_messageBoxes.push_back(fromUtf8(dialog.message));
        return devtools::defaultDialogAnswer(dialog);
    });
    m_page = std::make_unique<DevToolsPage>(PageChannel { m_browser.get(), session, {}, m_options.callTimeout },
        m_tracker.pageCallbacks({ {}, [this](const ScriptError& error) { onScriptError(error); },
            [this](const NetworkCapture::CapturedRequest& request) {
                requestStartedSignal(request.frame, request.type, request.record);
            },
            [this](const NetworkCapture::CapturedRequest& request) {
                requestFinishedSignal(request.frame, request.type, request.record);
            } }));
    (void)m_page->channel().call("Emulation.setDeviceMetricsOverride",
        { { "width", m_options.width }, { "height", m_options.height }, { "deviceScaleFactor", 1 },
            { "mobile", false } });
    // New windows of the page wait for us, so their first request is captured too.
    m_targets->watch(target.getTargetId(),
        { [] {
             return std::vector<devtools::Connection::Command> { PageFrames::enableCommand(),
                 ExecutionContexts::enableCommand(), NetworkCapture::enableCommand() };
         },
            [this](std::shared_ptr<devtools::Session> window, const std::string& url) {
                onWindowOpened(std::move(window), url);
            },
            [this](const std::string& sessionId) { onWindowClosed(sessionId); } });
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

void ChromiumBrowserEngine::navigate(const NavigationRequest& request) { m_tracker.navigate(page(), request); }

bool ChromiumBrowserEngine::checkCompleteState() { return BrowseTracker::isPageComplete(m_page.get()); }

void ChromiumBrowserEngine::processEvents(std::chrono::milliseconds time) { page().channel().processEvents(time); }

// The renderer's heap is one for all its frames: the call frees what any of them left behind.
void ChromiumBrowserEngine::collectGarbage() { (void)page().channel().call("HeapProfiler.collectGarbage"); }

void ChromiumBrowserEngine::tick()
{
    if (m_inTick || !m_page)
        return;
    m_inTick = true;
    try {
        m_page->channel().deliverEvents();
        reapClosedPopups();
        m_tracker.checkCompletion();
    } catch (const std::exception& error) {
        // The tick runs from a signal: nothing may leave it.
        logWarn(log, L"Tick failed: %s", error.what());
    }
    m_inTick = false;
}

std::optional<PageRequestCounts> ChromiumBrowserEngine::getRequestCounts()
{
    if (!m_page)
        return PageRequestCounts {};
    m_page->channel().deliverEvents();
    return m_tracker.requestCounts(*m_page);
}

void ChromiumBrowserEngine::resetState()
{
    m_tracker.resetState(m_page.get());
    m_scriptErrors.clear();
    m_messageBoxes.clear();
}

void ChromiumBrowserEngine::onScriptError(const ScriptError& error)
{
    const std::wstring text = scriptErrorText(error);
    logInfo(log, L"%s", text);
    m_scriptErrors.push_back(text);
    // The browse keeps it as an error entry, which the response of the playing item adopts,
    // unless that item ignores script errors or this one (as the embedded view decides).
    ScriptEngine* engine = m_document ? m_document->get<PlayDocument>().getScriptEngine() : nullptr;
    Playable* item = engine ? engine->getCurrentPlayingItem() : nullptr;
    if (item && (item->isIgnorableError(text) || item->isIgnorableError(SCRIPTING_ERROR_CATEGORY))) {
        logDebug(log, L"Script error ignored by item %d: %s", item->getId(), text);
    } else {
        auto entry
            = std::make_unique<ResponseError>(m_document, SCRIPTING_ERROR_CATEGORY, SCRIPTING_ERROR_NUMBER, text);
        entry->setUrl(error.url);
        m_tracker.context()->addError(std::move(entry));
    }
    scriptErrorSignal(text);
}

void ChromiumBrowserEngine::onWindowOpened(std::shared_ptr<devtools::Session> session, const std::string& url)
{
    try {
        logInfo(log, NEW_WINDOW_TEXT, url);
        auto popup = std::unique_ptr<ChromiumBrowserEngine>(new ChromiumBrowserEngine(PopupTag {}, *this, session));
        popup->bindTick();
        if (m_document) {
            popup->m_popupCompleteConnection = popup->browseCompleteSignal.connect(
                m_document->get<PlayDocument>().navigationCompleteSignal.signal());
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

const RequestInfo::List& ChromiumBrowserEngine::getRecords() const
{
    static const RequestInfo::List none;
    return m_page ? m_page->capture().getRecords() : none;
}

void ChromiumBrowserEngine::xhr(const std::wstring& url, const std::vector<std::uint8_t>& body)
{
    if (!m_xhr)
        m_xhr = std::make_unique<XhrSupport>(m_document);
    m_xhr->xhr(url, body, getCookies(url));
}

std::unique_ptr<Response> ChromiumBrowserEngine::getXHRResult() { return m_xhr ? m_xhr->getXHRResult() : nullptr; }

std::wstring ChromiumBrowserEngine::getCurrentLocation()
{
    return m_page ? m_page->frames().getTopUrl() : std::wstring();
}

void ChromiumBrowserEngine::sleep(long) { }

std::shared_ptr<BrowserElements> ChromiumBrowserEngine::getBrowserElements()
{
    if (!m_page)
        return std::make_shared<BrowserElements>(L"about:blank");
    return m_page->getBrowserElements();
}

FrameTree ChromiumBrowserEngine::getFrames() { return m_page ? m_page->frames().getFrames() : FrameTree(); }

std::optional<FrameId> ChromiumBrowserEngine::getTopFrame() { return page().frames().getTopFrame(); }

std::vector<std::uint8_t> ChromiumBrowserEngine::getFrameSource(const FrameId& frame)
{
    return page().getFrameSource(frame);
}

std::shared_ptr<Link> ChromiumBrowserEngine::resolveLink(const std::wstring& text)
{
    return m_page ? resolveLinkInPage(*this, text) : nullptr;
}

void ChromiumBrowserEngine::executeScript(const std::wstring& script, const FrameId& frame)
{
    page().contexts().execute(m_page->frameOrTop(frame), script);
}

std::shared_ptr<OperationResult> ChromiumBrowserEngine::executeScriptCommand(
    const std::wstring& script, const FrameId& frame)
{
    executeScript(script, frame);
    return m_document ? m_document->get<BrowserDocument>().takeScriptResult() : nullptr;
}

std::string ChromiumBrowserEngine::evaluate(const FrameId& frame, const std::wstring& expression)
{
    return page().contexts().evaluate(m_page->frameOrTop(frame), expression).dump();
}

std::optional<ElementHandle> ChromiumBrowserEngine::evaluateElement(
    const FrameId& frame, const std::wstring& expression)
{
    return page().contexts().evaluateElement(m_page->frameOrTop(frame), expression);
}

std::string ChromiumBrowserEngine::callOnElement(
    const ElementHandle& element, const std::wstring& function, const std::string& argumentsJson)
{
    return page().callOnElement(element, function, argumentsJson);
}

void ChromiumBrowserEngine::clickElement(const ElementHandle& element) { page().helpers().click(element); }

void ChromiumBrowserEngine::insertText(const std::wstring& text) { page().helpers().insertText(text); }

void ChromiumBrowserEngine::setInputFiles(const ElementHandle& element, const std::vector<std::wstring>& paths)
{
    std::vector<std::string> files;
    for (const std::wstring& path : paths)
        files.push_back(toUtf8(path));
    page().helpers().setInputFiles(element, files);
}

std::optional<ElementHandle> ChromiumBrowserEngine::elementFromPoint(int x, int y)
{
    return page().helpers().elementFromPoint(x, y);
}

WindowAnswer ChromiumBrowserEngine::matchWindowName(const std::wstring& name)
{
    try {
        // Read from the page each time: its scripts may rename the window (window.name = ...).
        return page().getWindowName() == name ? WindowAnswer::Yes : WindowAnswer::No;
    } catch (const GenericException& error) {
        logWarn(log, MATCH_NAME_FAILED_TEXT, error.what());
        return WindowAnswer::No;
    }
}

WindowAnswer ChromiumBrowserEngine::isPopup() { return m_openedByPage ? WindowAnswer::Yes : WindowAnswer::No; }

unsigned ChromiumBrowserEngine::message(const std::wstring&, const std::wstring&) { return 1; }

std::vector<std::uint8_t> ChromiumBrowserEngine::captureScreenshot(ScreenshotArea area)
{
    return page().frames().captureScreenshot(area);
}

void ChromiumBrowserEngine::clearCookies()
{
    page().capture().clearCookies(RequestUtils::getHostNoPort(RequestUtils::getRequestHost(getCurrentLocation())));
}

std::vector<BrowserCookie> ChromiumBrowserEngine::getCookies(const std::wstring& url)
{
    return page().capture().getCookies(url);
}

} // namespace ostrel
