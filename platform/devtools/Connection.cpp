/*
 * Carries commands and events over one transport, reading messages only inside waitFor, where both
 * a blocking call and processEvents end up. A call files an entry in m_pending under its id, sends
 * the command and reads until that entry holds a result or an error. Incoming answers fill or drop
 * their entry; events first update the sessions they concern and then join m_events, which only a
 * delivering wait empties. A crash, a detach or a closed transport writes errors into the entries
 * still open, so a blocked call learns of it the same way as of an answer.
 */
#include "platform/devtools/Connection.h"

#include "base/Logging.h"
#include "platform/devtools/PrintedJson.h"

#include <cassert>

namespace ostrel::devtools {

log4cpp::Category& Connection::log = logCategory("Connection");

namespace {

using nlohmann::json;

// Longest hold of a pumping thread between two pump runs.
constexpr std::chrono::milliseconds PUMP_SLICE { 2 };
// Messages of Chromium longer than this are cut in warnings.
constexpr std::size_t LOGGED_MESSAGE_LENGTH = 400;

const wchar_t* const TIMEOUT_TEXT = L"DevTools call %s on target %s timed out after %d ms";
const wchar_t* const PROTOCOL_TEXT = L"DevTools call %s on target %s failed: %s";
const wchar_t* const CLOSED_TEXT = L"The browser connection closed during %s on target %s: %s";
// The target comes first here and in the detach text, the method second; the three texts above
// start with the method. Arguments passed in the wrong order would still format, as both are
// strings.
const wchar_t* const CRASHED_TEXT = L"Target %s crashed during %s";
const wchar_t* const DETACHED_TEXT = L"Target %s was detached during %s";

// A missing field and one of another type both read as an empty string, so message handling never
// throws on an unexpected shape; callers test for empty where the value matters.
std::string stringField(const json& object, const char* name)
{
    const auto field = object.find(name);
    return field != object.end() && field->is_string() ? field->get<std::string>() : std::string();
}

// Counts bytes: a text of 400 passes unchanged, one of 401 becomes its first 400 plus three dots.
std::string shortened(const std::string& text)
{
    return text.size() <= LOGGED_MESSAGE_LENGTH ? text : text.substr(0, LOGGED_MESSAGE_LENGTH) + "...";
}

} // namespace

// The constructing thread becomes the owner. The root session gets an empty session id, which
// makes send leave the field out and findSession resolve events that carry none.
Connection::Connection(std::unique_ptr<Transport> transport, std::string rootTargetId)
    : m_transport(std::move(transport))
    , m_owner(std::this_thread::get_id())
    , m_root(std::make_shared<Session>(Session::Key(), *this, std::string(), std::move(rootTargetId)))
{
}

Connection::~Connection()
{
    // Sessions may outlive us in their users' hands: leave them closed and unlinked.
    m_root->m_connection = nullptr;
    m_root->m_state = Session::State::Closed;
    for (auto& [id, session] : m_sessions) {
        session->m_connection = nullptr;
        // A session that already crashed keeps that state, so its holder still sees how it really
        // ended.
        if (session->m_state == Session::State::Attached)
            session->m_state = Session::State::Closed;
    }
}

// Compiled out when NDEBUG is defined, so it documents the rule and does not enforce it in such
// builds.
void Connection::assertOwnerThread() const
{
    // A connection is not thread-safe: other threads post work to its owner instead.
    assert(std::this_thread::get_id() == m_owner);
}

// The call's own wait also reads the attach event, so by the time the answer is here the session
// usually exists; creating a second one would split the target's state between two objects.
std::shared_ptr<Session> Connection::attach(const std::string& targetId, Deadline until, const Pump& pump)
{
    const json reply
        = m_root->call("Target.attachToTarget", { { "targetId", targetId }, { "flatten", true } }, until, pump);
    const std::string sessionId = stringField(reply, "sessionId");
    if (sessionId.empty())
        throw DevToolsError(DevToolsError::Kind::Protocol, PROTOCOL_TEXT, "Target.attachToTarget", targetId,
            "no session id in the answer");
    // In flatten mode Target.attachedToTarget came first and made the session already.
    if (auto session = findSession(sessionId))
        return session;
    // Reached when no attach event for this id has been read yet; onEvent then finds this session
    // and does not add another.
    return addSession(sessionId, targetId);
}

void Connection::processEvents(Deadline until, const Pump& pump)
{
    assertOwnerThread();
    // The condition is never true, so only the deadline or a closed transport ends this wait.
    waitFor([] { return false; }, until, pump, Delivery::Deliver);
}

// Blocks until the entry made by send is settled. Events read meanwhile are only queued, so no
// event handler runs in the middle of a call.
json Connection::call(Session& session, const std::string& method, const json& params, Deadline until, const Pump& pump)
{
    assertOwnerThread();
    const auto start = Clock::now();
    const std::int64_t id = send(session, method, params, false);
    try {
        waitFor(
            [&] {
                // Looked up afresh on each check, because onReply, onSessionEnded and onClosed
                // settle the entry from inside the wait.
                const PendingCall& call = m_pending.at(id);
                return call.result || call.error;
            },
            until, pump, Delivery::Queue);
    } catch (...) { // a throwing pump
        // Without this the entry would stay behind with nobody left to collect it.
        m_pending.erase(id);
        throw;
    }
    // Taken out of the map before the outcome is examined, so the answer, the error and the
    // timeout below all leave no entry behind.
    PendingCall call = std::move(m_pending.extract(id).mapped());
    if (call.error)
        throw *call.error;
    if (call.result)
        return std::move(*call.result);
    // Dropping the entry makes a late answer a logged stray.
    const auto waited = std::chrono::ceil<std::chrono::milliseconds>(Clock::now() - start).count();
    throw DevToolsError(DevToolsError::Kind::Timeout, TIMEOUT_TEXT, method, session.getTargetId(), waited);
}

// Registers the command and writes it without waiting. With discardReply the entry stays until the
// answer arrives, so that onReply can recognise it and log a failure; no caller collects it.
std::int64_t Connection::send(const Session& session, const std::string& method, const json& params, bool discardReply)
{
    // Ids start at 1 and are shared by all sessions of the connection, so an answer is matched by
    // its id alone.
    const std::int64_t id = ++m_lastId;
    json message { { "id", id }, { "method", method } };
    if (!params.is_null())
        message["params"] = params;
    if (!session.getSessionId().empty())
        message["sessionId"] = session.getSessionId();
    PendingCall& call = m_pending[id];
    // Copied into the entry so that the errors written later can name the call and its target
    // without the session object.
    call.sessionId = session.getSessionId();
    call.method = method;
    call.targetId = session.getTargetId();
    call.discardReply = discardReply;
    const std::string text = printedJson(message);
    // What a command carries (typed text, a form's values, a script) and what comes back (a page's
    // body, its text) is the user's and the server's: a debug line names the message alone.
    if (log.isDebugEnabled())
        logDebug(log, L"SEND %d %s %s(%d bytes)", id, method, session.getSessionId(), text.size());
    m_transport->send(text);
    return id;
}

// Returns true once done() holds, false when the deadline passes or the connection is closed
// first. Each round delivers (in Deliver mode), checks, reads, then pumps.
bool Connection::waitFor(const std::function<bool()>& done, Deadline until, const Pump& pump, Delivery delivery)
{
    for (;;) {
        if (delivery == Delivery::Deliver)
            deliverQueuedEvents();
        if (done())
            return true;
        if (m_closed)
            return false;
        const auto now = Clock::now();
        // With a pump the read is cut into slices: for a deadline 50 ms away it waits at most 2
        // ms, lets the pump run and comes back. Without one it may block for the full 50 ms.
        const Deadline sliceEnd = pump ? std::min(until, now + PUMP_SLICE) : until;
        if (std::optional<std::string> message = m_transport->receive(sliceEnd)) {
            route(*message);
            // Take what else has arrived before looking again, without waiting.
            while (!done() && (message = m_transport->receive(Deadline())))
                route(*message);
        } else if (m_transport->isClosed()) {
            // Asked only after a read that returned nothing, so messages taken before the close
            // are routed first and a call they answer still succeeds.
            onClosed();
        }
        // Back to the top instead of returning here, so that Deliver mode hands out the events
        // just read before it reports success.
        if (done())
            continue;
        if (pump)
            pump();
        // Tested only after a read, which is why a deadline already past still collects what has
        // arrived. The condition is checked once more, since the pump or a delivered event may
        // have fulfilled it.
        if (Clock::now() >= until) {
            if (delivery == Delivery::Deliver)
                deliverQueuedEvents();
            return done();
        }
    }
}

void Connection::deliverQueuedEvents()
{
    while (!m_events.empty()) {
        // Moved out and popped before the handler runs, so a handler that waits on the connection
        // itself finds the queue without this event and does not get it twice.
        QueuedEvent event = std::move(m_events.front());
        m_events.pop_front();
        // The queue holds sessions weakly: events of a session that has since been released are
        // dropped.
        if (const auto session = event.session.lock())
            session->deliver(event.method, event.params);
    }
}

void Connection::route(const std::string& text)
{
    // Parsing without exceptions yields a discarded value for bad input, so one malformed message
    // is logged and skipped and does not break the wait of an unrelated call.
    const json message = json::parse(text, nullptr, false);
    if (message.is_discarded() || !message.is_object()) {
        logWarn(log, L"Dropped a browser message that is not a JSON object: %s", shortened(text));
        return;
    }
    if (log.isDebugEnabled()) {
        const auto id = message.find("id");
        logDebug(log, L"RECV %s %s(%d bytes)",
            id != message.end() ? "answer " + printedJson(*id) : stringField(message, "method"),
            stringField(message, "sessionId"), text.size());
    }
    // An id marks an answer; events carry a method and no id.
    if (message.contains("id")) {
        onReply(message);
        return;
    }
    const std::string method = stringField(message, "method");
    if (method.empty()) {
        logWarn(log, L"Dropped a browser message without id or method: %s", shortened(text));
        return;
    }
    const auto params = message.find("params");
    // Missing or malformed params become an empty object, so later code can look up fields without
    // checking the type first.
    onEvent(stringField(message, "sessionId"), method,
        params != message.end() && params->is_object() ? *params : json::object());
}

// Stores the outcome in the pending entry; the waiting call picks it up at its next check. Nothing
// is thrown here, because the answer may belong to another call than the one reading.
void Connection::onReply(const json& message)
{
    const json& idField = message["id"];
    // A non-integer id is treated like an unknown one. Answers to calls that timed out also end
    // here, as their entries are gone.
    const auto call = idField.is_number_integer() ? m_pending.find(idField.get<std::int64_t>()) : m_pending.end();
    if (call == m_pending.end()) {
        logDebug(log, L"Dropped an answer nobody waits for (id %s)", printedJson(idField));
        return;
    }
    PendingCall& pending = call->second;
    const auto error = message.find("error");
    if (pending.discardReply) {
        if (error != message.end())
            logDebug(log, L"%s on target %s failed: %s", pending.method, pending.targetId, printedJson(*error));
        m_pending.erase(call);
        return;
    }
    if (error != message.end()) {
        // An error object gives its message, with data in brackets when present; another JSON
        // value is printed whole, with code 0.
        std::string text = error->is_object() ? stringField(*error, "message") : printedJson(*error);
        const std::string data = error->is_object() ? stringField(*error, "data") : std::string();
        if (!data.empty())
            text += " (" + data + ")";
        const auto code = error->is_object() ? error->find("code") : error->end();
        const int number = code != error->end() && code->is_number_integer() ? code->get<int>() : 0;
        pending.error = DevToolsError(
            DevToolsError::Kind::Protocol, format(PROTOCOL_TEXT, pending.method, pending.targetId, text), number);
        return;
    }
    const auto result = message.find("result");
    // An answer without a result still has to settle the call, so it counts as an empty object.
    pending.result = result != message.end() ? *result : json::object();
}

// State changes, the attach hook and dialog answers happen at once, since a call being waited for
// may depend on them. The event is queued afterwards for the session that received it.
void Connection::onEvent(const std::string& sessionId, const std::string& method, const json& params)
{
    const std::shared_ptr<Session> session = findSession(sessionId);
    if (!session) {
        logDebug(log, L"Dropped %s for the unknown session %s", method, sessionId);
        return;
    }
    if (method == "Target.attachedToTarget") {
        const std::string attached = stringField(params, "sessionId");
        const auto info = params.find("targetInfo");
        // A session made earlier is kept, as its users hold that object.
        if (!attached.empty() && !findSession(attached)) {
            const auto added
                = addSession(attached, info != params.end() && info->is_object() ? stringField(*info, "targetId") : "");
            const auto waiting = params.find("waitingForDebugger");
            if (m_attachHook && waiting != params.end() && waiting->is_boolean() && waiting->get<bool>())
                runAttachHook(*added, params);
        }
    } else if (method == "Target.detachedFromTarget") {
        // A missing session id would resolve to the root session, hence the comparison. The local
        // pointer keeps the session alive while its own id serves as the key to erase.
        if (const auto detached = findSession(stringField(params, "sessionId")); detached && detached != m_root) {
            onSessionEnded(*detached, Session::State::Detached);
            m_sessions.erase(detached->getSessionId());
        }
    } else if (method == "Inspector.targetCrashed") {
        onSessionEnded(*session, Session::State::Crashed);
    } else if (method == "Page.javascriptDialogOpening") {
        answerDialog(*session, params);
    }
    m_events.push_back({ session, method, params });
}

// An unanswered dialog blocks every later command of its page, so every dialog is answered here,
// as soon as it is read, even in the middle of another call's wait.
void Connection::answerDialog(const Session& session, const json& params)
{
    const JavaScriptDialog dialog { stringField(params, "type"), stringField(params, "message"),
        stringField(params, "defaultPrompt"), stringField(params, "url") };
    // Nothing is sent in this case; the page stays blocked until the embedder answers.
    if (session.getDialogOwner() == Session::DialogOwner::Embedder) {
        logDebug(log, L"%s dialog \"%s\" of target %s is answered by the embedder", dialog.type, dialog.message,
            session.getTargetId());
        return;
    }
    // Set before the handler runs, so a handler that throws leaves this answer in place.
    DialogAnswer answer = defaultDialogAnswer(dialog);
    try {
        answer = session.answerDialog(dialog);
    } catch (const std::exception& error) {
        logWarn(log, L"The %s dialog handler of target %s failed, answering the default: %s", dialog.type,
            session.getTargetId(), error.what());
    }
    logInfo(log, L"%s dialog \"%s\" of target %s answered with %s", dialog.type, dialog.message, session.getTargetId(),
        answer.accept ? "accept" : "dismiss");
    json reply { { "accept", answer.accept } };
    if (answer.accept && dialog.type == "prompt")
        reply["promptText"] = answer.promptText;
    // Sent without waiting for the reply: this runs inside the read loop of some other wait. A
    // session that has ended gets no command.
    if (session.getState() == Session::State::Attached)
        (void)send(session, "Page.handleJavaScriptDialog", reply, true);
}

void Connection::runAttachHook(const Session& session, const json& params)
{
    std::vector<Command> commands;
    try {
        commands = m_attachHook(params);
    } catch (const std::exception& error) {
        logWarn(log, L"The attach hook failed for target %s: %s", session.getTargetId(), error.what());
    }
    // Sent in the hook's order, replies discarded. A hook that threw left the list empty, so
    // nothing goes out.
    for (const Command& command : commands)
        (void)send(session, command.method, command.params, true);
}

// Fails the open calls of this one session. Only the first end counts: a detach after a crash
// leaves the state Crashed and does not log again.
void Connection::onSessionEnded(Session& session, Session::State state)
{
    if (session.m_state != Session::State::Attached)
        return;
    session.m_state = state;
    logInfo(log, L"Target %s %s", session.getTargetId(), state == Session::State::Crashed ? "crashed" : "detached");
    for (auto& [id, call] : m_pending) {
        // Calls of other sessions go on waiting, and one already answered keeps its outcome.
        if (call.sessionId != session.getSessionId() || call.result || call.error)
            continue;
        call.error = state == Session::State::Crashed
            ? DevToolsError(DevToolsError::Kind::Crashed, CRASHED_TEXT, call.targetId, call.method)
            : DevToolsError(DevToolsError::Kind::Closed, DETACHED_TEXT, call.targetId, call.method);
    }
}

void Connection::onClosed()
{
    if (m_closed)
        return;
    m_closed = true;
    m_closeReason = m_transport->closeReason();
    logWarn(log, L"The browser connection closed: %s", m_closeReason);
    // Only an answer would have removed these entries, and none can come any more.
    std::erase_if(m_pending, [](const auto& entry) { return entry.second.discardReply; });
    for (auto& [id, call] : m_pending)
        if (!call.result && !call.error)
            call.error
                = DevToolsError(DevToolsError::Kind::Closed, CLOSED_TEXT, call.method, call.targetId, m_closeReason);
    // Crashed and detached child sessions keep their own state below; the others become Closed.
    m_root->m_state = Session::State::Closed;
    for (auto& [id, session] : m_sessions)
        if (session->m_state == Session::State::Attached)
            session->m_state = Session::State::Closed;
}

std::shared_ptr<Session> Connection::findSession(const std::string& sessionId) const
{
    // The empty id stands for the target reached directly.
    if (sessionId.empty())
        return m_root;
    const auto found = m_sessions.find(sessionId);
    return found != m_sessions.end() ? found->second : nullptr;
}

std::shared_ptr<Session> Connection::addSession(const std::string& sessionId, const std::string& targetId)
{
    auto session = std::make_shared<Session>(Session::Key(), *this, sessionId, targetId);
    // An existing entry would not be replaced, so callers look the id up first.
    m_sessions.emplace(sessionId, session);
    return session;
}

} // namespace ostrel::devtools
