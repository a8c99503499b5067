/*
 * Sends one target's commands through its Connection and hands the target's events to the
 * subscribed handlers. call() and post() first check that the target is attached, then leave the
 * work to the Connection, which as a friend can also reach the private deliver(). waitForEvent()
 * builds on on(): it subscribes a temporary handler and lets the Connection wait until that
 * handler has stored an event or the target is no longer attached. Subscriptions refer to the
 * handler table only weakly, so they never keep a session's handlers alive.
 */
#include "platform/devtools/Session.h"

#include "platform/devtools/Connection.h"
#include "platform/devtools/DevToolsError.h"

#include <utility>
#include <vector>

namespace ostrel::devtools {

namespace {
const wchar_t* const EVENT_TIMEOUT_TEXT = L"No %s event from target %s within %d ms";
const wchar_t* const NOT_SENT_CRASHED_TEXT = L"Target %s has crashed; %s was not sent";
const wchar_t* const NOT_SENT_DETACHED_TEXT = L"Target %s is detached; %s was not sent";
const wchar_t* const NOT_SENT_CLOSED_TEXT = L"The browser connection is closed; %s was not sent to target %s";
} // namespace

// Owned by the Session and reached from a Subscription through a weak pointer. on() increments
// lastId before using it, so ids start at 1 and 0 can stand for no subscription.
struct Subscription::Table {
    struct Entry {
        std::string method;
        std::shared_ptr<EventHandler> handler;
    };
    std::map<std::uint64_t, Entry> entries; // in subscription order
    std::uint64_t lastId = 0;
};

DialogAnswer defaultDialogAnswer(const JavaScriptDialog& dialog)
{
    // Any other type is refused, including one not known here, and the prompt text stays empty.
    return { dialog.type == "alert" || dialog.type == "beforeunload", {} };
}

Subscription::Subscription(Subscription&& other) noexcept
    : m_table(std::move(other.m_table))
    , m_id(std::exchange(other.m_id, 0))
{
}

Subscription& Subscription::operator=(Subscription&& other) noexcept
{
    if (this != &other) {
        // The handler held so far must be unsubscribed first; with its id overwritten, nothing
        // could remove it from its table.
        reset();
        m_table = std::move(other.m_table);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

Subscription::~Subscription() { reset(); }

void Subscription::reset()
{
    // The lock fails once the session is gone, and also after an earlier reset() or a move, so
    // repeated calls do nothing.
    if (const auto table = m_table.lock())
        table->entries.erase(m_id);
    m_table.reset();
    m_id = 0;
}

Session::Session(Key, Connection& connection, std::string sessionId, std::string targetId)
    : m_connection(&connection)
    , m_sessionId(std::move(sessionId))
    , m_targetId(std::move(targetId))
    , m_handlers(std::make_shared<Subscription::Table>())
{
}

Session::~Session() = default;

nlohmann::json Session::call(const std::string& method, const nlohmann::json& params, Deadline until, const Pump& pump)
{
    if (m_state != State::Attached || !m_connection)
        throwNotAttached(method);
    return m_connection->call(*this, method, params, until, pump);
}

void Session::post(const std::string& method, const nlohmann::json& params)
{
    if (m_state != State::Attached || !m_connection)
        throwNotAttached(method);
    (void)m_connection->send(*this, method, params, true);
}

Subscription Session::on(const std::string& method, EventHandler handler)
{
    const std::uint64_t id = ++m_handlers->lastId;
    m_handlers->entries.emplace(
        id, Subscription::Table::Entry { method, std::make_shared<EventHandler>(std::move(handler)) });
    return Subscription(m_handlers, id);
}

nlohmann::json Session::waitForEvent(const std::string& method, Deadline until, const Pump& pump)
{
    const auto start = Clock::now();
    std::optional<nlohmann::json> seen;
    // Keeps the first matching event; later ones delivered in the same wait do not replace it.
    // `seen` is declared before the subscription so that it outlives the handler that refers to
    // it.
    const Subscription subscription = on(method, [&seen](const nlohmann::json& params) {
        if (!seen)
            seen = params;
    });
    if (m_connection && m_state == State::Attached)
        m_connection->waitFor(
            [&] { return seen.has_value() || m_state != State::Attached; }, until, pump, Connection::Delivery::Deliver);
    // Tested before the state, so an event delivered just before the target crashed or detached is
    // still returned.
    if (seen)
        return *seen;
    if (m_state != State::Attached || !m_connection)
        throwNotAttached(method);
    // Rounded up: a wait of 0.3 ms is reported as 1 ms, not 0.
    const auto waited = std::chrono::ceil<std::chrono::milliseconds>(Clock::now() - start).count();
    throw DevToolsError(DevToolsError::Kind::Timeout, EVENT_TIMEOUT_TEXT, method, m_targetId, waited);
}

void Session::deliver(const std::string& method, const nlohmann::json& params)
{
    // A handler may subscribe or unsubscribe others: call a snapshot, skipping removed entries.
    std::vector<std::pair<std::uint64_t, std::shared_ptr<EventHandler>>> handlers;
    for (const auto& [id, entry] : m_handlers->entries)
        if (entry.method == method)
            handlers.emplace_back(id, entry.handler);
    // Held weakly because a handler may destroy this session: the next lock then fails and the
    // remaining handlers are skipped without touching a member. The shared handler pointers keep a
    // handler alive while it runs, even if it resets its own subscription.
    const std::weak_ptr<Subscription::Table> table = m_handlers;
    for (const auto& [id, handler] : handlers) {
        const auto alive = table.lock();
        if (alive && alive->entries.contains(id))
            (*handler)(params);
    }
}

DialogAnswer Session::answerDialog(const JavaScriptDialog& dialog) const
{
    return m_dialogHandler ? m_dialogHandler(dialog) : defaultDialogAnswer(dialog);
}

void Session::throwNotAttached(const std::string& method) const
{
    switch (m_state) {
    case State::Crashed:
        throw DevToolsError(DevToolsError::Kind::Crashed, NOT_SENT_CRASHED_TEXT, m_targetId, method);
    case State::Detached:
        throw DevToolsError(DevToolsError::Kind::Closed, NOT_SENT_DETACHED_TEXT, m_targetId, method);
    // Attached gets here only when m_connection is null, which is reported as a closed connection.
    case State::Attached:
    case State::Closed:
        break;
    }
    throw DevToolsError(DevToolsError::Kind::Closed, NOT_SENT_CLOSED_TEXT, method, m_targetId);
}

} // namespace ostrel::devtools
