#pragma once
// The DevTools link of one page as the classes that each own one of its domains share it: the
// page's session, the connection that delivers its events, the pump a thread that must not block
// waits through, and the time each call may take. Used on the connection's thread only.

#include "platform/devtools/Connection.h"
#include "platform/devtools/Session.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <string>

namespace ostrel {

struct PageChannel {
    // Generous for a loaded machine, short enough that a hung page fails the operation.
    static constexpr std::chrono::milliseconds DEFAULT_CALL_TIMEOUT { 15000 };

    devtools::Connection* connection = nullptr; // not owned; outlives the channel's users
    std::shared_ptr<devtools::Session> session;
    devtools::Pump pump; // empty on threads that may block
    std::chrono::milliseconds callTimeout = DEFAULT_CALL_TIMEOUT;

    // One command to the page. Throws devtools::DevToolsError.
    nlohmann::json call(const std::string& method, const nlohmann::json& params = nlohmann::json::object()) const
    {
        return session->call(method, params, devtools::deadlineAfter(callTimeout), pump);
    }
    // Delivers the events that have arrived, without waiting. Never from inside an event handler:
    // events would overtake the one being handled.
    void deliverEvents() const { connection->processEvents(devtools::Deadline(), pump); }
    // Delivers events as they arrive for the given time.
    void processEvents(std::chrono::milliseconds time) const
    {
        connection->processEvents(devtools::deadlineAfter(time), pump);
    }
};

} // namespace ostrel
