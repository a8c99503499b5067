/*
 * Connects calls made by a page to the playing document. install offers the property to a frame; a
 * call then arrives through the binding in onCall, is admitted or refused by origin and payload,
 * and is carried out by serve. serve builds one text answer and passes it to reply only when the
 * call is a question. Failures in install, onCall and reply are logged instead of being passed on,
 * so a bad call or a vanished frame does not interrupt the engine.
 */
#include "core/browser/EngineAutomation.h"

#include "core/browser/BrowserDocument.h"
#include "core/browser/DevToolsPage.h"
#include "core/browser/ExecutionContexts.h"
#include "core/browser/OperationResult.h"
#include "core/engine/PlayDocument.h"
#include "core/engine/ScriptEngine.h"
#include "core/model/ScriptDocument.h"
#include "core/model/ScriptItem.h"
#include "core/model/Summary.h"
#include "core/model/Variable.h"
#include "base/Logging.h"
#include "base/Text.h"

#include <log4cpp/Category.hh>

namespace ostrel {

log4cpp::Category& EngineAutomation::log = logCategory("EngineAutomation");

namespace {

// Text that a page sends with an Info call goes to this category, apart from the messages about
// the automation itself.
log4cpp::Category& engineAutomationMessageLog = logCategory("Message");

} // namespace

EngineAutomation::EngineAutomation(DevToolsPage& page, PlayDocument* document, OriginAllowList origins)
    : m_page(page)
    , m_document(document)
    , m_origins(std::move(origins))
{
    // The frame and origin arrive beside the payload, not inside it, so the checks in onCall do
    // not depend on what the page wrote into its call.
    m_page.contexts().addOriginBinding(
        PageAutomation::BINDING, [this](const FrameId& frame, const std::string& origin, const std::string& payload) {
            onCall(frame, origin, payload);
        });
}

void EngineAutomation::install(const FrameId& frame)
{
    if (m_origins.origins().empty())
        return; // nothing may have it: no call to the page at all
    try {
        // The origin is checked on the document the property goes into.
        const std::optional<std::string> origin = PageAutomation::installInto(
            m_page.contexts(), frame, [this](const std::string& of) { return isAllowed(of); });
        // No origin means that nothing was put into the frame, which is an ordinary outcome and is
        // not logged.
        if (!origin)
            return;
        logDebug(log, L"The page of %s in frame %s may call the script", fromUtf8(*origin), fromUtf8(frame.value));
    } catch (const std::exception& error) {
        logDebug(log, L"No automation property in frame %s: %s", fromUtf8(frame.value), error.what());
    }
}

void EngineAutomation::onCall(const FrameId& frame, const std::string& origin, const std::string& payload)
{
    // The same isAllowed test as in install is applied again for each call. A refused call yields
    // no value, and its reason goes through logRefused so that a page calling in a loop cannot
    // fill the log.
    const std::optional<AutomationCall> call = PageAutomation::admit(
        origin, payload, L"the script", [this](const std::string& of) { return isAllowed(of); },
        [this](const std::wstring& text) { logRefused(text); });
    if (!call)
        return;
    try {
        serve(frame, origin, *call);
    } catch (const std::exception& error) {
        logWarn(log, L"A call to the script from %s failed: %s", fromUtf8(origin), error.what());
    }
}

void EngineAutomation::logRefused(const std::wstring& text)
{
    std::size_t heldBack = 0;
    // A message over the limit is dropped here and only counted. The next one let through reports
    // that count: with 12 held back, its line ends with "(12 more refused calls were not logged)".
    if (!m_refusals.allow(heldBack))
        return;
    if (heldBack == 0)
        logWarn(log, L"%s", text);
    else
        logWarn(log, L"%s (%d more refused calls were not logged)", text, heldBack);
}

void EngineAutomation::serve(const FrameId& frame, const std::string& origin, const AutomationCall& call)
{
    // The document may be null, and each case copes with that: variables are neither set nor
    // found, Eval returns its text unchanged, IsPlaying answers "false" and Summary answers "0".
    PlayDocument* document = m_document;
    std::wstring answer;
    switch (call.method) {
    case AutomationCall::Method::Info:
        engineAutomationMessageLog.alert(toUtf8(call.texts[0]));
        break;
    case AutomationCall::Method::Result:
        // The texts are indexed directly here, so an admitted call must carry as many as its
        // method uses: two for Result and SetVariable, one for Info, GetVariable, Eval and
        // Summary.
        if (auto* browsers = document ? document->find<BrowserDocument>() : nullptr)
            browsers->setScriptResult(std::make_shared<OperationResult>(call.texts[0], call.status, call.texts[1]));
        break;
    case AutomationCall::Method::SetVariable:
        // The engine's document is the playing session's own: it has no views to tell.
        if (document) {
            // An existing variable is changed in place, so whoever already holds this Variable
            // sees the new value; only an unknown name adds one.
            if (const std::shared_ptr<Variable> variable = document->getVariable(call.texts[0]))
                variable->setValue(call.texts[1]);
            else
                document->addVariable(std::make_shared<Variable>(document, call.texts[0], call.texts[1]));
        }
        break;
    case AutomationCall::Method::GetVariable: {
        const std::shared_ptr<Variable> variable = document ? document->getVariable(call.texts[0]) : nullptr;
        // A variable that does not exist and one that is empty give the page the same empty
        // answer.
        answer = variable ? variable->getValue() : std::wstring();
        break;
    }
    case AutomationCall::Method::Eval:
        answer = document ? document->expandVariables(call.texts[0]) : call.texts[0];
        break;
    case AutomationCall::Method::IsPlaying: {
        const ScriptEngine* engine = document ? document->getScriptEngine() : nullptr;
        answer = engine && engine->isPlaying() ? L"true" : L"false";
        break;
    }
    case AutomationCall::Method::Summary: {
        ScriptItem* root = document ? document->getScript() : nullptr;
        // For this method the call's status field carries the id of the item to look up. An
        // unknown id, or an item that is not Summarizable, leaves the pointer null and the answer
        // becomes "0".
        const auto* item = dynamic_cast<const Summarizable*>(root ? root->find(call.status) : nullptr);
        answer = std::to_wstring(item ? item->getAttribute(call.texts[0]) : 0);
        break;
    }
    case AutomationCall::Method::OpenFile:
    case AutomationCall::Method::Play:
    case AutomationCall::Method::PlayAll:
    case AutomationCall::Method::Other:
        logInfo(log, L"A page of %s asked for what only the program's window does; the off-screen browser does not",
            fromUtf8(origin));
        // OpenFile gets an explicit "false"; the other methods of this group keep the empty
        // answer.
        if (call.method == AutomationCall::Method::OpenFile)
            answer = L"false";
        break;
    }
    // Reached by every method after its case, so a question gets a reply even when there was
    // nothing to serve.
    if (call.isQuestion())
        reply(frame, origin, call.id, answer);
}

void EngineAutomation::reply(const FrameId& frame, const std::string& origin, long long id, const std::wstring& value)
{
    // The id lets the page match the answer to its call. The document may vanish while the call is
    // being served, so a failed post is expected and logged at debug level only.
    try {
        if (!m_page.contexts().postTo(frame, origin, PageAutomation::replyScript(id, value)))
            logDebug(log, L"The answer to the page's call %d could not be given: its document has gone", id);
    } catch (const std::exception& error) {
        logDebug(log, L"The answer to the page's call %d could not be given: %s", id, error.what());
    }
}

} // namespace ostrel
