#pragma once
// HTTP header fields as ordered name/value pairs, and the few text rules every HTTP user shares:
// splitting raw header and status lines, and masking secrets before anything is logged.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::http {

struct Header {
    std::string name;
    std::string value;
    friend bool operator==(const Header&, const Header&) = default;
};

// Kept in the order sent or received; a name may repeat (Set-Cookie).
using Headers = std::vector<Header>;

// Value of the first header of that name (names compare without case), or none.
[[nodiscard]] std::optional<std::string> findHeader(const Headers& headers, std::string_view name);
// Values of every header of that name, in order.
[[nodiscard]] std::vector<std::string> headerValues(const Headers& headers, std::string_view name);
[[nodiscard]] bool equalsIgnoreCase(std::string_view a, std::string_view b) noexcept;

// "Name: value" with optional white space around the value; the value keeps any further colons.
// None for a line without a colon or with an empty or blank-containing name. A trailing CR LF is ignored.
[[nodiscard]] std::optional<Header> parseHeaderLine(std::string_view line);
// The same split without copies: the views point into `line`.
struct HeaderView {
    std::string_view name;
    std::string_view value;
};
[[nodiscard]] std::optional<HeaderView> splitHeaderLine(std::string_view line) noexcept;

struct StatusLine {
    int status = 0;
    std::string reason;
};
// "HTTP/1.1 404 Not Found" or "HTTP/2 200"; none when the line is not a status line.
[[nodiscard]] std::optional<StatusLine> parseStatusLine(std::string_view line);

// The value to log for a header: secrets (Authorization, Proxy-Authorization, Cookie, Set-Cookie)
// are replaced by a mask that keeps only the authentication scheme or the cookie names.
[[nodiscard]] std::string maskHeaderValue(std::string_view name, std::string_view value);
// One "Name: value" line per header, masked, for debug logs.
[[nodiscard]] std::string formatHeadersForLog(const Headers& headers);

} // namespace ostrel::http
