/*
 * Follows the windows that watched pages open, using the auto-attach events of a connection's root
 * session. For a new target the attach hook (prepare) supplies the commands to send, onAttached
 * then either claims the session for its opener's watch or detaches it, and onDetached reports the
 * end of a claimed one. m_watches and m_claimed tie these steps together: the first says who is
 * interested, the second remembers which opener a session belongs to. A process-wide registry lets
 * callers with the same connection share one instance.
 */
#include "core/browser/BrowserTargets.h"

#include "core/browser/JsonFields.h"
#include "base/Logging.h"
#include "platform/devtools/DevToolsError.h"

#include <mutex>

namespace ostrel {

log4cpp::Category& BrowserTargets::log = logCategory("BrowserTargets");

namespace {

using nlohmann::json;
namespace field = jsonfield;

const wchar_t* const RELEASE_FAILED_TEXT = L"Letting target %s go failed: %s";

// Connections are bound to threads, the registry is not: it is looked up from every engine thread.
std::mutex s_registryMutex;
// Weak pointers, so the registry never keeps an instance alive: it lasts as long as some caller of
// of() holds it. The raw connection pointer serves only as a key and is not dereferenced.
std::map<const devtools::Connection*, std::weak_ptr<BrowserTargets>> s_registry;

} // namespace

std::shared_ptr<BrowserTargets> BrowserTargets::of(
    const std::shared_ptr<devtools::Connection>& connection, std::chrono::milliseconds callTimeout)
{
    {
        const std::lock_guard lock(s_registryMutex);
        // An unknown connection gets an empty entry here, whose lock() yields null just as an
        // expired one does; both lead to a new instance.
        if (auto known = s_registry[connection.get()].lock())
            return known;
    }
    // Made outside the lock: the constructor talks to the browser.
    std::shared_ptr<BrowserTargets> targets(new BrowserTargets(connection, callTimeout));
    const std::lock_guard lock(s_registryMutex);
    s_registry[connection.get()] = targets;
    return targets;
}

BrowserTargets::BrowserTargets(std::shared_ptr<devtools::Connection> connection, std::chrono::milliseconds callTimeout)
    : m_connection(connection)
    , m_callTimeout(callTimeout)
{
    devtools::Session& root = connection->root();
    // The handlers and the hook go in before auto-attach is switched on, so that the first target
    // it reports already finds them.
    m_attached = root.on("Target.attachedToTarget", [this](const json& params) { onAttached(params); });
    m_detached = root.on("Target.detachedFromTarget", [this](const json& params) { onDetached(params); });
    connection->setAttachHook([this](const json& params) { return prepare(params); });
    (void)root.call("Target.setAutoAttach",
        { { "autoAttach", true }, { "waitForDebuggerOnStart", true }, { "flatten", true } },
        devtools::deadlineAfter(m_callTimeout));
}

BrowserTargets::~BrowserTargets()
{
    {
        const std::lock_guard lock(s_registryMutex);
        // The last shared pointer is gone by the time this runs, so this instance's own entry
        // counts as expired and goes too, along with any other dead ones.
        std::erase_if(s_registry, [](const auto& entry) { return entry.second.expired(); });
    }
    const auto connection = m_connection.lock();
    if (!connection)
        return;
    // The hook captures this, so it is removed even when the connection is already closed and the
    // call below is skipped.
    connection->setAttachHook({});
    if (connection->isClosed())
        return;
    try { // new pages of whoever uses the browser next must not wait for us
        (void)connection->root().call("Target.setAutoAttach",
            { { "autoAttach", false }, { "waitForDebuggerOnStart", false }, { "flatten", true } },
            devtools::deadlineAfter(m_callTimeout));
    } catch (const std::exception& error) {
        // Nothing may escape a destructor, so a failed call is only logged.
        logDebug(log, L"Auto-attach stays on: %s", error.what());
    }
}

std::vector<devtools::Connection::Command> BrowserTargets::prepare(const json& params) const
{
    const json& info = field::object(params, "targetInfo");
    std::vector<devtools::Connection::Command> commands;
    const auto watch = m_watches.find(field::text(info, "openerId"));
    if (field::text(info, "type") == "page" && watch != m_watches.end() && watch->second.prepare)
        commands = watch->second.prepare();
    // Added for every target, claimed or not, since each new one is held at start and would
    // otherwise stay paused. It comes last: if a watch asks for two commands, the list has three
    // and the window resumes only after both.
    commands.push_back({ "Runtime.runIfWaitingForDebugger" });
    return commands;
}

void BrowserTargets::watch(const std::string& openerTargetId, Watch watch)
{
    // A second watch for the same opener replaces the first.
    m_watches[openerTargetId] = std::move(watch);
}

void BrowserTargets::unwatch(const std::string& openerTargetId)
{
    m_watches.erase(openerTargetId);
    // With the claims gone too, a window that closes later is no longer reported for this opener.
    std::erase_if(m_claimed, [&](const auto& entry) { return entry.second == openerTargetId; });
}

void BrowserTargets::onAttached(const json& params)
{
    const auto connection = m_connection.lock();
    const json& info = field::object(params, "targetInfo");
    const std::string sessionId = field::text(params, "sessionId");
    const std::string targetId = field::text(info, "targetId");
    const std::shared_ptr<devtools::Session> session = connection ? connection->findSession(sessionId) : nullptr;
    // Only new targets wait: attachments we asked for ourselves, and those of targets that were
    // there before auto-attach came on, are someone else's or harmless.
    if (!session || !field::flag(params, "waitingForDebugger"))
        return;
    const auto watch = m_watches.find(field::text(info, "openerId"));
    if (field::text(info, "type") == "page" && watch != m_watches.end()) {
        // Recorded before the callback runs, so that the session's end can be traced back to its
        // opener from then on.
        m_claimed[sessionId] = watch->first;
        if (watch->second.opened)
            watch->second.opened(session, field::text(info, "url"));
        return;
    }
    try { // it runs already (prepare): let it go
        (void)connection->root().call(
            "Target.detachFromTarget", { { "sessionId", sessionId } }, devtools::deadlineAfter(m_callTimeout));
    } catch (const devtools::DevToolsError& error) {
        logDebug(log, RELEASE_FAILED_TEXT, targetId, error.what());
    }
}

void BrowserTargets::onDetached(const json& params)
{
    const auto claimed = m_claimed.find(field::text(params, "sessionId"));
    if (claimed == m_claimed.end())
        return;
    // The id is copied and the watch looked up first, because erasing the entry invalidates both
    // of its strings. Erasing before the callback means the claim is already gone when closed
    // runs, and a repeated event for the session is ignored.
    const std::string sessionId = claimed->first;
    const auto watch = m_watches.find(claimed->second);
    m_claimed.erase(claimed);
    if (watch != m_watches.end() && watch->second.closed)
        watch->second.closed(sessionId);
}

} // namespace ostrel
