/*
 * Checks a debugging URL from left to right (scheme, authority, port) and gives up at the first
 * part that does not fit, so a result always holds an IP literal and a usable port.
 */
#include "platform/devtools/LoopbackUrl.h"

#include <charconv>

namespace ostrel::devtools {

std::optional<LoopbackUrl> parseLoopbackUrl(std::string_view url, std::string_view scheme)
{
    if (!url.starts_with(scheme) || !url.substr(scheme.size()).starts_with("://"))
        return std::nullopt;
    url.remove_prefix(scheme.size() + 3);
    const std::size_t slash = url.find('/');
    const std::string_view authority = url.substr(0, slash);
    LoopbackUrl result;
    result.target = slash == std::string_view::npos ? "/" : std::string(url.substr(slash));
    std::string_view host;
    std::string_view port;
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        // For "[::1]" without a port, substr starts exactly at the end and gives an empty piece
        // instead of throwing, so the URL is refused here.
        if (close == std::string_view::npos || authority.substr(close + 1, 1) != ":")
            return std::nullopt;
        host = authority.substr(1, close - 1);
        port = authority.substr(close + 2);
    } else {
        // Splitting at the first colon makes "user:pw@localhost:9222" yield the host "user", which
        // is refused below.
        const std::size_t colon = authority.find(':');
        if (colon == std::string_view::npos)
            return std::nullopt;
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    if (host == "localhost" || host == "127.0.0.1")
        result.host = "127.0.0.1";
    else if (host == "::1")
        result.host = "::1";
    else
        return std::nullopt;
    unsigned value = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    // from_chars stops at the first character that is not a digit, so "9222x" parses as 9222 and
    // only the end check refuses it.
    if (port.empty() || error != std::errc() || end != port.data() + port.size() || value == 0 || value > 65535)
        return std::nullopt;
    result.port = static_cast<std::uint16_t>(value);
    return result;
}

} // namespace ostrel::devtools
