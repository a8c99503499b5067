/*
 * Splits a mail server setting into host and port. The trimmed text takes one of three paths: a
 * leading bracket, more than one colon, or neither. Each path checks the host against its own set
 * of characters, and the first part that does not fit ends the parse with no result.
 */
#include "platform/smtp/SmtpServerAddress.h"

#include "base/Text.h"

#include <algorithm>

namespace ostrel::smtp {

namespace {

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

bool isHostNameChar(char c)
{
    return isAsciiDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '.' || c == '_';
}

bool isIpv6Char(char c)
{
    // The dot admits IPv6 addresses that end in IPv4 form. Only characters are checked, not the
    // address's structure.
    return isAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
}

std::optional<int> readPort(std::string_view digits)
{
    // Five digits give at most 99999, so the sum cannot overflow an int. The range test then
    // refuses 0 and 70000, while "00025" gives 25.
    if (digits.empty() || digits.size() > 5 || !std::ranges::all_of(digits, isAsciiDigit))
        return std::nullopt;
    int port = 0;
    for (const char c : digits)
        port = port * 10 + (c - '0');
    if (port < 1 || port > 65535)
        return std::nullopt;
    return port;
}

} // namespace

std::optional<SmtpServerAddress> parseSmtpServerAddress(std::string_view text, int defaultPort)
{
    text = trimmedView(text);
    SmtpServerAddress address;
    address.port = defaultPort;
    std::string_view host;
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        host = text.substr(1, close - 1);
        const std::string_view rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':')
                return std::nullopt;
            const std::optional<int> port = readPort(rest.substr(1));
            if (!port)
                return std::nullopt;
            address.port = *port;
        }
        if (host.find(':') == std::string_view::npos || !std::ranges::all_of(host, isIpv6Char))
            return std::nullopt;
    } else if (std::ranges::count(text, ':') > 1) {
        // More than one colon without brackets: an IPv6 address alone, its port the default.
        host = text;
        if (!std::ranges::all_of(host, isIpv6Char))
            return std::nullopt;
    } else {
        const std::size_t colon = text.find(':');
        // Without a colon substr takes the whole text. "mail:2525" gives "mail" and 2525; "mail:"
        // fails in readPort for want of digits.
        host = text.substr(0, colon);
        if (colon != std::string_view::npos) {
            const std::optional<int> port = readPort(text.substr(colon + 1));
            if (!port)
                return std::nullopt;
            address.port = *port;
        }
        if (!std::ranges::all_of(host, isHostNameChar))
            return std::nullopt;
    }
    // all_of is true for an empty range, so an empty text or ":25" gets this far.
    if (host.empty())
        return std::nullopt;
    address.host = std::string(host);
    return address;
}

} // namespace ostrel::smtp
