/*
 * Turns each message from a client or the browser into deliveries that the caller has to send;
 * nothing is written to a pipe here. A client's command is checked against the known owners, then
 * filed in m_pending under a new number. An answer is matched to that record, while an event finds
 * its client through m_contexts, m_sessions and m_targets, which earlier answers and events
 * filled. A client must be added before its commands are accepted. When it is removed, what it
 * leaves behind is cleaned up by commands the router sends as BROWSER, and these pass through
 * m_pending too.
 */
#include "platform/devtools/MultiplexRouter.h"

#include "base/Logging.h"
#include "platform/devtools/PrintedJson.h"

#include <array>

namespace ostrel::devtools {

log4cpp::Category& MultiplexRouter::log = logCategory("MultiplexRouter");

namespace {

using nlohmann::json;

constexpr std::size_t ROUTED_MESSAGE_LOG_LENGTH = 200;
// The code Chromium gives a command it refuses to run.
constexpr int SERVER_ERROR = -32000;

const char* const CREATE_CONTEXT = "Target.createBrowserContext";
const char* const DISPOSE_CONTEXT = "Target.disposeBrowserContext";
const char* const ATTACHED = "Target.attachedToTarget";
const char* const DETACHED = "Target.detachedFromTarget";

// The browser target's settings every client shares, with the flag that turns each on.
struct SharedSetting {
    const char* method;
    const char* flag;
};
constexpr std::array<SharedSetting, 2> SHARED_SETTINGS { { { "Target.setAutoAttach", "autoAttach" },
    { "Target.setDiscoverTargets", "discover" } } };
const char* const AUTO_ATTACH = "Target.setAutoAttach";

// Commands that would end the browser of every client.
constexpr std::array<const char*, 2> REFUSED { "Browser.close", "Browser.crash" };

// A field that is missing or not a string gives an empty string, which the lookups below treat as
// no id at all.
std::string text(const json& object, const char* name)
{
    if (!object.is_object())
        return {};
    const auto field = object.find(name);
    return field != object.end() && field->is_string() ? field->get<std::string>() : std::string();
}

// Returns a reference into parent, or to one shared empty object, so calls can be nested without
// checks. The parent must outlive the result.
const json& object(const json& parent, const char* name)
{
    static const json none = json::object();
    if (!parent.is_object())
        return none;
    const auto field = parent.find(name);
    return field != parent.end() && field->is_object() ? *field : none;
}

bool flag(const json& object, const char* name)
{
    const auto field = object.find(name);
    return field != object.end() && field->is_boolean() && field->get<bool>();
}

std::string shortenedForLog(std::string_view message)
{
    return std::string(message.substr(0, ROUTED_MESSAGE_LOG_LENGTH))
        + (message.size() > ROUTED_MESSAGE_LOG_LENGTH ? "..." : "");
}

} // namespace

void MultiplexRouter::addClient(ClientId client) { m_clients.insert(client); }

// An empty key stands for a field the message did not have, so it gives BROWSER without a lookup.
MultiplexRouter::ClientId MultiplexRouter::ownerIn(
    const std::map<std::string, ClientId>& owners, const std::string& key)
{
    const auto found = key.empty() ? owners.end() : owners.find(key);
    return found != owners.end() ? found->second : BROWSER;
}

MultiplexRouter::ClientId MultiplexRouter::contextOwner(const std::string& browserContextId) const
{
    return ownerIn(m_contexts, browserContextId);
}

MultiplexRouter::ClientId MultiplexRouter::sessionOwner(const std::string& sessionId) const
{
    return ownerIn(m_sessions, sessionId);
}

MultiplexRouter::Deliveries MultiplexRouter::fromClient(ClientId client, std::string_view message)
{
    Deliveries out;
    // With exceptions turned off, malformed text gives a discarded value, which is not an object
    // and so is dropped by the next check.
    json parsed = json::parse(message, nullptr, false);
    if (!parsed.is_object() || !parsed.contains("id") || !m_clients.contains(client)) {
        logWarn(log, L"Dropped a client message that is not a command: %s", shortenedForLog(message));
        return out;
    }
    const json id = parsed["id"];
    const std::string method = text(parsed, "method");
    const std::string sessionId = text(parsed, "sessionId");
    const json& params = object(parsed, "params");
    // BROWSER here means that no client is known to own the session. Such a command is passed on
    // and the browser answers for the id; only a session known to be another client's is refused.
    if (const ClientId owner = sessionOwner(sessionId); owner != BROWSER && owner != client) {
        refuse(out, client, id, "the session belongs to another user of the shared browser");
        return out;
    }
    if (const ClientId owner = contextOwner(text(params, "browserContextId")); owner != BROWSER && owner != client) {
        refuse(out, client, id, "the browser context belongs to another user of the shared browser");
        return out;
    }
    if (const ClientId owner = ownerIn(m_targets, text(params, "targetId")); owner != BROWSER && owner != client) {
        refuse(out, client, id, "the target belongs to another user of the shared browser");
        return out;
    }
    // Without a session id the command addresses the browser target, which all clients share. A
    // Target.setAutoAttach on a page's session concerns that session alone, so it skips this block
    // and is forwarded.
    if (sessionId.empty()) {
        if (std::find(REFUSED.begin(), REFUSED.end(), method) != REFUSED.end()) {
            refuse(out, client, id, "the browser is shared with other users");
            return out;
        }
        if (sharedSettingAnsweredHere(client, method, params)) {
            out.push_back({ client, printedJson(json { { "id", id }, { "result", json::object() } }) });
            return out;
        }
    }
    // Clients 1 and 2 may both send a command with id 1; the browser sees, say, 7 and 8, and
    // m_pending leads each answer back to its client and its id 1.
    const std::int64_t browserId = ++m_lastId;
    // The context of a dispose is kept with the command because onAnswer finds the record by
    // number alone and needs the context's id to forget it.
    m_pending[browserId]
        = { client, id, method, method == DISPOSE_CONTEXT ? text(params, "browserContextId") : std::string() };
    parsed["id"] = browserId;
    out.push_back({ BROWSER, printedJson(parsed) });
    return out;
}

// Whether a shared setting of the client needs no word to the browser: it is already on for
// another client, or stays on for another one.
bool MultiplexRouter::sharedSettingAnsweredHere(ClientId client, const std::string& method, const json& params)
{
    const auto setting = std::find_if(SHARED_SETTINGS.begin(), SHARED_SETTINGS.end(),
        [&](const SharedSetting& shared) { return method == shared.method; });
    if (setting == SHARED_SETTINGS.end())
        return false;
    std::set<ClientId>& holders = m_sharedSettings[method];
    // Read before holders changes, since the browser needs to hear only of the first client on and
    // the last one off. Client 1 turning a setting on is forwarded, client 2 doing so is answered
    // here, client 1 turning it off is answered here as client 2 still holds it, and client 2
    // turning it off is forwarded.
    const bool wasOn = !holders.empty();
    if (flag(params, setting->flag))
        holders.insert(client);
    else
        holders.erase(client);
    return wasOn && !holders.empty();
}

// Answers in the browser's place under the client's own id. No browser number is used and nothing
// enters m_pending, so no later answer is expected.
void MultiplexRouter::refuse(Deliveries& out, ClientId client, const json& id, const std::string& why) const
{
    logWarn(log, L"Refused a command of a shared browser's user: %s", why);
    out.push_back(
        { client, printedJson(json { { "id", id }, { "error", { { "code", SERVER_ERROR }, { "message", why } } } }) });
}

// Queues a command the router itself makes up. It draws its number from the same counter as the
// clients' commands, so the two cannot be confused, and it carries a null client id because
// onAnswer hands an answer for BROWSER to nobody.
void MultiplexRouter::command(
    Deliveries& out, ClientId client, const std::string& method, json params, const std::string& sessionId)
{
    const std::int64_t browserId = ++m_lastId;
    m_pending[browserId]
        = { client, nullptr, method, method == DISPOSE_CONTEXT ? text(params, "browserContextId") : "" };
    json message { { "id", browserId }, { "method", method }, { "params", std::move(params) } };
    if (!sessionId.empty())
        message["sessionId"] = sessionId;
    out.push_back({ BROWSER, printedJson(message) });
}

MultiplexRouter::Deliveries MultiplexRouter::fromBrowser(std::string_view message)
{
    Deliveries out;
    json parsed = json::parse(message, nullptr, false);
    if (!parsed.is_object()) {
        logWarn(log, L"Dropped a browser message that is not a JSON object: %s", shortenedForLog(message));
        return out;
    }
    // An answer repeats the id of its command, while an event has none. The raw text goes along
    // because events are forwarded unparsed.
    if (parsed.contains("id"))
        onAnswer(out, parsed, message);
    else
        onEvent(out, parsed, message);
    return out;
}

void MultiplexRouter::onAnswer(Deliveries& out, json& message, std::string_view raw)
{
    const json& id = message["id"];
    // The type is checked first because get throws on an id that is a string or null; such an
    // answer counts as unknown.
    const auto found = id.is_number_integer() ? m_pending.find(id.get<std::int64_t>()) : m_pending.end();
    if (found == m_pending.end()) {
        // Named, not shown: an answer carries what the page held.
        logDebug(log, L"Dropped an answer nobody waits for (id %s, %d bytes)", printedJson(id), raw.size());
        return;
    }
    // Moved out before erase destroys the record. As each record is used once, a second answer
    // with the same number is dropped.
    const Pending pending = std::move(found->second);
    m_pending.erase(found);
    const auto error = message.find("error");
    // Ownership is learned before the answer is delivered, so the client's next command, which may
    // already name the new session or context, meets an up-to-date map.
    if (error == message.end())
        learn(pending, object(message, "result"));
    // Until this answer the entry stays, so another client naming a context that is being disposed
    // of is still refused.
    if (pending.method == DISPOSE_CONTEXT)
        m_contexts.erase(pending.browserContextId);
    if (pending.client == BROWSER) {
        if (error != message.end())
            logDebug(log, L"%s failed: %s", pending.method, shortenedForLog(raw));
        return;
    }
    // Only a Target.createBrowserContext can end up here, because removeClient turns the other
    // pending commands of a client over to BROWSER.
    if (!m_clients.contains(pending.client)) {
        // Gone while its context was being made: nobody else will dispose of it.
        const std::string context = text(object(message, "result"), "browserContextId");
        if (pending.method == CREATE_CONTEXT && error == message.end() && !context.empty()) {
            // learn has just filed the context under the departed client. BROWSER replaces that
            // owner, and the answer to the dispose then removes the entry.
            m_contexts[context] = BROWSER;
            command(out, BROWSER, DISPOSE_CONTEXT, { { "browserContextId", context } });
        }
        return;
    }
    message["id"] = pending.clientId;
    out.push_back({ pending.client, printedJson(message) });
}

// Called only for answers without an error. An id missing from the result teaches nothing, so no
// empty key is stored here.
void MultiplexRouter::learn(const Pending& pending, const json& result)
{
    if (pending.method == CREATE_CONTEXT) {
        if (const std::string context = text(result, "browserContextId"); !context.empty())
            m_contexts[context] = pending.client;
    } else if (pending.method == "Target.attachToTarget" || pending.method == "Target.attachToBrowserTarget") {
        if (const std::string session = text(result, "sessionId"); !session.empty())
            m_sessions[session] = pending.client;
    } else if (pending.method == "Target.createTarget") {
        if (const std::string target = text(result, "targetId"); !target.empty())
            m_targets[target] = pending.client;
    }
}

void MultiplexRouter::onEvent(Deliveries& out, const json& message, std::string_view raw)
{
    const std::string method = text(message, "method");
    const std::string sessionId = text(message, "sessionId");
    const json& params = object(message, "params");
    ClientId owner = BROWSER;
    if (!sessionId.empty()) {
        owner = sessionOwner(sessionId);
        // The message's own sessionId is the parent and the one in params is the child. If client
        // 1 owns session A, an attachment reported on A files session B under client 1, and a
        // later one reported on B is resolved the same way.
        if (owner != BROWSER && method == ATTACHED) {
            // A child of the client's session (auto-attach in flatten mode) is the client's too.
            m_sessions[text(params, "sessionId")] = owner;
            m_targets[text(object(params, "targetInfo"), "targetId")] = owner;
        }
    } else {
        owner = browserEventOwner(out, method, params);
    }
    // Erased only after the owner was looked up, so that the client still receives the news of its
    // own session's end.
    if (method == DETACHED)
        m_sessions.erase(text(params, "sessionId"));
    if (owner == BROWSER || !m_clients.contains(owner)) {
        if (log.isDebugEnabled())
            logDebug(log, L"Dropped %s, which nobody owns (%d bytes)", method, raw.size());
        return;
    }
    // Events go out as they came: nothing in them is renumbered.
    out.push_back({ owner, std::string(raw) });
}

MultiplexRouter::ClientId MultiplexRouter::browserEventOwner(
    Deliveries& out, const std::string& method, const json& params)
{
    const json& info = object(params, "targetInfo");
    if (method == ATTACHED)
        return attachedOwner(out, params);
    if (method == DETACHED || method == "Target.receivedMessageFromTarget")
        return sessionOwner(text(params, "sessionId"));
    if (method == "Target.targetCreated" || method == "Target.targetInfoChanged") {
        const ClientId owner = contextOwner(text(info, "browserContextId"));
        // The target is remembered by its id because the destroyed and crashed events below are
        // matched by targetId, not by context.
        if (owner != BROWSER)
            m_targets[text(info, "targetId")] = owner;
        return owner;
    }
    if (method == "Target.targetDestroyed" || method == "Target.targetCrashed") {
        const ClientId owner = ownerIn(m_targets, text(params, "targetId"));
        // A crashed target still exists and keeps its owner; a destroyed one is forgotten, but
        // only after its owner was read for this event.
        if (method == "Target.targetDestroyed")
            m_targets.erase(text(params, "targetId"));
        return owner;
    }
    // An event that names no browser context comes out as BROWSER here, and onEvent drops it.
    return contextOwner(text(params, "browserContextId"));
}

// A browser-level attachment: by the context of its target. One that waits for a debugger goes
// to its owner only when the owner has auto-attach on, so that it will release it.
MultiplexRouter::ClientId MultiplexRouter::attachedOwner(Deliveries& out, const json& params)
{
    const json& info = object(params, "targetInfo");
    const std::string sessionId = text(params, "sessionId");
    const bool waiting = flag(params, "waitingForDebugger");
    ClientId owner = contextOwner(text(info, "browserContextId"));
    // A target the client opened outside its own contexts has no context owner, and is known only
    // from the answer to its Target.createTarget.
    if (owner == BROWSER)
        owner = ownerIn(m_targets, text(info, "targetId"));
    const auto& autoAttach = m_sharedSettings[AUTO_ATTACH];
    // Auto-attach covers the whole browser. If only client 1 has it on, a new page in client 2's
    // context is held as well, and client 2, not having asked for it, would not resume it; the
    // page is released here instead.
    if (owner == BROWSER || !m_clients.contains(owner) || (waiting && !autoAttach.contains(owner))) {
        // An explicit attach of a target nobody owns is answered to its client, which learns the
        // session then; only waiting ones (auto-attach's) are ours to let go.
        if (waiting && !sessionId.empty())
            release(out, sessionId, waiting);
        return BROWSER;
    }
    if (!sessionId.empty())
        m_sessions[sessionId] = owner;
    m_targets[text(info, "targetId")] = owner;
    return owner;
}

// The resume has to come first, as it travels on the session that the detach ends. The detach
// itself goes to the browser target and names the session in its params.
void MultiplexRouter::release(Deliveries& out, const std::string& sessionId, bool waiting)
{
    if (waiting)
        command(out, BROWSER, "Runtime.runIfWaitingForDebugger", json::object(), sessionId);
    command(out, BROWSER, "Target.detachFromTarget", { { "sessionId", sessionId } });
}

MultiplexRouter::Deliveries MultiplexRouter::removeClient(ClientId client)
{
    Deliveries out;
    // An unknown client, or one removed before, produces no commands. Erasing it first also makes
    // onAnswer and onEvent treat it as gone from here on.
    if (!m_clients.erase(client))
        return out;
    // Their answers still teach us (a context made meanwhile is disposed of), then are dropped.
    for (auto& [id, pending] : m_pending)
        if (pending.client == client && pending.method != CREATE_CONTEXT)
            pending.client = BROWSER;
    for (auto& [context, owner] : m_contexts) {
        if (owner != client)
            continue;
        // The entry stays under BROWSER until the dispose is answered. command changes only
        // m_pending and out, so walking m_contexts meanwhile is sound.
        owner = BROWSER;
        command(out, BROWSER, DISPOSE_CONTEXT, { { "browserContextId", context } });
    }
    std::erase_if(m_sessions, [&](const auto& entry) { return entry.second == client; });
    std::erase_if(m_targets, [&](const auto& entry) { return entry.second == client; });
    for (const SharedSetting& setting : SHARED_SETTINGS) {
        std::set<ClientId>& holders = m_sharedSettings[setting.method];
        // With holders 1 and 2, removing client 1 leaves client 2 and sends nothing; removing
        // client 2 then empties the set and turns the setting off. A client that never held it
        // changes nothing.
        if (holders.erase(client) && holders.empty()) {
            json params { { setting.flag, false } };
            // Compared as text, since both sides are plain character pointers. The protocol
            // requires waitForDebuggerOnStart in this command even when auto-attach is being
            // turned off.
            if (setting.method == std::string_view(AUTO_ATTACH)) {
                params["waitForDebuggerOnStart"] = false;
                params["flatten"] = true;
            }
            command(out, BROWSER, setting.method, std::move(params));
        }
    }
    return out;
}

} // namespace ostrel::devtools
