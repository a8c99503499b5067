#pragma once
// The mail server as the user names it in one setting: "host", "host:port", "[v6 address]:port",
// "[v6 address]" or a bare IPv6 address. Hosts hold only the characters of names and addresses,
// so the value never changes what the connection URL says beyond host and port.

#include <optional>
#include <string>
#include <string_view>

namespace ostrel::smtp {

struct SmtpServerAddress {
    std::string host; // an IPv6 address without its brackets
    int port = 25;
};

// The host and port of `text` (surrounding blanks ignored); `defaultPort` when the text names none.
// Nothing for an empty host, a port that is not a number from 1 to 65535, or a character that has
// no place in a host name or address.
[[nodiscard]] std::optional<SmtpServerAddress> parseSmtpServerAddress(std::string_view text, int defaultPort);

} // namespace ostrel::smtp
