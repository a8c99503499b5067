#pragma once
// One DevTools target (the browser, a page, a worker) reached through a Connection: commands to
// it, events from it, and the answer to its page dialogs. Belongs to the connection's thread.

#include "platform/devtools/Transport.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace ostrel::devtools {

class Connection;

// Run repeatedly while a call waits on a thread that must not block (the GUI thread passes one
// that processes its own events); between two runs the wait holds the thread at most 2 ms.
using Pump = std::function<void()>;
using EventHandler = std::function<void(const nlohmann::json& params)>;

// A page's alert, confirm, prompt or beforeunload dialog.
struct JavaScriptDialog {
    std::string type; // "alert", "confirm", "prompt", "beforeunload"
    std::string message;
    std::string defaultPrompt;
    std::string url;
};
struct DialogAnswer {
    bool accept = false;
    std::string promptText; // for an accepted prompt
};
// Decides a dialog's answer. Runs inside whatever wait read the event, maybe in the middle of
// another call, so it must not call into the connection; it only decides.
using DialogHandler = std::function<DialogAnswer(const JavaScriptDialog&)>;
// What a page gets without a handler: alert and beforeunload are accepted (leaving the page is
// what the program asked for), confirm and prompt dismissed.
[[nodiscard]] DialogAnswer defaultDialogAnswer(const JavaScriptDialog& dialog);

// Keeps one event handler subscribed; unsubscribes on destruction. Outliving its session is safe.
class [[nodiscard]] Subscription {
public:
    Subscription() = default;
    Subscription(Subscription&& other) noexcept;
    Subscription& operator=(Subscription&& other) noexcept;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription();
    void reset();

private:
    friend class Session;
    struct Table;
    Subscription(std::weak_ptr<Table> table, std::uint64_t id)
        : m_table(std::move(table))
        , m_id(id)
    {
    }
    std::weak_ptr<Table> m_table;
    std::uint64_t m_id = 0;
};

class Session {
    struct Key {
    private:
        friend class Connection;
        Key() = default;
    };

public:
    enum class State { Attached, Detached, Crashed, Closed };

    Session(Key, Connection& connection, std::string sessionId, std::string targetId);
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session();

    // Sends a command and waits for its answer until `until`; with a pump the wait never blocks
    // the thread for long. Events that arrive meanwhile are queued, not delivered. Throws
    // DevToolsError: protocol (Chromium's error), timeout, crashed, closed.
    nlohmann::json call(const std::string& method, const nlohmann::json& params, Deadline until, const Pump& pump = {});

    // Sends a command without waiting for its answer, for commands whose answer comes late and
    // whose outcome shows in events (a navigation answers only once the server has answered).
    // A failure is logged, never reported. Throws DevToolsError (crashed, closed) when the target
    // is gone already.
    void post(const std::string& method, const nlohmann::json& params);

    // Calls `handler` with the params of every `method` event delivered while the result lives.
    Subscription on(const std::string& method, EventHandler handler);
    // Delivers queued and arriving events (to every subscriber) until one `method` event of this
    // target is delivered, and returns its params. Throws DevToolsError (timeout, crashed, closed).
    nlohmann::json waitForEvent(const std::string& method, Deadline until, const Pump& pump = {});

    // Replaces the dialog handler (an empty one restores defaultDialogAnswer). Dialogs are
    // reported only while the Page domain is enabled; HeadlessChromium's page helpers enable it.
    void setDialogHandler(DialogHandler handler) { m_dialogHandler = std::move(handler); }
    // Who answers the page's dialogs: this session, as soon as one is read (the default), or the
    // program that embeds the browser (Qt WebEngine's dialog overrides), whose answer - maybe the
    // user's, after a while - an answer sent here would overtake.
    enum class DialogOwner : std::uint8_t { Session, Embedder };
    void setDialogOwner(DialogOwner owner) { m_dialogOwner = owner; }
    [[nodiscard]] DialogOwner getDialogOwner() const { return m_dialogOwner; }

    [[nodiscard]] const std::string& getSessionId() const { return m_sessionId; }
    [[nodiscard]] const std::string& getTargetId() const { return m_targetId; }
    [[nodiscard]] State getState() const { return m_state; }

private:
    friend class Connection;
    void deliver(const std::string& method, const nlohmann::json& params);
    [[nodiscard]] DialogAnswer answerDialog(const JavaScriptDialog& dialog) const;
    [[noreturn]] void throwNotAttached(const std::string& method) const;

    Connection* m_connection; // cleared when the connection goes first
    std::string m_sessionId; // empty for the connection's root target
    std::string m_targetId;
    State m_state = State::Attached;
    std::shared_ptr<Subscription::Table> m_handlers;
    DialogHandler m_dialogHandler;
    DialogOwner m_dialogOwner = DialogOwner::Session;
};

} // namespace ostrel::devtools
