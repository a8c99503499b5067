/*
 * Turns what the tester does in a page into browse events. Two sources feed it: reports from the
 * script that attach puts into the frames, and raw clicks on the view, for which the element is
 * looked up by position. Both store the event in the view's current browse context and then raise
 * passiveNavigationSignal with that context. Recording is checked on entry each time, since the
 * script stays in the page after a recording ends.
 */
#include "ui/browser/ViewRecordingHooks.h"

#include "ui/browser/CBrowserView.h"
#include "core/browser/BrowseEvent.h"
#include "core/browser/BrowseEventCapture.h"
#include "core/browser/PageEventHook.h"
#include "core/engine/PlayDocument.h"
#include "core/engine/ScriptEngine.h"
#include "core/model/ScriptDocument.h"
#include "base/Logging.h"

namespace ostrel {

ViewRecordingHooks::ViewRecordingHooks(CBrowserView& view)
    : m_view(view)
{
}

bool ViewRecordingHooks::isRecording() const
{
    PlayDocument* document = m_view.getPlayDocument();
    const ScriptEngine* engine = document ? document->getScriptEngine() : nullptr;
    return engine && engine->isRecording();
}

void ViewRecordingHooks::attach()
{
    if (!m_view.isAttached() || !isRecording() || m_view.isShowingMessageBox())
        return;
    // One try spans the whole loop: a frame that fails ends it, and the frames after it get no
    // hook from this call.
    try {
        const std::wstring script = PageEventHook::script();
        for (const FrameInfo& frame : m_view.getFrames()) {
            logInfo(CBrowserView::log, L"Adding event handler to window %s", frame.name);
            m_view.executeScript(script, frame.id);
        }
    } catch (const std::exception& error) {
        logDebug(CBrowserView::log, L"Error while adding browser event: %s", error.what());
    }
}

void ViewRecordingHooks::onPageEvent(const FrameId& frame, const std::string& payload)
{
    if (!isRecording())
        return; // a listener left from a recording that has ended
    const std::optional<PageEventReport> report = PageEventHook::parseReport(payload);
    if (!report) {
        logDebug(CBrowserView::log, L"Ignoring a malformed page event report");
        return;
    }
    // Listeners get each well-formed report, whatever its kind, before the browse context changes.
    // Only hovers and presses go on from here.
    m_view.pageReportSignal(frame, *report);
    if (report->kind != PageEventReport::Kind::MouseOver && report->kind != PageEventReport::Kind::MouseDown)
        return;
    const std::shared_ptr<BrowseContext> context = m_view.getBrowseContext();
    std::shared_ptr<BrowseEvent> event = report->event;
    if (report->kind == PageEventReport::Kind::MouseOver) {
        // Only remembered, for a press that may follow; no navigation is signalled.
        context->setMouseOverEvent(event);
        return;
    }
    logInfo(CBrowserView::log, L"Browser onclick event received (%s) on [%s]", L"NON_NULL", event->tag);
    // Stored before the checks below, so a press on an unidentifiable element is kept too. It
    // stays the element really pressed, even when the hovered one replaces it in the context.
    m_lastPressed = event;
    // A click on something unidentifiable stands for the element hovered over just before, when
    // that has the same tag (a span inside a link, say).
    const std::shared_ptr<BrowseEvent> hovered = context->getMouseOverEvent();
    if (!event->isIdentifiable() && !event->parent && hovered && hovered->tag == event->tag)
        event = hovered;
    if (!event->isIdentifiable())
        return;
    // The event goes in first, because listeners are handed only the context and must find it
    // there.
    context->setEvent(event);
    m_view.passiveNavigationSignal(context);
}

void ViewRecordingHooks::onRawClick(int x, int y)
{
    if (!isRecording() || !m_view.isAttached() || m_view.isShowingMessageBox())
        return;
    try {
        // The point is looked up after the click has gone in, so the page may already have changed
        // and nothing may be there.
        const std::optional<ElementHandle> element = m_view.elementFromPoint(x, y);
        if (!element) {
            logInfo(CBrowserView::log, L"Click at (%d,%d) did not hit an element", x, y);
            return;
        }
        std::shared_ptr<BrowseEvent> event = captureClickEvent(m_view, *element);
        logInfo(CBrowserView::log, L"Located element for raw click at (%d,%d): %s", x, y, event->tag);
        if (!event->isIdentifiable())
            return;
        const std::shared_ptr<BrowseContext> context = m_view.getBrowseContext();
        // Kept apart from the event a reported press sets with setEvent, so neither overwrites the
        // other. m_lastPressed is left alone as well.
        context->setRawClickEvent(std::move(event));
        m_view.passiveNavigationSignal(context);
    } catch (const std::exception& error) {
        // The click may have taken the page away: the element is then gone, which is no fault.
        logDebug(CBrowserView::log, L"Raw click not captured: %s", error.what());
    }
}

} // namespace ostrel
