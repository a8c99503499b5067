#include "ui/browser/CBrowserView.h"

#include "ui/browser/CDocHostSite.h"
#include "ui/browser/DevToolsEndpoint.h"
#include "ui/browser/ViewAutomation.h"
#include "ui/browser/ViewPage.h"
#include "core/browser/BrowserElements.h"
#include "core/browser/BrowserList.h"
#include "core/browser/DevToolsPage.h"
#include "core/browser/ExecutionContexts.h"
#include "core/browser/LinkResolver.h"
#include "core/browser/PageEventHook.h"
#include "core/browser/PageFrames.h"
#include "core/browser/PageHelpers.h"
#include "core/browser/RequestUtils.h"
#include "core/browser/Response.h"
#include "core/browser/XhrHook.h"
#include "core/browser/XhrSupport.h"
#include "core/engine/ResponseError.h"
#include "core/model/ScriptDocument.h"
#include "core/browser/BrowserDocument.h"
#include "core/engine/PlayDocument.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "base/Text.h"

#include <QEventLoop>
#include <QMessageBox>
#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>
#include <cassert>

namespace ostrel {

log4cpp::Category& CBrowserView::log = logCategory("CBrowserView");
const wchar_t* const CBrowserView::SCRIPTING_ERROR_CATEGORY = L"Scripting Error";

namespace {

const wchar_t* const MESSAGE_BOX_TEXT = L"Message Box displayed: %s";
const wchar_t* const MATCH_NAME_FAILED_TEXT = L"Error while matching window name: %s";
const wchar_t* const CANNOT_CLOSE_TEXT = L"Cannot close window because it is displaying a message box";
const wchar_t* const IN_MESSAGE_BOX_TEXT
    = L"The page is displaying a message box: the browser cannot be asked about it until the box is closed";
const wchar_t* const ABANDONED_TEXT = L"The browser stopped waiting for its page: play was stopped";
const wchar_t* const NOT_ATTACHED_TEXT = L"The browser view is still attaching to its page";
const wchar_t* const OVERSLEPT_TEXT = L"Over slept by %d ms [elapsed=%d]";
const wchar_t* const MESSAGE_CAPTION = L"Ostrel Message";
const char* const MARKER_PREFIX = "about:blank#ostrel-view-";

// The ids of the pages the views of this program are attached to: a popup's page is the listed
// page that none of them has.
std::set<std::string>& attachedTargets()
{
    static std::set<std::string> targets;
    return targets;
}

} // namespace

// Marks the time a call waits for the page: the tick stays out meanwhile. A page showing a
// message box answers nothing until the box is closed, so a call then fails at once instead of
// hanging until its deadline.
class CBrowserView::CallGuard {
public:
    explicit CallGuard(CBrowserView& view)
        : m_view(view)
    {
        if (view.m_showingMessageBox)
            throw GenericException(IN_MESSAGE_BOX_TEXT);
        ++m_view.m_inBrowserCall;
    }
    CallGuard(const CallGuard&) = delete;
    CallGuard& operator=(const CallGuard&) = delete;
    ~CallGuard() { m_view.leaveCall(); }

private:
    CBrowserView& m_view;
};

CBrowserView::CBrowserView(QWidget* parent)
    : QWidget(parent)
    , m_tracker(*this, BrowseTracker::OpenXhrs::HoldTheBrowse)
{
    DevToolsEndpoint::open();
    setUp();
    static int s_views = 0;
    m_marker = MARKER_PREFIX + std::to_string(::getpid()) + "-" + std::to_string(++s_views);
    m_page->setUrl(QUrl(QString::fromStdString(m_marker)));
    // Attached as soon as the event loop runs, so the first page the tester opens is followed too.
    QTimer::singleShot(0, this, [this] {
        try {
            attach();
        } catch (const std::exception& error) {
            logError(log, L"The browser view could not attach to its page: %s", error.what());
        }
    });
}

CBrowserView::CBrowserView(PopupTag, CBrowserView& opener)
    : QWidget(nullptr)
    , m_tracker(*this, BrowseTracker::OpenXhrs::HoldTheBrowse)
    , m_document(opener.m_document)
    , m_dialogPresenter(opener.m_dialogPresenter)
    , m_openedByPage(true)
    , m_opener(&opener)
{
    m_tracker.followOpener(opener.m_tracker);
    setUp();
}

CBrowserView::~CBrowserView()
{
    // Out of the frame before the frame goes: Qt would delete the frame's children, this view
    // among them, a second time.
    if (m_window) {
        m_window->hide();
        setParent(nullptr);
        m_window.reset();
    }
    m_tickTimer.stop();
    m_eventTimer.stop();
    m_closedPopups.clear();
    while (!m_popups.empty()) {
        if (BrowserList* list = m_document ? m_document->get<BrowserDocument>().getBrowserList() : nullptr)
            list->unregister(m_popups.back().get());
        m_popups.pop_back();
    }
    if (m_connection)
        attachedTargets().erase(m_connection->root().getTargetId());
    m_automation.reset();
    m_devtools.reset();
    m_connection.reset();
    // The site watches the web widget: it goes first. The page goes before the widgets it
    // reports to.
    m_site.reset();
    delete m_web;
}

void CBrowserView::setUp()
{
    // While recording, a quiet page gets its event hooks before the recorder hears it is complete.
    m_tracker.setBeforeCompletion([this] { attachPageEventHooks(); });
    // A page of one window may be driving another (a popup it fills, a frame it loads): no browse
    // completes while another view of the document is still loading.
    m_tracker.setCompletionHold([this]() -> const BrowseContext* {
        const CBrowserView* busy = findBusyView();
        return busy ? busy->m_tracker.context().get() : nullptr;
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_web = new QWebEngineView(this);
    m_page = new ViewPage(*this, m_web);
    m_web->setPage(m_page);
    layout->addWidget(m_web);
    // Keys reach the page through the web widget's focus proxy, which it makes (and may remake)
    // as it renders: each child it gets is watched.
    m_web->installEventFilter(this);
    if (QWidget* proxy = m_web->focusProxy())
        proxy->installEventFilter(this);
    connect(m_page, &QWebEnginePage::windowCloseRequested, this, [this] { onCloseRequested(); });
    connect(
        m_page->profile(), &QWebEngineProfile::downloadRequested, this, [this](QWebEngineDownloadRequest* download) {
            // Every view hears the profile's downloads; each passes on its own page's.
            if (download->page() != m_page)
                return;
            if (m_site && m_site->lendDownloadManager(*download) != CDocHostSite::DownloadAnswer::NotHandled)
                return;
            Q_EMIT downloadRequested(download);
        });
    m_tickTimer.setInterval(TICK_MS);
    connect(&m_tickTimer, &QTimer::timeout, this, [this] { tick(); });
    m_tickTimer.start();
    // The page's events are read between ticks too, so that a browse's steps are timed as they
    // happen rather than on the next tick.
    m_eventTimer.setInterval(EVENT_POLL_MS);
    connect(&m_eventTimer, &QTimer::timeout, this, [this] { deliverEvents(); });
    m_eventTimer.start();
}

void CBrowserView::attach()
{
    if (m_devtools || m_attaching)
        return;
    m_attaching = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset { m_attaching };
    ++m_inBrowserCall;
    struct Leave {
        CBrowserView& view;
        ~Leave() { view.leaveCall(); }
    } leave { *this };

    const std::string marker = m_marker;
    const auto match = [marker](const devtools::PageTarget& target) {
        if (target.type != "page" || attachedTargets().contains(target.id))
            return false;
        return marker.empty() ? !target.url.starts_with(MARKER_PREFIX) : target.url == marker;
    };
    m_connection = DevToolsEndpoint::connect(match, devtools::deadlineAfter(PageChannel::DEFAULT_CALL_TIMEOUT));
    attachedTargets().insert(m_connection->root().getTargetId());
    std::shared_ptr<devtools::Session> session = m_connection->findSession("");
    session->setDialogOwner(devtools::Session::DialogOwner::Embedder);
    m_devtools = std::make_unique<DevToolsPage>(
        PageChannel { m_connection.get(), session, [this] { pumpWhileWaiting(); }, PageChannel::DEFAULT_CALL_TIMEOUT },
        m_tracker.pageCallbacks({ [this](const FrameId& frame) { onDocumentLoaded(frame); },
            [this](const ScriptError& error) { onScriptError(error); },
            [this](const NetworkCapture::CapturedRequest& request) {
                requestStartedSignal(request.frame, request.type, request.record);
            },
            [this](const NetworkCapture::CapturedRequest& request) {
                onRequestEnded(request);
                requestFinishedSignal(request.frame, request.type, request.record);
            } }));
    m_devtools->contexts().addBinding(
        XhrHook::BINDING, [this](const FrameId&, const std::string& payload) { onXhrReport(payload); });
    m_devtools->contexts().addBinding(PageEventHook::BINDING,
        [this](const FrameId& frame, const std::string& payload) { onPageEvent(frame, payload); });
    m_automation = std::make_unique<ViewAutomation>(*this, *m_devtools);
}

void CBrowserView::abandonCall()
{
    if (m_inBrowserCall > 0)
        m_abandonCall = true;
}

void CBrowserView::leaveCall()
{
    if (--m_inBrowserCall == 0)
        m_abandonCall = false;
}

void CBrowserView::pumpWhileWaiting()
{
    DevToolsEndpoint::pumpQtEvents();
    // The connection drops the call's entry when its pump throws: a late answer is a stray.
    if (m_abandonCall)
        throw GenericException(ABANDONED_TEXT);
}

DevToolsPage& CBrowserView::page()
{
    attach();
    // Asked from inside the wait of an attachment still under way (its nested loop runs Qt's
    // events): there is no page to talk to yet.
    if (!m_devtools)
        throw GenericException(NOT_ATTACHED_TEXT);
    return *m_devtools;
}

void CBrowserView::setDocument(ScriptDocument* document) { m_document = document; }

CDocHostSite& CBrowserView::installHostSite(DocHostView& host)
{
    m_site.reset();
    m_site = std::make_unique<CDocHostSite>(*m_web, &host);
    return *m_site;
}

void CBrowserView::navigate(const NavigationRequest& request)
{
    const CallGuard guard(*this);
    DevToolsPage& current = page();
    if (navigateWindow(current, request))
        return;
    m_tracker.navigate(current, request);
}

bool CBrowserView::navigateWindow(DevToolsPage& current, const NavigationRequest& request)
{
    // A target that names no frame of the page is a window, as for a link with that target: the
    // document's window of that name, else a new one that this page opens. Its browse is the
    // new window's, which reports its completion to the document as any popup does.
    const std::wstring& target = request.targetFrame;
    const bool newWindow = target == NEW_WINDOW_TARGET;
    if (target.empty() || (!newWindow && current.frames().findFrameByName(target)))
        return false;
    if (Browser* named = !newWindow && m_document ? m_document->get<PlayDocument>().findBrowser(target) : nullptr;
        named && named != this) {
        named->navigate({ request.url, {}, request.headers, request.postData });
        return true;
    }
    if (!request.postData.empty())
        throw GenericException(L"A new window %s cannot be opened to post to %s", target, request.url);
    logInfo(log, L"Opening window %s for %s", target, request.url);
    current.contexts().execute(current.frames().getTopFrame(),
        format(L"window.open(%s, %s);", fromUtf8(nlohmann::json(toUtf8(request.url)).dump()),
            fromUtf8(nlohmann::json(toUtf8(target)).dump())));
    return true;
}

void CBrowserView::onDocumentLoaded(const FrameId& frame)
{
    // A new document has none of our hooks: they go in at each completion, in every frame.
    try {
        m_devtools->contexts().execute(frame, XhrHook::SCRIPT);
    } catch (const std::exception& error) {
        logDebug(log, L"No XMLHttpRequest hook in frame %s: %s", fromUtf8(frame.value), error.what());
    }
    if (m_automation)
        m_automation->onDocumentComplete(frame);
}

void CBrowserView::onScriptError(const ScriptError& error)
{
    const std::wstring text = scriptErrorText(error);
    logInfo(log, L"%s", text);
    m_scriptErrors.push_back(text);
    // With a site, the entry is the site's to make (or to leave out for an item that ignores it):
    // adding it here as well would count every error twice.
    if (m_site)
        static_cast<void>(m_site->onScriptError(error));
    else
        m_tracker.context()->addError(
            std::make_unique<ResponseError>(m_document, SCRIPTING_ERROR_CATEGORY, SCRIPTING_ERROR_NUMBER, text));
    scriptErrorSignal(text);
}

bool CBrowserView::checkCompleteState()
{
    try {
        const CallGuard guard(*this);
        return BrowseTracker::isPageComplete(m_devtools.get());
    } catch (const std::exception& error) {
        logWarn(log, L"The ready state of the page could not be read: %s", error.what());
        return true;
    }
}

void CBrowserView::deliverEvents()
{
    if (m_inTick || m_inBrowserCall > 0 || m_showingMessageBox || !m_devtools)
        return;
    m_inTick = true;
    try {
        m_devtools->channel().deliverEvents();
    } catch (const std::exception& error) {
        logWarn(log, L"Reading the page's events failed: %s", error.what());
    }
    m_inTick = false;
}

void CBrowserView::tick()
{
    if (m_inTick || m_inBrowserCall > 0 || m_showingMessageBox || !m_devtools)
        return;
    m_inTick = true;
    try {
        m_devtools->channel().deliverEvents();
        reapClosedPopups();
        m_tracker.checkCompletion();
    } catch (const std::exception& error) {
        // The tick runs from a timer: nothing may leave it.
        logWarn(log, L"Tick failed: %s", error.what());
    }
    m_inTick = false;
}

std::optional<PageRequestCounts> CBrowserView::getRequestCounts()
{
    if (!m_devtools)
        return PageRequestCounts {};
    deliverEvents();
    return m_tracker.requestCounts(*m_devtools);
}

const CBrowserView* CBrowserView::findBusyView() const
{
    const BrowserList* browsers = m_document ? m_document->get<BrowserDocument>().getBrowserList() : nullptr;
    if (!browsers)
        return nullptr;
    for (Browser* browser : *browsers) {
        const auto* view = dynamic_cast<const CBrowserView*>(browser);
        // A view without its session hears nothing of its page: it cannot hold the others.
        if (view && view != this && view->isAttached() && view->m_tracker.isBusy())
            return view;
    }
    return nullptr;
}

void CBrowserView::resetState()
{
    m_tracker.resetState(m_devtools.get());
    m_scriptErrors.clear();
    m_messageBoxes.clear();
    attachPageEventHooks();
}

void CBrowserView::attachPageEventHooks()
{
    if (!m_devtools || !isRecording() || m_showingMessageBox)
        return;
    try {
        const CallGuard guard(*this);
        const std::wstring script = PageEventHook::script();
        for (const FrameInfo& frame : m_devtools->frames().getFrames()) {
            logInfo(log, L"Adding event handler to window %s", frame.name);
            m_devtools->contexts().execute(frame.id, script);
        }
    } catch (const std::exception& error) {
        logDebug(log, L"Error while adding browser event: %s", error.what());
    }
}

const RequestInfo::List& CBrowserView::getRecords() const
{
    static const RequestInfo::List none;
    return m_devtools ? m_devtools->capture().getRecords() : none;
}

void CBrowserView::xhr(const std::wstring& url, const std::vector<std::uint8_t>& body)
{
    if (!m_xhr)
        m_xhr = std::make_unique<XhrSupport>(m_document);
    // Off this thread: the reply is collected by the playing item's ticks.
    m_xhr->start(url, body, getCookies(url));
}

std::unique_ptr<Response> CBrowserView::getXHRResult() { return m_xhr ? m_xhr->getXHRResult() : nullptr; }

std::wstring CBrowserView::getCurrentLocation()
{
    const std::string url = m_page->url().toString().toStdString();
    return url.starts_with(MARKER_PREFIX) ? L"about:blank" : fromUtf8(url);
}

void CBrowserView::sleep(long milliseconds)
{
    if (milliseconds <= 0)
        return;
    MsTimer slept;
    slept.start();
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(milliseconds), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
    const long elapsed = slept.elapsedMs();
    if (elapsed > milliseconds)
        logDebug(log, OVERSLEPT_TEXT, elapsed - milliseconds, elapsed);
}

std::shared_ptr<BrowserElements> CBrowserView::getBrowserElements()
{
    const CallGuard guard(*this);
    return page().getBrowserElements();
}

FrameTree CBrowserView::getFrames()
{
    const CallGuard guard(*this);
    return page().frames().getFrames();
}

std::optional<FrameId> CBrowserView::getTopFrame() { return page().frames().getTopFrame(); }

std::vector<std::uint8_t> CBrowserView::getFrameSource(const FrameId& frame)
{
    const CallGuard guard(*this);
    return page().getFrameSource(frame);
}

std::shared_ptr<Link> CBrowserView::resolveLink(const std::wstring& text) { return resolveLinkInPage(*this, text); }

void CBrowserView::executeScript(const std::wstring& script, const FrameId& frame)
{
    const CallGuard guard(*this);
    page().contexts().execute(m_devtools->frameOrTop(frame), script);
}

std::shared_ptr<OperationResult> CBrowserView::executeScriptCommand(const std::wstring& script, const FrameId& frame)
{
    executeScript(script, frame);
    return m_document ? m_document->get<BrowserDocument>().takeScriptResult() : nullptr;
}

std::string CBrowserView::evaluate(const FrameId& frame, const std::wstring& expression)
{
    const CallGuard guard(*this);
    return page().contexts().evaluate(m_devtools->frameOrTop(frame), expression).dump();
}

std::optional<ElementHandle> CBrowserView::evaluateElement(const FrameId& frame, const std::wstring& expression)
{
    const CallGuard guard(*this);
    return page().contexts().evaluateElement(m_devtools->frameOrTop(frame), expression);
}

std::string CBrowserView::callOnElement(
    const ElementHandle& element, const std::wstring& function, const std::string& argumentsJson)
{
    const CallGuard guard(*this);
    return page().callOnElement(element, function, argumentsJson);
}

void CBrowserView::clickElement(const ElementHandle& element)
{
    const CallGuard guard(*this);
    page().helpers().click(element);
}

std::optional<ElementHandle> CBrowserView::elementFromPoint(int x, int y)
{
    const CallGuard guard(*this);
    return page().helpers().elementFromPoint(x, y);
}

void CBrowserView::close()
{
    if (!m_openedByPage)
        return;
    if (m_showingMessageBox) {
        logWarn(log, CANNOT_CLOSE_TEXT);
        return;
    }
    onCloseRequested();
}

unsigned CBrowserView::message(const std::wstring& text, const std::wstring& caption)
{
    QMessageBox box(QMessageBox::Information, QString::fromStdWString(caption.empty() ? MESSAGE_CAPTION : caption),
        QString::fromStdWString(text), QMessageBox::Ok | QMessageBox::Cancel, this);
    return box.exec() == QMessageBox::Ok ? 1 : 2;
}

std::wstring CBrowserView::getWindowName()
{
    const CallGuard guard(*this);
    return page().getWindowName();
}

WindowAnswer CBrowserView::matchWindowName(const std::wstring& name)
{
    try {
        const CallGuard guard(*this);
        return page().getWindowName() == name ? WindowAnswer::Yes : WindowAnswer::No;
    } catch (const GenericException& error) {
        logWarn(log, MATCH_NAME_FAILED_TEXT, error.what());
        return WindowAnswer::No;
    }
}

std::vector<std::uint8_t> CBrowserView::captureScreenshot(ScreenshotArea area)
{
    const CallGuard guard(*this);
    return page().frames().captureScreenshot(area);
}

void CBrowserView::clearCookies()
{
    const CallGuard guard(*this);
    page().capture().clearCookies(RequestUtils::getHostNoPort(RequestUtils::getRequestHost(getCurrentLocation())));
}

std::vector<BrowserCookie> CBrowserView::getCookies(const std::wstring& url)
{
    const CallGuard guard(*this);
    return page().capture().getCookies(url);
}

PageDialogAnswer CBrowserView::answerDialog(const PageDialog& dialog)
{
    logInfo(log, MESSAGE_BOX_TEXT, dialog.text);
    m_messageBoxes.push_back(dialog.text);
    PageDialogAnswer answer { dialog.kind == PageDialogKind::Alert, {} };
    if (!m_dialogPresenter)
        return answer;
    // The page waits for the answer and answers nothing else meanwhile.
    m_showingMessageBox = true;
    try {
        answer = m_dialogPresenter(dialog);
    } catch (const std::exception& error) {
        logWarn(log, L"The message box of the page could not be shown: %s", error.what());
    }
    m_showingMessageBox = false;
    return answer;
}

ViewPage* CBrowserView::openPopup()
{
    auto popup = std::unique_ptr<CBrowserView>(new CBrowserView(PopupTag {}, *this));
    if (m_document) {
        // Scripts play in the new window: the engine waits for its completions as for any other.
        // While recording, the recorder reports them instead, once it has read the new page's forms.
        popup->m_popupCompletion
            = popup->browseCompleteSignal.connect([opened = popup.get()](std::shared_ptr<BrowseContext> context) {
                  if (!opened->isRecording())
                      opened->m_document->get<PlayDocument>().navigationCompleteSignal(context);
              });
        if (BrowserList* list = m_document->get<BrowserDocument>().getBrowserList()) {
            list->registerBrowser(popup.get());
            list->setActiveBrowser(popup.get());
        }
    }
    CBrowserView* raw = popup.get();
    m_popups.push_back(std::move(popup));
    // Chromium loads the new window once we have returned its page: attach after that.
    raw->attachWhenIdle();
    Q_EMIT popupOpened(raw);
    // Without a host that gave it a frame, the popup is a window of its own, as large as this view.
    if (!raw->parentWidget()) {
        raw->resize(size());
        raw->show();
    }
    return raw->m_page;
}

void CBrowserView::attachWhenIdle()
{
    // Not inside the wait of the opener's call (the click that opened the window, say): that call
    // would wait through the whole attachment, its deadline running.
    QTimer::singleShot(m_opener && m_opener->isInCall() ? 50 : 0, this, [this] {
        if (m_opener && m_opener->isInCall()) {
            attachWhenIdle();
            return;
        }
        try {
            attach();
            windowAttachedSignal();
            // The window's first page started before the session could see all of it (its start,
            // its completion or both): from here on it is followed as a browse, complete once the
            // page is quiet and every frame ready.
            const std::shared_ptr<BrowseContext>& context = m_tracker.context();
            if (context->getState() == BrowseContext::NEW || context->getState() == BrowseContext::WAIT_RESPONSE) {
                context->setState(BrowseContext::WAIT_QUIESCENCE);
                context->touch();
            }
        } catch (const std::exception& error) {
            logError(log, L"The popup view could not attach to its page: %s", error.what());
        }
    });
}

void CBrowserView::onCloseRequested()
{
    if (!m_opener)
        return; // the program's own view stays
    CBrowserView& opener = *m_opener;
    for (auto popup = opener.m_popups.begin(); popup != opener.m_popups.end(); ++popup) {
        if (popup->get() != this)
            continue;
        if (BrowserList* list = m_document ? m_document->get<BrowserDocument>().getBrowserList() : nullptr)
            list->unregister(this);
        m_popupCompletion.disconnect();
        // Closed: no tick of its own starts any more while it waits to be destroyed.
        m_tickTimer.stop();
        m_eventTimer.stop();
        hide();
        if (m_window)
            m_window->hide();
        // Its own handlers may be on the stack: destroyed on the opener's next tick.
        opener.m_closedPopups.push_back(std::move(*popup));
        opener.m_popups.erase(popup);
        return;
    }
}

void CBrowserView::reapClosedPopups()
{
    // The opener's tick may run inside a closed popup's own wait (its event delivery pumps Qt's
    // events): a popup that is still on the stack, or whose popups are, goes on a later tick.
    std::erase_if(m_closedPopups, [](const std::unique_ptr<CBrowserView>& popup) { return !popup->isOnStack(); });
}

bool CBrowserView::isOnStack() const
{
    if (m_inTick || m_inBrowserCall > 0 || m_attaching || m_showingMessageBox)
        return true;
    const auto onStack = [](const std::unique_ptr<CBrowserView>& popup) { return popup->isOnStack(); };
    return std::any_of(m_popups.begin(), m_popups.end(), onStack)
        || std::any_of(m_closedPopups.begin(), m_closedPopups.end(), onStack);
}

void CBrowserView::adoptWindow(std::unique_ptr<QWidget> window)
{
    assert(!window || window->isAncestorOf(this)); // the frame already holds the view
    m_window = std::move(window);
}

void CBrowserView::requestClose()
{
    if (!m_openedByPage || m_showingMessageBox)
        return;
    // The page runs its unload prompt; when it may go, Qt asks for the close (windowCloseRequested).
    m_page->triggerAction(QWebEnginePage::RequestClose);
}

std::vector<CBrowserView*> CBrowserView::getPopups() const
{
    std::vector<CBrowserView*> popups;
    for (const auto& popup : m_popups)
        popups.push_back(popup.get());
    return popups;
}

} // namespace ostrel
