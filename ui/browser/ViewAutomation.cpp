/*
 * Carries calls from a page's script to the program and the answers back. onDocumentComplete()
 * puts the property into a frame's document; a call made there arrives through the binding at
 * onCall(), which has it admitted and passes it to serve(). Four methods are handled at once on
 * the view's script document, and the others go to a handler shared by all views in a later turn
 * of the event loop. Answers return through reply(), which runs a script in the frame the call
 * came from, again in a later turn.
 */
#include "ui/browser/ViewAutomation.h"

#include "ui/browser/CBrowserView.h"
#include "app/items/variables/VariableHost.h"
#include "core/browser/BrowserDocument.h"
#include "core/browser/OperationResult.h"
#include "app/shell/PreferenceTable.h"
#include "core/browser/DevToolsPage.h"
#include "core/browser/ExecutionContexts.h"
#include "core/browser/OperationResult.h"
#include "core/browser/PageAutomation.h"
#include "core/model/PreferenceSource.h"
#include "core/model/ScriptDocument.h"
#include "core/model/Variable.h"
#include "base/Logging.h"
#include "base/Text.h"

#include <QPointer>
#include <QTimer>

#include <log4cpp/Category.hh>

namespace ostrel {

log4cpp::Category& ViewAutomation::log = logCategory("ViewAutomation");

namespace {

log4cpp::Category& messageLog = logCategory("Message");

// Built on first use and shared by every view. It holds an empty function until setProgramCalls()
// fills it, which serve() tests for.
ViewAutomation::ProgramCalls& programCalls()
{
    static ViewAutomation::ProgramCalls calls;
    return calls;
}

PageCalls& offeredCalls()
{
    static PageCalls offered;
    return offered;
}

} // namespace

// Both values are replaced together. Views look them up at each use, so a change also reaches
// views that already exist and calls still queued in serve().
void ViewAutomation::setProgramCalls(ProgramCalls calls, PageCalls offered)
{
    programCalls() = std::move(calls);
    offeredCalls() = std::move(offered);
}

ViewAutomation::ViewAutomation(CBrowserView& view, DevToolsPage& page)
    : m_view(view)
    , m_page(page)
{
    m_page.contexts().addOriginBinding(
        PageAutomation::BINDING, [this](const FrameId& frame, const std::string& origin, const std::string& payload) {
            onCall(frame, origin, payload);
        });
}

OriginAllowList ViewAutomation::allowList() const
{
    // The list is built anew for each check. A view without a document or preferences gets one
    // made from empty text.
    ScriptDocument* document = m_view.getDocument();
    PreferenceSource* preferences = document ? document->getPreferences() : nullptr;
    return OriginAllowList(preferences ? preferences->getString(prefs::AUTOMATION_ALLOWED_ORIGINS) : std::wstring());
}

bool ViewAutomation::isAllowed(const std::string& origin) const
{
    // The program's own origins pass first, whatever the preference says.
    return OriginAllowList::isProgramOrigin(origin) || allowList().allows(origin);
}

void ViewAutomation::onDocumentComplete(const FrameId& frame)
{
    try {
        // The origin is checked on the document the property goes into: a frame that moved on to
        // another origin since it completed gets nothing.
        const std::optional<std::string> origin = PageAutomation::installInto(
            m_page.contexts(), frame, [this](const std::string& of) { return isAllowed(of); }, offeredCalls());
        if (!origin)
            return;
        logDebug(log, L"The page of %s in frame %s may call the program", fromUtf8(*origin), fromUtf8(frame.value));
    } catch (const std::exception& error) {
        // A failed installation ends here: the frame goes without the property and the caller sees
        // no exception.
        logDebug(log, L"No automation property in frame %s: %s", fromUtf8(frame.value), error.what());
    }
}

void ViewAutomation::onCall(const FrameId& frame, const std::string& origin, const std::string& payload)
{
    // The origin is tested again on arrival, because the binding can be called from frames that
    // never got the property.
    const std::optional<AutomationCall> call = PageAutomation::admit(
        origin, payload, L"the program", [this](const std::string& of) { return isAllowed(of); },
        [this](const std::wstring& text) { logRefused(text); }, offeredCalls());
    if (!call)
        return;
    try {
        serve(frame, *call);
    } catch (const std::exception& error) {
        logWarn(log, L"A call to the program from %s failed: %s", fromUtf8(origin), error.what());
    }
}

void ViewAutomation::logRefused(const std::wstring& text)
{
    // allow() also reports how many refusals were dropped since the last logged one: with 3 held
    // back, the line ends with "(3 more refused calls were not logged)".
    std::size_t heldBack = 0;
    if (!m_refusals.allow(heldBack))
        return;
    if (heldBack == 0)
        logWarn(log, L"%s", text);
    else
        logWarn(log, L"%s (%d more refused calls were not logged)", text, heldBack);
}

void ViewAutomation::serve(const FrameId& frame, const AutomationCall& call)
{
    // The cases below index texts directly, so a call must arrive with one text for Info and
    // GetVariable, and two for Result and SetVariable.
    ScriptDocument* document = m_view.getDocument();
    switch (call.method) {
    case AutomationCall::Method::Info:
        messageLog.alert(toUtf8(call.texts[0]));
        return;
    case AutomationCall::Method::Result:
        // Without a script document or its BrowserDocument the result is dropped, and the page is
        // not told.
        if (auto* browsers = document ? document->find<BrowserDocument>() : nullptr)
            browsers->setScriptResult(std::make_shared<OperationResult>(call.texts[0], call.status, call.texts[1]));
        return;
    case AutomationCall::Method::SetVariable:
        if (VariableHost* host = VariableHost::hostOf(document))
            host->setVariableValue(call.texts[0], call.texts[1]);
        return;
    case AutomationCall::Method::GetVariable: {
        // A missing document or variable is answered with empty text, so the page cannot tell it
        // from a variable whose value is empty.
        const std::shared_ptr<Variable> variable = document ? document->getVariable(call.texts[0]) : nullptr;
        reply(frame, call.id, variable ? variable->getValue() : std::wstring());
        return;
    }
    // The cases above all return, so only the calls meant for the shared handler get past the
    // switch.
    default:
        break;
    }
    // The program's own calls: not from inside the delivery of the page's events (play drives
    // this very view), and only while the program serves them.
    QTimer::singleShot(0, &m_view, [this, frame, call] {
        // The answer may come after the view has gone (a sleep): then nobody asks any more.
        Answer answer = [this, view = QPointer<CBrowserView>(&m_view), frame, call](const std::wstring& value) {
            // The view is tested first because reply() uses members of this object, which lives
            // only as long as the view. The value given for a call that is no question is
            // discarded.
            if (view && call.isQuestion())
                reply(frame, call.id, value);
        };
        // With no handler set, a question still gets an answer, an empty one.
        if (const ProgramCalls& calls = programCalls())
            calls(call, std::move(answer));
        else
            answer({});
    });
}

void ViewAutomation::reply(const FrameId& frame, long long id, const std::wstring& value)
{
    // Not from inside the delivery of the page's events: the answer is a call to the page. Only to
    // the document that asked: one of another origin in the frame by then gets nothing.
    const std::string origin = m_page.contexts().originOf(frame);
    // The origin read above is compared again when the timer fires, so a frame that changed origin
    // in between is sent nothing. With m_view as the timer's context, Qt drops the callback if the
    // view is destroyed first.
    QTimer::singleShot(0, &m_view, [this, view = QPointer<CBrowserView>(&m_view), frame, origin, id, value] {
        if (!view || m_page.contexts().originOf(frame) != origin)
            return;
        // The try block in onCall() has ended by the time this runs, so a failing script has to be
        // caught here.
        try {
            view->executeScript(PageAutomation::replyScript(id, value), frame);
        } catch (const std::exception& error) {
            logDebug(log, L"The answer to the page's call %d could not be given: %s", id, error.what());
        }
    });
}

} // namespace ostrel
