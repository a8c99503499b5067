/*
 * Keeps a live picture of which script context belongs to which frame, and sends script to
 * Chromium against it. Runtime events fill and empty the maps between frame, context, origin and
 * remote object id, so what a lookup finds depends on which events have been delivered so far.
 * Evaluations in a named frame pass through evaluateIn, which picks the context and tries once
 * more when that context turns out to be gone. Objects that come back are recorded with their
 * context by handleOf, and callOn and callOnForObject accept just those still recorded. Script
 * errors are thrown to the caller by some entry points and passed to the error callback by others.
 */
#include "core/browser/ExecutionContexts.h"

#include "core/browser/JsonFields.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "platform/devtools/DevToolsError.h"

namespace ostrel {

log4cpp::Category& ExecutionContexts::log = logCategory("ExecutionContexts");
const wchar_t* const ExecutionContexts::ELEMENT_GONE_TEXT = L"element is gone";

std::wstring scriptErrorText(const ScriptError& error)
{
    return format(L"%s : line %d char %d", error.message, error.line, error.column);
}

namespace {

using nlohmann::json;
namespace field = jsonfield;

const wchar_t* const NO_DOCUMENT_TEXT = L"The frame %s has no document to run script in";
const wchar_t* const SCRIPT_FAILED_TEXT = L"Script error: %s";
const wchar_t* const DROPPED_TEXT = L"Dropped %s for the unknown context %d";
// A context is created just after its frame commits; a caller that comes first waits this long.
constexpr auto CONTEXT_WAIT = std::chrono::milliseconds(2000);
// The wait in contextOf is cut into slices of this length so that the map is looked at again
// between deliveries of events.
constexpr auto CONTEXT_POLL = std::chrono::milliseconds(10);

// Chromium's answers when the object or its context went with its document.
bool isGone(const devtools::DevToolsError& error)
{
    // Chromium tells these cases apart by text alone, so the message is searched. Errors of
    // another kind than Protocol don't count as gone, whatever their text.
    const std::string text = error.what();
    return error.getKind() == devtools::DevToolsError::Kind::Protocol
        && (text.find("Could not find object") != std::string::npos
            || text.find("Cannot find context") != std::string::npos
            || text.find("Cannot find execution context") != std::string::npos);
}

// An error's description goes on with its stack after the first line break. "ReferenceError: x\n
// at f" gives "ReferenceError: x"; without a break, find yields npos and the whole text is kept.
std::wstring firstLine(const std::string& text) { return fromUtf8(text.substr(0, text.find('\n'))); }

} // namespace

ExecutionContexts::ExecutionContexts(PageChannel channel, ErrorCallback onError)
    : m_channel(std::move(channel))
    , m_onError(std::move(onError))
{
    // The handlers are registered before Runtime.enable is called, because Chromium answers that
    // command by announcing the contexts that already exist. Registered later, they would miss
    // those documents.
    devtools::Session& session = *m_channel.session;
    m_subscriptions.push_back(
        session.on("Runtime.executionContextCreated", [this](const json& params) { onCreated(params); }));
    m_subscriptions.push_back(session.on("Runtime.executionContextDestroyed",
        [this](const json& params) { onDestroyed(field::integer(params, "executionContextId", -1)); }));
    m_subscriptions.push_back(session.on("Runtime.executionContextsCleared", [this](const json&) {
        // The four maps are emptied together: a handle left behind would still pass liveContextOf
        // although its object is gone. m_bindings stays, since a binding is also put on documents
        // made later.
        m_frameContexts.clear();
        m_contextFrames.clear();
        m_contextOrigins.clear();
        m_handles.clear();
    }));
    m_subscriptions.push_back(
        session.on("Runtime.exceptionThrown", [this](const json& params) { onExceptionThrown(params); }));
    m_subscriptions.push_back(session.on("Runtime.bindingCalled", [this](const json& params) {
        const auto binding = m_bindings.find(field::text(params, "name"));
        const long long contextId = field::integer(params, "executionContextId", -1);
        // The calling frame is found through the context id Chromium reports, not through anything
        // in the payload, which the page's script chooses.
        const auto frame = m_contextFrames.find(contextId);
        if (binding == m_bindings.end() || frame == m_contextFrames.end())
            return; // another world's, or a context that has gone
        // Looked up by the calling context, not by the frame, so a late call from a replaced
        // document isn't credited with the origin of its successor.
        const auto origin = m_contextOrigins.find(contextId);
        binding->second(frame->second, origin != m_contextOrigins.end() ? origin->second : std::string(),
            field::text(params, "payload"));
    }));
    (void)m_channel.call(enableCommand().method);
}

void ExecutionContexts::addBinding(const std::string& name, BindingCallback onCall)
{
    // Wraps the callback in one that drops the origin, so that m_bindings needs to hold a single
    // callback type.
    addOriginBinding(
        name, [onCall = std::move(onCall)](const FrameId& frame, const std::string&, const std::string& payload) {
            onCall(frame, payload);
        });
}

void ExecutionContexts::addOriginBinding(const std::string& name, OriginBindingCallback onCall)
{
    // Stored before the command goes out, so that a call arriving early already finds its
    // callback. A second registration under the same name replaces the first callback.
    m_bindings[name] = std::move(onCall);
    (void)m_channel.call("Runtime.addBinding", { { "name", name } });
}

std::string ExecutionContexts::originOf(const FrameId& frame) const
{
    // Goes from frame to context to origin. A frame without a context and a context without a
    // recorded origin both give an empty string.
    const auto context = m_frameContexts.find(frame);
    if (context == m_frameContexts.end())
        return {};
    const auto origin = m_contextOrigins.find(context->second);
    return origin != m_contextOrigins.end() ? origin->second : std::string();
}

bool ExecutionContexts::postTo(const FrameId& frame, const std::string& origin, const std::wstring& script)
{
    const auto context = m_frameContexts.find(frame);
    if (context == m_frameContexts.end() || originOf(frame) != origin)
        return false;
    // The id of the context just checked goes along. If that document has been replaced in the
    // meantime, the id names a dead context and the script doesn't run in the new document.
    m_channel.session->post("Runtime.evaluate", { { "expression", toUtf8(script) }, { "contextId", context->second } });
    return true;
}

ExecutionContexts::~ExecutionContexts() = default;

devtools::Connection::Command ExecutionContexts::enableCommand() { return { "Runtime.enable" }; }

void ExecutionContexts::onCreated(const json& params)
{
    const json& context = field::object(params, "context");
    const json& aux = field::object(context, "auxData");
    if (!field::flag(aux, "isDefault"))
        return; // isolated worlds of extensions or of DevTools itself
    const long long id = field::integer(context, "id", -1);
    const FrameId frame { field::text(aux, "frameId") };
    // A new document overwrites the frame's entry, while the old context keeps its own entries in
    // the other maps until its destruction is reported. onDestroyed relies on this.
    m_frameContexts[frame] = id;
    m_contextFrames[id] = frame;
    m_contextOrigins[id] = field::text(context, "origin");
}

void ExecutionContexts::onDestroyed(long long contextId)
{
    const auto known = m_contextFrames.find(contextId);
    // Isolated worlds end up here because onCreated never recorded them, and so does a context
    // that evaluateIn has already removed by itself.
    if (known == m_contextFrames.end()) {
        logDebug(log, DROPPED_TEXT, "Runtime.executionContextDestroyed", contextId);
        return;
    }
    // The frame's entry goes only if it still points to this context. If frame A moved from
    // context 5 to 9 and the end of 5 is reported afterwards, A must keep 9.
    if (const auto frame = m_frameContexts.find(known->second);
        frame != m_frameContexts.end() && frame->second == contextId)
        m_frameContexts.erase(frame);
    // Comes after the lookup above, which still reads the frame through this iterator.
    m_contextFrames.erase(known);
    m_contextOrigins.erase(contextId);
    // Drops the handles made in this context, so their next use fails in liveContextOf. Handles
    // recorded under 0 aren't matched here; for those, callFunction learns from Chromium's answer
    // that the object has gone.
    std::erase_if(m_handles, [contextId](const auto& entry) { return entry.second == contextId; });
}

ScriptError ExecutionContexts::errorOf(const FrameId& frame, const json& details) const
{
    const json& exception = field::object(details, "exception");
    const std::string description = field::text(exception, "description");
    ScriptError error;
    error.frame = frame;
    error.message = firstLine(description.empty() ? field::text(details, "text") : description);
    // Chromium counts lines and columns from 0; the page's author counts from 1.
    error.line = static_cast<int>(field::integer(details, "lineNumber")) + 1;
    error.column = static_cast<int>(field::integer(details, "columnNumber")) + 1;
    error.url = fromUtf8(field::text(details, "url"));
    return error;
}

void ExecutionContexts::onExceptionThrown(const json& params)
{
    const json& details = field::object(params, "exceptionDetails");
    // An error from a context that isn't known is still reported, with a null frame.
    const auto context = m_contextFrames.find(field::integer(details, "executionContextId", -1));
    if (m_onError)
        m_onError(errorOf(context != m_contextFrames.end() ? context->second : FrameId {}, details));
}

std::optional<long long> ExecutionContexts::contextOf(const FrameId& frame)
{
    const auto deadline = devtools::deadlineAfter(CONTEXT_WAIT);
    for (;;) {
        // Looked up before the deadline is tested, so a known context is returned without
        // delivering events, and one that arrives in the last slice is still found.
        if (const auto known = m_frameContexts.find(frame); known != m_frameContexts.end())
            return known->second;
        // On a closed connection no context can be announced any more, so the wait ends early.
        if (devtools::Clock::now() >= deadline || m_channel.connection->isClosed())
            return std::nullopt;
        // Event handlers run in here and may change the maps, so no iterator into them may be held
        // across a call of contextOf.
        m_channel.processEvents(CONTEXT_POLL);
    }
}

long long ExecutionContexts::requireContext(const FrameId& frame)
{
    const auto context = contextOf(frame);
    if (!context)
        throw GenericException(NO_DOCUMENT_TEXT, frame.value);
    return *context;
}

std::optional<json> ExecutionContexts::evaluateIn(
    const FrameId& frame, json params, long long* context, const OriginCheck* allowed)
{
    // No contextId is sent, so Chromium picks the top document itself, and `context` is left as
    // the caller set it. With an origin check, a null frame is looked up in the map like any
    // other.
    if (frame.isNull() && !allowed) // the top document's, tracked by Chromium alone
        return m_channel.call("Runtime.evaluate", params);
    // Checked against an origin, it runs only in a document we know of: none waits to come.
    long long known = 0;
    if (allowed) {
        const auto found = m_frameContexts.find(frame);
        if (found == m_frameContexts.end())
            return std::nullopt;
        known = found->second;
    } else {
        known = requireContext(frame);
    }
    // Two attempts at most. If context 5 is gone and the frame's new one is 9, the second round
    // checks the origin of 9, sends contextId 9 and stores 9 in `context`.
    for (bool retried = false;; retried = true) {
        // The origin is checked on the very context the script goes to.
        if (allowed) {
            const auto origin = m_contextOrigins.find(known);
            if (origin == m_contextOrigins.end() || !(*allowed)(origin->second))
                return std::nullopt;
        }
        params["contextId"] = known;
        if (context)
            *context = known;
        try {
            return m_channel.call("Runtime.evaluate", params);
        } catch (const devtools::DevToolsError& error) {
            // Anything but a vanished context goes to the caller, and so does a second vanishing.
            if (retried || !isGone(error))
                throw;
        }
        // The frame's document was replaced before we heard of it: the script goes to the new
        // one, once its context is announced (and, when checked, only if its origin passes).
        m_channel.deliverEvents();
        // Delivering the events may not have brought the news yet. Without this removal
        // requireContext could return the same dead id at once; if the context has already been
        // removed, this does no more than log.
        onDestroyed(known);
        // Waits for the new document even when an origin check was given, and throws if none is
        // announced in time.
        known = requireContext(frame);
    }
}

json ExecutionContexts::evaluate(const FrameId& frame, const std::wstring& expression)
{
    const json params { { "expression", toUtf8(expression) }, { "returnByValue", true }, { "awaitPromise", true } };
    // Without an origin check evaluateIn either returns a reply or throws, so the optional holds a
    // value here.
    const json reply = *evaluateIn(frame, params);
    if (reply.contains("exceptionDetails"))
        throw GenericException(SCRIPT_FAILED_TEXT, errorOf(frame, reply["exceptionDetails"]).message);
    const json& result = field::object(reply, "result");
    // Chromium sends no value for undefined, so undefined and null both come back as JSON null.
    const auto value = result.find("value");
    return value != result.end() ? *value : json();
}

void ExecutionContexts::execute(const FrameId& frame, const std::wstring& script)
{
    // Without an origin check the result is true whenever the call returns, so there is nothing to
    // pass on.
    static_cast<void>(runScript(frame, script, nullptr));
}

bool ExecutionContexts::executeFor(const FrameId& frame, const std::wstring& script, const OriginCheck& allowed)
{
    return runScript(frame, script, &allowed);
}

bool ExecutionContexts::runScript(const FrameId& frame, const std::wstring& script, const OriginCheck* allowed)
{
    // Unlike evaluate, this doesn't await a promise: the call returns once the script's
    // synchronous part is over. userGesture makes Chromium treat the run as started by the user,
    // which some page functions demand.
    const json params { { "expression", toUtf8(script) }, { "returnByValue", true }, { "userGesture", true } };
    const std::optional<json> reply = evaluateIn(frame, params, nullptr, allowed);
    if (!reply)
        return false;
    // A script that threw has still run, so the error goes to the callback and the result stays
    // true.
    if (reply->contains("exceptionDetails") && m_onError)
        m_onError(errorOf(frame, (*reply)["exceptionDetails"]));
    return true;
}

std::optional<ElementHandle> ExecutionContexts::handleOf(
    const FrameId& frame, long long context, const json& reply, bool nodesOnly)
{
    if (reply.contains("exceptionDetails"))
        return std::nullopt;
    const json& result = field::object(reply, "result");
    const std::string objectId = field::text(result, "objectId");
    // Chromium gives an objectId to objects only, so numbers, strings, null and undefined yield no
    // handle. With nodesOnly, objects that aren't DOM nodes are turned away too, before being
    // recorded.
    if (objectId.empty() || (nodesOnly && field::text(result, "subtype") != "node"))
        return std::nullopt;
    // Without this entry liveContextOf would refuse the handle as gone.
    m_handles[objectId] = context;
    return ElementHandle { frame, objectId };
}

std::optional<ElementHandle> ExecutionContexts::evaluateHandle(
    const FrameId& frame, const std::wstring& expression, bool nodesOnly)
{
    long long context = 0; // 0: the top document's, tracked by Chromium alone
    // returnByValue is left out on purpose: with it the reply would carry a copy of the value and
    // no objectId.
    const json reply = *evaluateIn(frame, { { "expression", toUtf8(expression) } }, &context);
    return handleOf(frame, context, reply, nodesOnly);
}

std::optional<ElementHandle> ExecutionContexts::evaluateElement(const FrameId& frame, const std::wstring& expression)
{
    return evaluateHandle(frame, expression, true);
}

std::optional<ElementHandle> ExecutionContexts::evaluateObject(const FrameId& frame, const std::wstring& expression)
{
    return evaluateHandle(frame, expression, false);
}

ElementHandle ExecutionContexts::adopt(const FrameId& frame, const std::string& objectId)
{
    const auto context = m_frameContexts.find(frame);
    // Takes the context known at this moment without waiting for one; 0 stands for none known.
    m_handles[objectId] = context != m_frameContexts.end() ? context->second : 0;
    return ElementHandle { frame, objectId };
}

long long ExecutionContexts::liveContextOf(const ElementHandle& element)
{
    // Must come before the lookup, because the handlers run here are what remove the handles of
    // destroyed contexts.
    m_channel.deliverEvents(); // a destroyed context may be waiting in the queue
    const auto handle = m_handles.find(element.value);
    if (handle == m_handles.end())
        throw GenericException(ELEMENT_GONE_TEXT);
    return handle->second;
}

json ExecutionContexts::callFunction(
    const ElementHandle& element, const std::wstring& function, const json& arguments, bool byValue)
{
    json args = json::array();
    // Each argument is wrapped the way the protocol wants it: [3, "a"] becomes [{"value": 3},
    // {"value": "a"}]. Arguments are therefore plain JSON values, not handles.
    for (const json& argument : arguments)
        args.push_back({ { "value", argument } });
    try {
        return m_channel.call("Runtime.callFunctionOn",
            { { "functionDeclaration", toUtf8(function) }, { "objectId", element.value }, { "arguments", args },
                { "returnByValue", byValue }, { "awaitPromise", true } });
    } catch (const devtools::DevToolsError& error) {
        // The document can still go between the check in liveContextOf and this call. Both cases
        // throw the same text, so callers need to know just one.
        if (isGone(error))
            throw GenericException(ELEMENT_GONE_TEXT);
        throw;
    }
}

json ExecutionContexts::callOn(const ElementHandle& element, const std::wstring& function, const json& arguments)
{
    (void)liveContextOf(element);
    // By value, so the result is copied into the reply and no new handle has to be recorded.
    const json reply = callFunction(element, function, arguments, true);
    if (reply.contains("exceptionDetails"))
        throw GenericException(SCRIPT_FAILED_TEXT, errorOf(element.frame, reply["exceptionDetails"]).message);
    const json& result = field::object(reply, "result");
    const auto value = result.find("value");
    return value != result.end() ? *value : json();
}

std::optional<ElementHandle> ExecutionContexts::callOnForObject(
    const ElementHandle& element, const std::wstring& function, const json& arguments)
{
    // Kept for handleOf: the returned object belongs to the context of the element it was called
    // on, and its handle must expire together with that context.
    const long long context = liveContextOf(element);
    const json reply = callFunction(element, function, arguments, false);
    if (reply.contains("exceptionDetails"))
        throw GenericException(SCRIPT_FAILED_TEXT, errorOf(element.frame, reply["exceptionDetails"]).message);
    return handleOf(element.frame, context, reply, false);
}

} // namespace ostrel
