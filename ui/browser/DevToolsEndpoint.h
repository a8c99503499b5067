#pragma once
// Qt WebEngine's DevTools endpoint, through which the embedded views attach a DevTools session to
// their pages. It listens on 127.0.0.1 only, on a port picked at random when the first view is
// made, and ends with the program: anyone who reaches it controls the browser, so it is never
// opened on another address or on a port a setting fixes.
//
// Threads: the GUI thread only. The endpoint answers its list and handshake from the GUI thread,
// so the calls that reach it keep Qt's events flowing in a nested loop until their deadline.

#include "platform/devtools/Connection.h"
#include "platform/devtools/HeadlessChromium.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ostrel {

class DevToolsEndpoint {
public:
    // Picks the port and tells Qt WebEngine to listen there. Must run before the first WebEngine
    // object exists; later calls return the same port. Returns 0 when WebEngine was told another
    // endpoint before us (the environment named one): the views then refuse to attach rather
    // than talk to an address they did not choose.
    static std::uint16_t open();
    [[nodiscard]] static std::uint16_t port();

    // Connects to the first listed page for which `match` holds, waiting for it to be listed until
    // the deadline. The connection's root is that page. Throws devtools::DevToolsError.
    [[nodiscard]] static std::unique_ptr<devtools::Connection> connect(
        const std::function<bool(const devtools::PageTarget&)>& match, devtools::Deadline until);

    // Keeps Qt's events flowing for a moment: the pump of every wait on a view's page.
    static void pumpQtEvents();
};

} // namespace ostrel
