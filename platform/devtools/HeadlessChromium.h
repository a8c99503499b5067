#pragma once
// Starting points of the DevTools layer: a headless Chromium of our own over its pipe, page
// targets in it, and the pages of an existing debugging endpoint (Qt WebEngine's).

#include "platform/devtools/ChromiumProcess.h"
#include "platform/devtools/Connection.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ostrel::devtools {

// One entry of an endpoint's /json list.
struct PageTarget {
    std::string id;
    std::string type;
    std::string title;
    std::string url;
    std::string webSocketDebuggerUrl;
};

class HeadlessChromium {
public:
    // Starts chromium-headless-shell with a fresh profile and waits for its first answer. The
    // connection owns the browser (closing it ends the process); its root is the browser target.
    // Blocks the calling thread, which then owns the connection. Throws DevToolsError (closed
    // when Chromium is missing or dies, with its last stderr lines; timeout).
    [[nodiscard]] static std::unique_ptr<Connection> launch(const LaunchOptions& options = {});

    // Opens a blank page target and attaches to it (see attachToPage).
    [[nodiscard]] static std::shared_ptr<Session> openPage(
        Connection& connection, Deadline until, const Pump& pump = {});
    // Attaches to a page and enables its Page domain (so its dialogs are reported, and answered)
    // and Inspector domain (so a renderer crash fails its calls).
    [[nodiscard]] static std::shared_ptr<Session> attachToPage(
        Connection& connection, const std::string& targetId, Deadline until, const Pump& pump = {});

    // The pages listed by the debugging endpoint on 127.0.0.1:`port` (GET /json). Blocks until
    // `until` at most. Throws DevToolsError (closed when the endpoint is not there or answers
    // with something else than a target list, timeout).
    [[nodiscard]] static std::vector<PageTarget> listPages(std::uint16_t port, Deadline until);
    // The first listed page for which `match` holds.
    [[nodiscard]] static std::optional<PageTarget> findPage(
        std::uint16_t port, const std::function<bool(const PageTarget&)>& match, Deadline until);
};

} // namespace ostrel::devtools
