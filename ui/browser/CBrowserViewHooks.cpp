// The view's side of the hooks it puts in its pages (XMLHttpRequests, mouse events and forms
// while recording), of the raw clicks and keys it takes from them and of its file dialogs.
#include "ui/browser/CBrowserView.h"
#include "ui/browser/ViewRecordingHooks.h"

#include "core/browser/BrowseEvent.h"
#include "core/browser/DevToolsPage.h"
#include "core/browser/PageEventHook.h"
#include "core/browser/XhrHook.h"
#include "core/engine/ScriptEngine.h"
#include "core/model/ScriptDocument.h"
#include "core/engine/PlayDocument.h"
#include "base/Logging.h"
#include "base/Text.h"

#include <nlohmann/json.hpp>

#include <QChildEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWebEngineView>

#include <algorithm>

namespace ostrel {

namespace {
const wchar_t* const XHR_DETECTED_TEXT = L"XMLHttpRequest detected - state: %d  data:%s";
} // namespace

bool CBrowserView::eventFilter(QObject* watched, QEvent* event)
{
    try {
        const QEvent::Type type = event->type();
        if (watched != m_web
            && (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease
                || type == QEvent::MouseButtonDblClick)
            && isRecording()) {
            // Ctrl and Alt held while recording choose what is recorded (navigations), never
            // where the page opens: the page gets the click without them, so a link or a form's
            // button opens in this view and not in a new window.
            auto* mouse = static_cast<QMouseEvent*>(event);
            const Qt::KeyboardModifiers held = mouse->modifiers();
            if (held.testFlag(Qt::ControlModifier) && held.testFlag(Qt::AltModifier))
                mouse->setModifiers(held & ~(Qt::ControlModifier | Qt::AltModifier));
        }
        if (watched == m_web && event->type() == QEvent::ChildAdded) {
            if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
                child->installEventFilter(this);
        } else if (event->type() == QEvent::MouseButtonRelease && watched != m_web && isRecording()) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                logInfo(log, L"Left button clicked in browser");
                // Not from inside the input event: the page is asked once the click has gone in.
                const QPoint point = mouse->position().toPoint();
                QTimer::singleShot(0, this, [this, point] { m_recording->onRawClick(point.x(), point.y()); });
            }
        } else if (event->type() == QEvent::KeyPress && watched != m_web) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (const std::optional<ViewKeyCommand> command = viewKeyCommand(key->key(), key->modifiers())) {
                logInfo(log, viewKeyLogText(*command));
                Q_EMIT keyCommandPressed(*command);
                return true;
            }
        }
    } catch (const std::exception& error) {
        logError(log, L"Unknown error while forwarding message: %s", error.what());
    }
    return QWidget::eventFilter(watched, event);
}

void CBrowserView::onXhrReport(const std::string& payload)
{
    const std::optional<XhrReport> report = XhrHook::parseReport(payload);
    if (!report) {
        logDebug(log, L"Ignoring a malformed XMLHttpRequest report");
        return;
    }
    logInfo(log, XHR_DETECTED_TEXT, report->state, report->url);
    takeXhrReport(*report);
}

void CBrowserView::reportXhr(int state, const std::wstring& url)
{
    if (state == 0 || state == 4)
        takeXhrReport(XhrReport { state, url, url });
}

void CBrowserView::takeXhrReport(const XhrReport& reported)
{
    const XhrReport* report = &reported;
    // As the page resolved it: the same address the network reports, which a recorded request needs.
    std::wstring url = report->resolvedUrl.empty() ? report->url : report->resolvedUrl;
    for (std::size_t blank = url.find(L' '); blank != std::wstring::npos; blank = url.find(L' ', blank))
        url.replace(blank, 1, L"%20");
    // The document hears of XMLHttpRequests from the view's recorder, which sees them on the
    // network; the list here holds the browse until they end.
    if (report->state == 0) {
        // While recording, the recorder may have noted it already (the network told first).
        auto& requests = m_tracker.context()->getXMLHttpRequests();
        const bool noted = isRecording() && std::any_of(requests.begin(), requests.end(), [&url](const auto& request) {
            return !request.getNavigationComplete() && request.getUrl() == url;
        });
        if (!noted)
            requests.emplace_back(url, std::wstring());
        return;
    }
    RequestInfo::Ptr record;
    const RequestInfo::List& records = getRecords();
    for (auto candidate = records.rbegin(); candidate != records.rend() && !record; ++candidate)
        if ((*candidate)->url == report->resolvedUrl)
            record = *candidate;
    static_cast<void>(m_tracker.context()->completeXHR(url, record));
}

void CBrowserView::onRequestEnded(const NetworkCapture::CapturedRequest& request)
{
    // A page's XMLHttpRequest the browser cancelled (the page went away before the answer) never
    // reports its end from the page: the network's word ends it, or the browse would wait for it
    // for ever. While recording, the recorder does this as it notes the end.
    const bool xhr = request.type == "XHR" || request.type == "Fetch";
    if (xhr && request.record && !request.record->complete && !isRecording())
        static_cast<void>(m_tracker.context()->completeXHR(request.record->url, request.record));
}

bool CBrowserView::isRecording() const { return m_recording->isRecording(); }

void CBrowserView::attachPageEventHooks() { m_recording->attach(); }

std::wstring CBrowserView::focusedFileInput()
{
    // The input whose dialog opens has the focus (through frames of the page's own origin).
    static const std::wstring script = L"(() => { let e = document.activeElement; "
                                       L"try { while (e && e.contentDocument) e = e.contentDocument.activeElement; } "
                                       L"catch (x) { } "
                                       L"return e && e.type === 'file' ? String(e.name || e.id || '') : ''; })()";
    try {
        const nlohmann::json name = nlohmann::json::parse(evaluate(FrameId {}, script), nullptr, false);
        return name.is_string() ? fromUtf8(name.get_ref<const std::string&>()) : std::wstring();
    } catch (const std::exception& error) {
        logDebug(log, L"The focused file input could not be read: %s", error.what());
        return {};
    }
}

std::vector<std::wstring> CBrowserView::chooseFiles(bool multiple, const std::vector<std::wstring>& acceptedTypes)
{
    // The press on the input is reported before its dialog opens: read it first, so the choice
    // is kept under that input's name.
    deliverEvents();
    std::vector<std::wstring> chosen;
    if (m_fileChooser) {
        chosen = m_fileChooser(multiple, acceptedTypes);
    } else if (multiple) {
        for (const QString& file : QFileDialog::getOpenFileNames(this))
            chosen.push_back(file.toStdWString());
    } else if (const QString file = QFileDialog::getOpenFileName(this); !file.isEmpty()) {
        chosen.push_back(file.toStdWString());
    }
    std::wstring input = focusedFileInput();
    const std::shared_ptr<BrowseEvent>& lastPressed = m_recording->lastPressed();
    const bool pressed = lastPressed && lastPressed->tag == L"INPUT" && lastPressed->type == L"file";
    if (input.empty() && pressed)
        input = lastPressed->name.empty() ? lastPressed->id : lastPressed->name;
    if (input.empty())
        logWarn(log, L"The file input the files were chosen for is not known: an upload records them empty");
    else if (!chosen.empty())
        m_chosenFiles[input] = chosen;
    return chosen;
}

} // namespace ostrel
