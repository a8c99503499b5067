#pragma once
// The bookkeeping that lets several clients share one browser over one DevTools pipe, each with
// connections of its own: every client numbers its commands from 1, so their ids are renumbered
// on the way to the browser and given back on the way out; answers, events of attached sessions
// and browser-level events each reach only the client they belong to.
//
// What belongs to whom is learned from the traffic: a browser context from the answer to the
// client's Target.createBrowserContext; a session from the answer to Target.attachToTarget, from
// Target.attachedToTarget events of the client's own sessions (auto-attached children, in flatten
// mode they arrive on the parent's session id) and from browser-level Target.attachedToTarget
// events of targets in the client's context; a target likewise from Target.createTarget and the
// targetInfo of events. Events nobody owns are dropped; a target that auto-attach holds waiting
// for a debugger and that no client will release is released here, or it would hang.
//
// The browser target's own settings are shared: Target.setAutoAttach and Target.setDiscoverTargets
// are on while any client asks for them (all clients are expected to ask for the same ones), so a
// client turning them off, or going, does not turn them off under the others. A client may not
// close the browser, nor use another client's sessions, contexts or targets. A client that goes
// has its contexts disposed of (their pages close with them): the pipe outlives it, so
// disposeOnDetach never fires.
//
// Single-threaded: the caller (the multiplexer's thread) serialises every call.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace log4cpp {
class Category;
}

namespace ostrel::devtools {

class MultiplexRouter {
public:
    using ClientId = std::uint32_t;
    // The address of the browser in deliveries; never a client's id.
    static constexpr ClientId BROWSER = 0;

    struct Delivery {
        ClientId to = BROWSER;
        std::string message;
    };
    using Deliveries = std::vector<Delivery>;

    void addClient(ClientId client);
    // A message the client wrote (a command with the client's own id).
    [[nodiscard]] Deliveries fromClient(ClientId client, std::string_view message);
    // A message the browser wrote (outside input: anything may arrive).
    [[nodiscard]] Deliveries fromBrowser(std::string_view message);
    // The client has gone: its pending answers are dropped, its contexts disposed of and the
    // shared settings only it held turned off.
    [[nodiscard]] Deliveries removeClient(ClientId client);

    // The owner of a browser context, session or target; BROWSER when none is known.
    [[nodiscard]] ClientId contextOwner(const std::string& browserContextId) const;
    [[nodiscard]] ClientId sessionOwner(const std::string& sessionId) const;
    [[nodiscard]] std::size_t pendingCount() const { return m_pending.size(); }

    static log4cpp::Category& log;

private:
    struct Pending {
        ClientId client = BROWSER;
        nlohmann::json clientId; // the id the client gave, handed back with the answer
        std::string method;
        std::string browserContextId; // of a dispose, forgotten with its answer
    };

    void command(Deliveries& out, ClientId client, const std::string& method, nlohmann::json params,
        const std::string& sessionId = {});
    void onAnswer(Deliveries& out, nlohmann::json& message, std::string_view raw);
    void onEvent(Deliveries& out, const nlohmann::json& message, std::string_view raw);
    [[nodiscard]] ClientId browserEventOwner(Deliveries& out, const std::string& method, const nlohmann::json& params);
    [[nodiscard]] ClientId attachedOwner(Deliveries& out, const nlohmann::json& params);
    void release(Deliveries& out, const std::string& sessionId, bool waiting);
    void learn(const Pending& pending, const nlohmann::json& result);
    void refuse(Deliveries& out, ClientId client, const nlohmann::json& id, const std::string& why) const;
    [[nodiscard]] bool sharedSettingAnsweredHere(
        ClientId client, const std::string& method, const nlohmann::json& params);
    [[nodiscard]] static ClientId ownerIn(const std::map<std::string, ClientId>& owners, const std::string& key);

    std::set<ClientId> m_clients;
    std::map<std::int64_t, Pending> m_pending; // by the id the browser sees
    std::int64_t m_lastId = 0;
    std::map<std::string, ClientId> m_contexts;
    std::map<std::string, ClientId> m_sessions;
    std::map<std::string, ClientId> m_targets;
    std::map<std::string, std::set<ClientId>> m_sharedSettings; // by method: the clients that have it on
};

} // namespace ostrel::devtools
