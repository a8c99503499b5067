/*
 * Turns the events of one Chromium page into a browse: callbacks feed the tracker, the lists of
 * script errors and message boxes, and the request signals. The host's tick delivers those events
 * and then lets the tracker judge completion. Calls that wait on the page hold a PageCall, so the
 * host's guard covers the whole exchange. The host must supply the page through page() or
 * currentPage(), the first for work that needs one, the second where having none is an ordinary
 * case.
 */
#include "core/browser/DevToolsBrowser.h"

#include "core/browser/BrowserDocument.h"
#include "core/browser/PageFrames.h"
#include "core/browser/PageHelpers.h"
#include "core/browser/RequestUtils.h"
#include "core/browser/Response.h"
#include "core/browser/XhrSupport.h"
#include "core/model/ScriptDocument.h"
#include "base/GenericException.h"
#include "base/Logging.h"

namespace ostrel {

const wchar_t* const DevToolsBrowser::SCRIPTING_ERROR_CATEGORY = L"Scripting Error";

namespace {

const wchar_t* const MESSAGE_BOX_TEXT = L"Message Box displayed: %s";
const wchar_t* const MATCH_NAME_FAILED_TEXT = L"Error while matching window name: %s";

} // namespace

// The tracker gets this browser while it is still being built: the host's overrides do not exist
// yet, so the pure virtual functions must not be called from here.
DevToolsBrowser::DevToolsBrowser(log4cpp::Category& log, BrowseTracker::OpenXhrs openXhrs, Opener opener)
    : m_tracker(*this, openXhrs)
    , m_openedByPage(opener == Opener::Page)
    , m_log(log)
{
}

// Defaulted here because the header only declares XhrSupport, and destroying m_xhr needs the
// complete type.
DevToolsBrowser::~DevToolsBrowser() = default;

// The tracker builds the set first; the navigation handler is then wrapped, not replaced. The
// callbacks hold this browser's bare pointer, so it must outlive their use.
DevToolsPage::Callbacks DevToolsBrowser::pageCallbacks(std::function<void(const FrameId& frame)> documentLoaded,
    std::function<void(const NetworkCapture::CapturedRequest&)> requestEnded)
{
    DevToolsPage::Callbacks callbacks = m_tracker.pageCallbacks(
        { std::move(documentLoaded), [this](const ScriptError& error) { onScriptError(error); },
            [this](const NetworkCapture::CapturedRequest& request) {
                requestStartedSignal(request.frame, request.type, request.record);
            },
            [this, requestEnded = std::move(requestEnded)](const NetworkCapture::CapturedRequest& request) {
                // The host may have passed no function. When it did, it handles the request before
                // the signal's listeners do.
                if (requestEnded)
                    requestEnded(request);
                requestFinishedSignal(request.frame, request.type, request.record);
            } });
    // The boxes a check searches are those of the page it checks: a new top document forgets the
    // boxes of the one before. Both are read from the page's events, in their order: the box's own
    // answer may come before the events of the navigation that preceded it have been read.
    callbacks.navigated
        = [this, navigated = std::move(callbacks.navigated)](const FrameId& frame, const std::wstring& url) {
              navigated(frame, url);
              // A navigation inside a child frame keeps the boxes, as does one reported while
              // there is no current page.
              if (DevToolsPage* page = currentPage(); page && frame == page->frames().getTopFrame())
                  m_messageBoxes.clear();
          };
    callbacks.dialogOpening = [this](const std::wstring& message) {
        // A page raising boxes without end holds no more than the last ones.
        if (m_messageBoxes.size() >= MESSAGE_BOXES_KEPT)
            m_messageBoxes.erase(m_messageBoxes.begin());
        m_messageBoxes.push_back(message);
    };
    return callbacks;
}

void DevToolsBrowser::tick()
{
    if (m_inTick) {
        // Delivering events can run the host's timers and so reach tick again. The nested call
        // only leaves a mark, which the host can act on once delivery is over.
        m_tickMissed = true;
        return;
    }
    if (!mayTick())
        return;
    m_inTick = true;
    // Cleared before delivery, so a mark found afterwards was set during this tick.
    m_tickMissed = false;
    try {
        // Events go first, so that completion is judged on what the page has already reported.
        currentPage()->channel().deliverEvents();
        reapClosedPopups();
        m_tracker.checkCompletion();
    } catch (const std::exception& error) {
        // The tick runs from a timer or a signal: nothing may leave it.
        logWarn(m_log, L"Tick failed: %s", error.what());
    }
    m_inTick = false;
}

PageRequestCounts DevToolsBrowser::getRequestCounts()
{
    if (!currentPage())
        return PageRequestCounts {};
    deliverPendingEvents();
    return m_tracker.requestCounts(*currentPage());
}

void DevToolsBrowser::resetState()
{
    // The message boxes stay: only a new top document clears them. The tracker may be handed a
    // null page here.
    m_tracker.resetState(currentPage());
    m_scriptErrors.clear();
}

void DevToolsBrowser::onScriptError(const ScriptError& error)
{
    const std::wstring text = scriptErrorText(error);
    logInfo(m_log, L"%s", text);
    // Stored before the entry and the signal, so a listener already finds the text in
    // getScriptErrors.
    m_scriptErrors.push_back(text);
    addScriptErrorEntry(error, text);
    scriptErrorSignal(text);
}

void DevToolsBrowser::noteMessageBox(const std::wstring& text) { logInfo(m_log, MESSAGE_BOX_TEXT, text); }

XhrSupport& DevToolsBrowser::xhrSupport()
{
    if (!m_xhr)
        m_xhr = std::make_unique<XhrSupport>(m_document);
    return *m_xhr;
}

std::unique_ptr<Response> DevToolsBrowser::getXHRResult() { return m_xhr ? m_xhr->getXHRResult() : nullptr; }

const RequestInfo::List& DevToolsBrowser::getRecords() const
{
    // Static because a reference is returned: it has to outlive the call.
    static const RequestInfo::List none;
    DevToolsPage* current = currentPage();
    return current ? current->capture().getRecords() : none;
}

std::optional<FrameId> DevToolsBrowser::getTopFrame() { return page().frames().getTopFrame(); }

std::vector<std::uint8_t> DevToolsBrowser::getFrameSource(const FrameId& frame)
{
    // Taken before page() is reached: when entering throws, the page is left alone and
    // leavePageCall does not run, as the guard was never built. Once built, it is released on
    // exceptions too.
    const PageCall call(*this);
    return page().getFrameSource(frame);
}

void DevToolsBrowser::executeScript(const std::wstring& script, const FrameId& frame)
{
    const PageCall call(*this);
    DevToolsPage& current = page();
    current.contexts().execute(current.frameOrTop(frame), script);
}

std::shared_ptr<OperationResult> DevToolsBrowser::executeScriptCommand(const std::wstring& script, const FrameId& frame)
{
    executeScript(script, frame);
    // Read after the script has run, with the guard already released; null without a document.
    return m_document ? m_document->get<BrowserDocument>().takeScriptResult() : nullptr;
}

std::string DevToolsBrowser::evaluate(const FrameId& frame, const std::wstring& expression)
{
    const PageCall call(*this);
    DevToolsPage& current = page();
    // The result is JSON text, so the string main comes back as six characters, its quotes
    // included.
    return current.contexts().evaluate(current.frameOrTop(frame), expression).dump();
}

std::optional<ElementHandle> DevToolsBrowser::evaluateElement(const FrameId& frame, const std::wstring& expression)
{
    const PageCall call(*this);
    DevToolsPage& current = page();
    return current.contexts().evaluateElement(current.frameOrTop(frame), expression);
}

std::string DevToolsBrowser::callOnElement(
    const ElementHandle& element, const std::wstring& function, const std::string& argumentsJson)
{
    const PageCall call(*this);
    return page().callOnElement(element, function, argumentsJson);
}

void DevToolsBrowser::clickElement(const ElementHandle& element)
{
    const PageCall call(*this);
    page().helpers().click(element);
}

std::optional<ElementHandle> DevToolsBrowser::elementFromPoint(int x, int y)
{
    const PageCall call(*this);
    return page().helpers().elementFromPoint(x, y);
}

std::wstring DevToolsBrowser::getWindowName()
{
    const PageCall call(*this);
    return page().getWindowName();
}

bool DevToolsBrowser::matchWindowName(const std::wstring& name)
{
    try {
        // Read from the page each time: its scripts may rename the window (window.name = ...).
        return getWindowName() == name;
    } catch (const GenericException& error) {
        logWarn(m_log, MATCH_NAME_FAILED_TEXT, error.what());
        return false;
    }
}

std::vector<std::uint8_t> DevToolsBrowser::captureScreenshot(ScreenshotArea area)
{
    const PageCall call(*this);
    return page().frames().captureScreenshot(area);
}

void DevToolsBrowser::sendKey(const KeyEvent& event)
{
    const PageCall call(*this);
    m_keyboard.send(page().channel(), event);
}

void DevToolsBrowser::clearCookies()
{
    const PageCall call(*this);
    // The host is taken from the current location without its port, as cookies are not kept apart
    // by port.
    page().capture().clearCookies(RequestUtils::getHostNoPort(RequestUtils::getRequestHost(getCurrentLocation())));
}

std::vector<BrowserCookie> DevToolsBrowser::getCookies(const std::wstring& url)
{
    const PageCall call(*this);
    return page().capture().getCookies(url);
}

} // namespace ostrel
