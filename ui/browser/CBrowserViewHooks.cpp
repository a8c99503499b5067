// The view's side of the hooks it puts in its pages (XMLHttpRequests, mouse events while
// recording) and of the keys it takes from them.
#include "ui/browser/CBrowserView.h"

#include "core/browser/BrowseEvent.h"
#include "core/browser/DevToolsPage.h"
#include "core/browser/PageEventHook.h"
#include "core/browser/XhrHook.h"
#include "core/engine/ScriptEngine.h"
#include "core/model/ScriptDocument.h"
#include "base/Logging.h"
#include "base/Text.h"

#include <QChildEvent>
#include <QKeyEvent>
#include <QWebEngineView>

#include <algorithm>

namespace ostrel {

namespace {
const wchar_t* const XHR_DETECTED_TEXT = L"XMLHttpRequest detected - state: %d  data:%s";
} // namespace

bool CBrowserView::eventFilter(QObject* watched, QEvent* event)
{
    try {
        if (watched == m_web && event->type() == QEvent::ChildAdded) {
            if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
                child->installEventFilter(this);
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
    std::wstring url = report->url;
    for (std::size_t blank = url.find(L' '); blank != std::wstring::npos; blank = url.find(L' ', blank))
        url.replace(blank, 1, L"%20");
    if (report->state == 0) {
        m_context->getXMLHttpRequests().emplace_back(url, std::wstring());
        if (m_document && m_document->getScriptEngine() && m_document->getScriptEngine()->isRecording())
            m_document->xhrRequestSignal(m_context, url);
        return;
    }
    RequestInfo::Ptr record;
    const RequestInfo::List& records = getRecords();
    for (auto candidate = records.rbegin(); candidate != records.rend() && !record; ++candidate)
        if ((*candidate)->url == report->resolvedUrl)
            record = *candidate;
    if (m_context->completeXHR(url, record) && record && m_document)
        m_document->xhrResponseSignal(m_context, record, url);
}

bool CBrowserView::hasOpenXhr() const
{
    const auto& requests = m_context->getXMLHttpRequests();
    return std::any_of(requests.begin(), requests.end(),
        [](const BrowserNavigation& request) { return !request.getNavigationComplete(); });
}

bool CBrowserView::isRecording() const
{
    const ScriptEngine* engine = m_document ? m_document->getScriptEngine() : nullptr;
    return engine && engine->isRecording();
}

void CBrowserView::onPageEvent(const std::string& payload)
{
    if (!isRecording())
        return; // a listener left from a recording that has ended
    const std::optional<PageEventReport> report = PageEventHook::parseReport(payload);
    if (!report) {
        logDebug(log, L"Ignoring a malformed page event report");
        return;
    }
    std::shared_ptr<BrowseEvent> event = report->event;
    if (report->kind == PageEventReport::Kind::MouseOver) {
        m_context->setMouseOverEvent(event);
        return;
    }
    logInfo(log, L"Browser onclick event received (%s) on [%s]", L"NON_NULL", event->tag);
    // A click on something unidentifiable stands for the element hovered over just before, when
    // that has the same tag (a span inside a link, say).
    const std::shared_ptr<BrowseEvent> hovered = m_context->getMouseOverEvent();
    if (!event->isIdentifiable() && !event->parent && hovered && hovered->tag == event->tag)
        event = hovered;
    if (!event->isIdentifiable())
        return;
    m_context->setEvent(event);
    passiveNavigationSignal(m_context);
}

} // namespace ostrel
