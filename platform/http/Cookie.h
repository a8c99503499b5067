#pragma once
// Cookies as HttpClient's jar keeps them, and the one-line text form the jar exchanges them in
// (the Netscape cookie file line: domain, subdomains flag, path, secure, expiry, name, value).

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel::http {

struct Cookie {
    std::string domain; // without a leading dot
    bool hostOnly = true; // false: also sent to subdomains of `domain`
    std::string path = "/";
    bool secure = false; // only sent over https
    bool httpOnly = false;
    std::time_t expires = 0; // 0: ends with the session
    std::string name;
    std::string value;

    friend bool operator==(const Cookie&, const Cookie&) = default;

    // Whether a browser would send this cookie to `url`'s scheme, host and path at time `now`.
    [[nodiscard]] bool matches(
        std::string_view scheme, std::string_view host, std::string_view path, std::time_t now) const;
};

// None for comment lines, blank lines and lines without the seven tab-separated fields.
[[nodiscard]] std::optional<Cookie> parseCookieLine(std::string_view line);
[[nodiscard]] std::string formatCookieLine(const Cookie& cookie);

} // namespace ostrel::http
