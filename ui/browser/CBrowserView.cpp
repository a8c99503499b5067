#include "ui/browser/CBrowserView.h"

#include "ui/browser/CDocHostSite.h"
#include "ui/browser/DevToolsEndpoint.h"
#include "ui/browser/ViewAttachment.h"
#include "ui/browser/ViewAutomation.h"
#include "ui/browser/ViewPrinting.h"
#include "ui/browser/ViewPage.h"
#include "ui/browser/ViewPopups.h"
#include "ui/browser/ViewRecordingHooks.h"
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

#include <algorithm>
#include <cassert>
#include <utility>

namespace ostrel {

log4cpp::Category& CBrowserView::log = logCategory("CBrowserView");

namespace {

const wchar_t* const CANNOT_CLOSE_TEXT = L"Cannot close window because it is displaying a message box";
const wchar_t* const IN_MESSAGE_BOX_TEXT
    = L"The page is displaying a message box: the browser cannot be asked about it until the box is closed";
const wchar_t* const NOT_ATTACHED_TEXT = L"The browser view is still attaching to its page";
const wchar_t* const OVERSLEPT_TEXT = L"Over slept by %d ms [elapsed=%d]";
const wchar_t* const MESSAGE_CAPTION = L"Ostrel Message";

} // namespace

CBrowserView::CBrowserView(QWidget* parent)
    : QWidget(parent)
    , DevToolsBrowser(log, BrowseTracker::OpenXhrs::HoldTheBrowse, Opener::Program)
    , m_attachment(std::make_unique<ViewAttachment>(ViewAttachment::Finds::ByMarker))
    , m_popups(std::make_unique<ViewPopups>())
    , m_recording(std::make_unique<ViewRecordingHooks>(*this))
{
    DevToolsEndpoint::open();
    setUp();
    // A unique blank address: the view's own page, never taken for one of the site's.
    m_page->setUrl(QUrl(QString::fromStdString(m_attachment->marker())));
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
    , DevToolsBrowser(log, BrowseTracker::OpenXhrs::HoldTheBrowse, Opener::Page)
    , m_attachment(std::make_unique<ViewAttachment>(ViewAttachment::Finds::Unclaimed))
    , m_dialogPresenter(opener.m_dialogPresenter)
    , m_opener(&opener)
    , m_popups(std::make_unique<ViewPopups>())
    , m_recording(std::make_unique<ViewRecordingHooks>(*this))
{
    m_document = opener.m_document;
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
    m_quietTimer.stop();
    m_popups->clear(m_document);
    m_automation.reset();
    m_printing.reset();
    m_devtools.reset();
    m_attachment.reset();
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
    // Queued: the request comes from inside the browser's own task, which must end before we
    // talk to any page again (the close asks the window's name); made within it, those calls are
    // never answered.
    connect(
        m_page, &QWebEnginePage::windowCloseRequested, this, [this] { onCloseRequested(); }, Qt::QueuedConnection);
    connect(
        m_page->profile(), &QWebEngineProfile::downloadRequested, this, [this](QWebEngineDownloadRequest* download) {
            // Every view hears the profile's downloads; each passes on its own page's.
            if (download->page() != m_page)
                return;
            if (m_site && m_site->lendDownloadManager(*download) != CDocHostSite::DownloadAnswer::NotHandled)
                return;
            Q_EMIT downloadRequested(download);
        });
    m_printing = std::make_unique<ViewPrinting>(*this, *m_web);
    m_tickTimer.setInterval(TICK_MS);
    connect(&m_tickTimer, &QTimer::timeout, this, [this] {
        m_printing->dismissDialogs();
        tick();
        armQuietTimer();
    });
    m_tickTimer.start();
    m_quietTimer.setSingleShot(true);
    m_quietTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_quietTimer, &QTimer::timeout, this, [this] {
        tick();
        armQuietTimer();
    });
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
    m_attachment->enterCall();
    struct Leave {
        ViewAttachment& attachment;
        ~Leave() { attachment.leaveCall(); }
    } leave { *m_attachment };

    devtools::Connection& connection = m_attachment->connect(*m_page);
    std::shared_ptr<devtools::Session> session = connection.findSession("");
    session->setDialogOwner(devtools::Session::DialogOwner::Embedder);
    m_devtools = std::make_unique<DevToolsPage>(
        PageChannel { &connection, session, [this] { m_attachment->pump(); }, PageChannel::DEFAULT_CALL_TIMEOUT },
        pageCallbacks([this](const FrameId& frame) { onDocumentLoaded(frame); },
            [this](const NetworkCapture::CapturedRequest& request) { onRequestEnded(request); }));
    m_devtools->contexts().addBinding(
        XhrHook::BINDING, [this](const FrameId&, const std::string& payload) { onXhrReport(payload); });
    m_devtools->contexts().addBinding(PageEventHook::BINDING,
        [this](const FrameId& frame, const std::string& payload) { m_recording->onPageEvent(frame, payload); });
    m_automation = std::make_unique<ViewAutomation>(*this, *m_devtools);
}

bool CBrowserView::isInCall() const { return m_attachment->isInCall(); }

void CBrowserView::abandonCall() { m_attachment->abandonCall(); }

// Marks the time a call waits for the page: the tick stays out meanwhile. A page showing a
// message box answers nothing until the box is closed, so a call then fails at once instead of
// hanging until its deadline.
void CBrowserView::enterPageCall()
{
    if (m_showingMessageBox)
        throw GenericException(IN_MESSAGE_BOX_TEXT);
    m_attachment->enterCall();
}

void CBrowserView::leavePageCall() { m_attachment->leaveCall(); }

DevToolsPage& CBrowserView::page()
{
    attach();
    // Asked from inside the wait of an attachment still under way (its nested loop runs Qt's
    // events): there is no page to talk to yet.
    if (!m_devtools)
        throw GenericException(NOT_ATTACHED_TEXT);
    return *m_devtools;
}

void CBrowserView::setDocument(ScriptDocument* document) { m_document = playDocumentOf(document); }

CDocHostSite& CBrowserView::installHostSite(DocHostView& host)
{
    m_site.reset();
    m_site = std::make_unique<CDocHostSite>(*m_web, &host);
    return *m_site;
}

void CBrowserView::navigate(const NavigationRequest& request)
{
    const PageCall guard(*this);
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
    if (Browser* named = !newWindow && m_document ? m_document->findBrowser(target) : nullptr; named && named != this) {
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

void CBrowserView::addScriptErrorEntry(const ScriptError& error, const std::wstring& text)
{
    // With a site, the entry is the site's to make (or to leave out for an item that ignores it):
    // adding it here as well would count every error twice.
    if (m_site)
        static_cast<void>(m_site->onScriptError(error));
    else
        m_tracker.context()->addError(
            std::make_unique<ResponseError>(m_document, SCRIPTING_ERROR_CATEGORY, SCRIPTING_ERROR_NUMBER, text));
}

bool CBrowserView::checkCompleteState()
{
    try {
        const PageCall guard(*this);
        return BrowseTracker::isPageComplete(m_devtools.get());
    } catch (const std::exception& error) {
        logWarn(log, L"The ready state of the page could not be read: %s", error.what());
        return true;
    }
}

void CBrowserView::deliverEvents()
{
    if (m_inTick || m_attachment->isInCall() || m_showingMessageBox || !m_devtools)
        return;
    m_inTick = true;
    try {
        m_devtools->channel().deliverEvents();
    } catch (const std::exception& error) {
        logWarn(log, L"Reading the page's events failed: %s", error.what());
    }
    m_inTick = false;
    if (std::exchange(m_tickMissed, false))
        tick();
    armQuietTimer();
}

void CBrowserView::armQuietTimer()
{
    // A closed view (its tick stopped) completes nothing any more.
    const std::optional<std::chrono::milliseconds> quiet
        = m_tickTimer.isActive() ? m_tracker.untilQuiet() : std::nullopt;
    if (!quiet) {
        m_quietTimer.stop();
        return;
    }
    m_quietTimer.start(*quiet);
}

bool CBrowserView::mayTick() const { return !m_attachment->isInCall() && !m_showingMessageBox && m_devtools; }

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
    DevToolsBrowser::resetState();
    attachPageEventHooks();
}

void CBrowserView::xhr(const std::wstring& url, const std::vector<std::uint8_t>& body)
{
    // Off this thread: the reply is collected by the playing item's ticks.
    xhrSupport().start(url, body, getCookies(url));
}

std::wstring CBrowserView::getCurrentLocation()
{
    const std::string url = m_page->url().toString().toStdString();
    return ViewAttachment::isMarker(url) ? L"about:blank" : fromUtf8(url);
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
    const PageCall guard(*this);
    return page().getBrowserElements();
}

FrameTree CBrowserView::getFrames()
{
    const PageCall guard(*this);
    return page().frames().getFrames();
}

std::shared_ptr<Link> CBrowserView::resolveLink(const std::wstring& text) { return resolveLinkInPage(*this, text); }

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

PageDialogAnswer CBrowserView::answerDialog(const PageDialog& dialog)
{
    // The page waits for the answer and answers nothing else meanwhile: from the start, so that
    // what hears of the box (the recorder adding its item, say) makes no call that would wait on it.
    const bool outer = m_showingMessageBox;
    m_showingMessageBox = true;
    struct Restore {
        bool& flag;
        bool value;
        ~Restore() { flag = value; }
    } restore { m_showingMessageBox, outer };
    noteMessageBox(dialog.text);
    if (std::optional<PageDialogAnswer> scripted = answerFromScript(dialog))
        return *scripted;
    PageDialogAnswer answer { dialog.kind == PageDialogKind::Alert, {} };
    if (!m_dialogPresenter)
        return answer;
    try {
        answer = m_dialogPresenter(dialog);
    } catch (const std::exception& error) {
        logWarn(log, L"The message box of the page could not be shown: %s", error.what());
    }
    return answer;
}

ViewPage* CBrowserView::openPopup()
{
    CBrowserView* raw = &m_popups->add(std::unique_ptr<CBrowserView>(new CBrowserView(PopupTag {}, *this)), m_document);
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
    static_cast<void>(m_opener->m_popups->close(*this));
}

void CBrowserView::stopAndHide()
{
    // Closed: no tick of its own starts any more while it waits to be destroyed.
    m_tickTimer.stop();
    m_eventTimer.stop();
    m_quietTimer.stop();
    hide();
    if (m_window)
        m_window->hide();
}

void CBrowserView::reapClosedPopups() { m_popups->reap(); }

bool CBrowserView::isOnStack() const
{
    if (m_inTick || m_attachment->isInCall() || m_attaching || m_showingMessageBox)
        return true;
    return m_popups->isOnStack();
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

std::vector<CBrowserView*> CBrowserView::getPopups() const { return m_popups->list(); }

} // namespace ostrel
