#pragma once
// Addresses of debugging endpoints (ws://127.0.0.1:9222/devtools/page/ID, http://...:9222/json).
// They come from Chromium's output, so they are checked: only loopback hosts are accepted, as
// an endpoint elsewhere would hand a remote party control of the browser.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel::devtools {

struct LoopbackUrl {
    std::string host; // an IP literal: 127.0.0.1 or ::1 ("localhost" becomes 127.0.0.1)
    std::uint16_t port = 0;
    std::string target; // path and query, at least "/"
};

// Parses "<scheme>://host:port/path"; empty for another scheme, a non-loopback host, a missing
// or bad port, or user information in the authority.
[[nodiscard]] std::optional<LoopbackUrl> parseLoopbackUrl(std::string_view url, std::string_view scheme);

} // namespace ostrel::devtools
