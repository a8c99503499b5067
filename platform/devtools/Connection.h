#pragma once
// A DevTools connection over one transport: numbers commands, matches answers to pending calls,
// routes events by session id and owns the sessions of the targets attached through it.
// A connection belongs to the thread that created it; every function must be called there.
// Nothing is read from the transport except inside a wait of that thread (a call, waitForEvent,
// processEvents), so events reach handlers only from those waits, never from a call's own wait:
// events read during calls wait in a queue until the owner next runs processEvents or
// waitForEvent. Page dialogs are the exception: they are answered as soon as they are read.

#include "platform/devtools/DevToolsError.h"
#include "platform/devtools/Session.h"
#include "platform/devtools/Transport.h"

#include <nlohmann/json.hpp>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace log4cpp {
class Category;
}

namespace ostrel::devtools {

class Connection {
public:
    // Takes ownership of the transport. `rootTargetId` names the target the transport reaches
    // without a session id ("browser", or a page's id for a page's WebSocket URL) in messages.
    Connection(std::unique_ptr<Transport> transport, std::string rootTargetId);
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    // Closes the connection's transport from any thread (see Transport::closerForAnyThread): the
    // call waiting on it then fails at once as closed. Empty when the transport cannot.
    [[nodiscard]] std::function<void(const std::string&)> closerForAnyThread()
    {
        return m_transport->closerForAnyThread();
    }
    // The target the transport reaches directly.
    [[nodiscard]] Session& root() { return *m_root; }
    // Attaches to a target in flatten mode. Throws DevToolsError.
    [[nodiscard]] std::shared_ptr<Session> attach(const std::string& targetId, Deadline until, const Pump& pump = {});
    // Delivers queued events, then waits until `until` delivering events as they arrive (a past
    // deadline only delivers what has arrived). Returns early once the transport is closed.
    void processEvents(Deadline until, const Pump& pump = {});

    // The session of an attached target by its session id (also one Chromium attached by itself,
    // as auto-attach does with a page's new windows); null when there is none.
    [[nodiscard]] std::shared_ptr<Session> findSession(const std::string& sessionId) const;

    // Commands for a target that attached by itself and waits to run (auto-attach with
    // waitForDebuggerOnStart): the hook names them from the event's params and they are sent the
    // moment the event is read, even in the middle of another call's wait, replies discarded.
    // A new window that shares its opener's renderer holds the opener too while it waits, so a
    // call of ours that opened it would otherwise never be answered. The hook must not call into
    // the connection; it only decides. An empty hook sends nothing.
    struct Command {
        std::string method;
        nlohmann::json params = nlohmann::json::object();
    };
    using AttachHook = std::function<std::vector<Command>(const nlohmann::json& params)>;
    void setAttachHook(AttachHook hook) { m_attachHook = std::move(hook); }

    [[nodiscard]] bool isClosed() const { return m_closed; }
    [[nodiscard]] Transport& transport() { return *m_transport; }

    static log4cpp::Category& log;

private:
    friend class Session;
    struct PendingCall {
        std::string sessionId;
        std::string method;
        std::string targetId;
        bool discardReply = false;
        std::optional<nlohmann::json> result;
        std::optional<DevToolsError> error;
    };
    struct QueuedEvent {
        std::weak_ptr<Session> session;
        std::string method;
        nlohmann::json params;
    };
    enum class Delivery { Queue, Deliver };

    nlohmann::json call(
        Session& session, const std::string& method, const nlohmann::json& params, Deadline until, const Pump& pump);
    std::int64_t send(
        const Session& session, const std::string& method, const nlohmann::json& params, bool discardReply);
    bool waitFor(const std::function<bool()>& done, Deadline until, const Pump& pump, Delivery delivery);
    void deliverQueuedEvents();
    void route(const std::string& text);
    void onReply(const nlohmann::json& message);
    void onEvent(const std::string& sessionId, const std::string& method, const nlohmann::json& params);
    void onSessionEnded(Session& session, Session::State state);
    void onClosed();
    void answerDialog(const Session& session, const nlohmann::json& params);
    void runAttachHook(const Session& session, const nlohmann::json& params);
    [[nodiscard]] std::shared_ptr<Session> addSession(const std::string& sessionId, const std::string& targetId);
    void assertOwnerThread() const;

    std::unique_ptr<Transport> m_transport;
    std::thread::id m_owner;
    std::shared_ptr<Session> m_root;
    std::map<std::string, std::shared_ptr<Session>> m_sessions; // attached ones, by session id
    std::map<std::int64_t, PendingCall> m_pending;
    std::deque<QueuedEvent> m_events;
    std::int64_t m_lastId = 0;
    bool m_closed = false;
    std::string m_closeReason;
    AttachHook m_attachHook;
};

} // namespace ostrel::devtools
