/*
 * Connects one view's signals to a PageRecorder and builds a further recorder for each popup,
 * whose constructor does the same for the popups below it. The connections stay in place whether
 * or not a recording runs: most handlers ask the engine at the moment of the event, so recording
 * can start and stop without rewiring. m_popups is keyed by the popup's address, and an entry goes
 * when Qt reports that popup destroyed.
 */
#include "ui/browser/ViewRecorder.h"

#include "ui/browser/CBrowserView.h"
#include "app/browserhost/MessageBoxRecording.h"
#include "core/browser/BrowseContext.h"
#include "core/engine/ScriptEngine.h"
#include "core/model/ScriptDocument.h"
#include "core/engine/PlayDocument.h"
#include "base/Logging.h"
#include "base/Text.h"

#include <QObject>

#include <nlohmann/json.hpp>

namespace ostrel {

namespace {

log4cpp::Category& viewRecorderLog = logCategory("ViewRecorder");

} // namespace

ViewRecorder::ViewRecorder(PlayDocument& document, CBrowserView& view)
    : ViewRecorder(document, view, Window::Own)
{
}

// The page recorder gets functions instead of values, so it reads the browse context, top frame
// and chosen files as they are when it asks. A view that is not attached answers with an empty
// frame id. Only a window opened by a page gets a function for its target; for the document's own
// view that function is empty.
ViewRecorder::ViewRecorder(PlayDocument& document, CBrowserView& view, Window window)
    : m_document(document)
    , m_recorder(document,
          PageRecorder::Page { &view, [&view] { return view.getBrowseContext(); },
              [&view] { return view.isAttached() ? view.getTopFrame().value_or(FrameId {}) : FrameId {}; },
              [&view] { return view.getChosenFiles(); },
              window == Window::OpenedByPage ? std::function<std::wstring()>([&view] { return windowTargetOf(view); })
                                             : std::function<std::wstring()> {} },
          PageRecorder::XhrEntries::SharedWithPageHook)
    , m_receiver(std::make_unique<QObject>())
{
    m_started = view.requestStartedSignal.connect(
        [this](const FrameId& frame, const std::string& type, const RequestInfo::Ptr& record) {
            if (isRecording())
                m_recorder.onRequestStarted(frame, type, record);
        });
    m_finished = view.requestFinishedSignal.connect(
        [this](const FrameId&, const std::string& type, const RequestInfo::Ptr& record) {
            if (isRecording())
                m_recorder.onRequestFinished(type, record);
        });
    m_complete = view.browseCompleteSignal.connect([this](std::shared_ptr<BrowseContext> context) {
        if (isRecording())
            m_recorder.onBrowseComplete(context);
    });
    // The view sends reports only while recording.
    m_reports = view.pageReportSignal.connect([this](const FrameId& frame, const PageEventReport& report) {
        switch (report.kind) {
        case PageEventReport::Kind::Forms:
            m_recorder.onFormsReported(frame, report.formsJson);
            break;
        // Says only that the tester did something. The pressed element arrives separately, through
        // passiveNavigationSignal, which the hooks raise after this report.
        case PageEventReport::Kind::MouseDown:
            m_recorder.onTesterEvent();
            break;
        case PageEventReport::Kind::JavascriptLink:
            m_recorder.onJavascriptLink(report.url);
            break;
        case PageEventReport::Kind::Upload:
            m_recorder.onUploadSubmitted(report.entriesJson);
            break;
        // Nothing to record: the hooks have their own use for it and keep the hovered element in
        // the browse context.
        case PageEventReport::Kind::MouseOver:
            break;
        }
    });
    m_passive = view.passiveNavigationSignal.connect([this](std::shared_ptr<BrowseContext> context) {
        if (isRecording())
            m_recorder.onPassiveNavigation(context);
    });
    m_messageBoxes = view.messageBoxSignal.connect([this, &view](const PageMessageBox& box) {
        if (isRecording())
            recordMessageBox(m_document, view.getBrowseContext().get(), box);
    });
    // Comes before the popups are followed, so that the first page's load counts as activity from
    // the start.
    if (window == Window::OpenedByPage)
        followUnseenFirstPage(view);
    // Popups already open when the recorder starts are followed as well as those opening later.
    for (CBrowserView* popup : view.getPopups())
        onPopupOpened(*popup);
    // This class is no QObject, so m_receiver stands in as the context of the connection:
    // destroying it cuts the connection, and the captured `this` is not used afterwards.
    QObject::connect(&view, &CBrowserView::popupOpened, m_receiver.get(), [this](CBrowserView* popup) {
        // An exception must not escape into Qt's signal delivery. The opener goes on being
        // recorded without this popup.
        try {
            onPopupOpened(*popup);
        } catch (const std::exception& error) {
            logError(viewRecorderLog, L"The new window will not be recorded: %s", error.what());
        }
    });
}

// Members go in reverse order of declaration: the signal connections first, then m_receiver with
// the Qt ones, then the popups' recorders, and m_recorder last. Declaring m_recorder after the
// connections would let a signal reach a recorder already destroyed.
ViewRecorder::~ViewRecorder() = default;

std::wstring ViewRecorder::windowTargetOf(CBrowserView& popup)
{
    try {
        std::wstring name = popup.getWindowName();
        return name.empty() ? CBrowserView::NEW_WINDOW_TARGET : name;
    } catch (const std::exception& error) {
        logWarn(viewRecorderLog, L"The name of the new window could not be read: %s", error.what());
        return CBrowserView::NEW_WINDOW_TARGET;
    }
}

std::wstring ViewRecorder::refererOf(CBrowserView& popup)
{
    // The result of the script is read as JSON. With exceptions switched off, text that does not
    // parse gives a discarded value, which is no string and so ends as an empty referer; the catch
    // is there for a failing evaluation.
    try {
        const nlohmann::json referrer = nlohmann::json::parse(popup.evaluate({}, L"document.referrer"), nullptr, false);
        return referrer.is_string() ? fromUtf8(referrer.get<std::string>()) : std::wstring();
    } catch (const std::exception& error) {
        logWarn(viewRecorderLog, L"The referer of the new window could not be read: %s", error.what());
        return {};
    }
}

void ViewRecorder::followUnseenFirstPage(CBrowserView& popup)
{
    // Until the window's session is attached its first page loads where no capture sees it: that
    // counts as network activity, so a click of the opener's is not taken for one that loaded
    // nothing meanwhile.
    if (popup.isAttached())
        return;
    // Touched once at once, then on every tick of the document, so there is no gap before the
    // first tick.
    RequestInfo::touch();
    m_unseenLoad = m_document.tickSignal.connect(&RequestInfo::touch);
    // Works once: it ends the ticking and its own connection before anything else. The ticking
    // stops even when no recording runs; only the report to the recorder depends on that.
    m_attached = popup.windowAttachedSignal.connect([this, &popup] {
        m_unseenLoad.disconnect();
        m_attached.disconnect();
        if (isRecording())
            m_recorder.onFirstPageUnseen(popup.getCurrentLocation(), refererOf(popup));
    });
}

// Asked afresh each time, because the document's engine and its state can change during the
// recorder's life.
bool ViewRecorder::isRecording() const
{
    const ScriptEngine* engine = m_document.getScriptEngine();
    return engine && engine->isRecording();
}

void ViewRecorder::onPopupOpened(CBrowserView& popup)
{
    // Needed ahead of emplace, which would refuse a duplicate key only after a second recorder had
    // been built and connected to the popup.
    if (m_popups.contains(&popup))
        return;
    // Plain `new` because the constructor is private and out of make_unique's reach. That
    // constructor takes in the popup's own open popups, so a whole chain of windows is followed
    // from here.
    m_popups.emplace(&popup, std::unique_ptr<ViewRecorder>(new ViewRecorder(m_document, popup, Window::OpenedByPage)));
    // A closed popup lives on until its opener's next tick, and its recorder with it (silent:
    // a closed view has no events). Qt tells of the end once the view's own signals are gone.
    QObject::connect(&popup, &QObject::destroyed, m_receiver.get(), [this, gone = &popup] { m_popups.erase(gone); });
}

} // namespace ostrel
