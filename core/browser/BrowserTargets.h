#pragma once
// The windows of one browser through its root Target domain (this class owns the browser-wide
// Target.* auto-attach): every new window is attached as it is created and held until the
// commands its opener's engine asks for (its capture) have been sent, so its first request is
// seen too. Windows that no engine claims run on at once and are let go. One per connection, shared by the engines
// of that browser; used on the connection's thread.

#include "platform/devtools/Connection.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace log4cpp {
class Category;
}

namespace ostrel {

class BrowserTargets {
public:
    struct Watch {
        // Commands the window gets the moment it is attached, before it runs (the domains whose
        // events must not miss its first request). Must not call into the connection.
        std::function<std::vector<devtools::Connection::Command>()> prepare;
        // A window the watched page opened, prepared and already running. Runs inside event
        // delivery.
        std::function<void(std::shared_ptr<devtools::Session> session, const std::string& url)> opened;
        // That window has closed (its session ended).
        std::function<void(const std::string& sessionId)> closed;
    };

    // The instance of the connection, switching auto-attach on at first use. Throws DevToolsError.
    [[nodiscard]] static std::shared_ptr<BrowserTargets> of(
        const std::shared_ptr<devtools::Connection>& connection, std::chrono::milliseconds callTimeout);
    BrowserTargets(const BrowserTargets&) = delete;
    BrowserTargets& operator=(const BrowserTargets&) = delete;
    ~BrowserTargets();

    // Reports the windows the target opens until unwatch.
    void watch(const std::string& openerTargetId, Watch watch);
    void unwatch(const std::string& openerTargetId);

    static log4cpp::Category& log;

private:
    BrowserTargets(std::shared_ptr<devtools::Connection> connection, std::chrono::milliseconds callTimeout);
    [[nodiscard]] std::vector<devtools::Connection::Command> prepare(const nlohmann::json& params) const;
    void onAttached(const nlohmann::json& params);
    void onDetached(const nlohmann::json& params);

    std::weak_ptr<devtools::Connection> m_connection;
    std::chrono::milliseconds m_callTimeout;
    std::map<std::string, Watch> m_watches; // by opener target id
    std::map<std::string, std::string> m_claimed; // window session id -> opener target id
    devtools::Subscription m_attached;
    devtools::Subscription m_detached;
};

} // namespace ostrel
