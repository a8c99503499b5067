/*
 * Decides whether a cookie belongs to a request, and converts cookies to and from tab-separated
 * text lines. parseCookieLine() and formatCookieLine() mirror each other: the dot before a domain
 * that includes subdomains and the HttpOnly prefix exist only in the text, while the Cookie holds
 * a bare domain and flags. matches() relies on that bare domain when it compares hosts.
 */
#include "platform/http/Cookie.h"

#include "platform/http/Headers.h"

#include <charconv>
#include <vector>

namespace ostrel::http {

namespace {

constexpr std::string_view HTTP_ONLY_PREFIX = "#HttpOnly_";

bool endsWithIgnoreCase(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && equalsIgnoreCase(text.substr(text.size() - suffix.size()), suffix);
}

// Matches whole path segments: "/app" covers "/app" and "/app/x" but not "/apple", while "/app/"
// covers "/app/x" but not "/app".
bool pathMatches(std::string_view requestPath, std::string_view cookiePath)
{
    if (requestPath.empty())
        requestPath = "/";
    if (requestPath.substr(0, cookiePath.size()) != cookiePath)
        return false;
    // If the sizes differ here, the request path is the longer one, so the index is in range.
    return requestPath.size() == cookiePath.size() || cookiePath.ends_with('/')
        || requestPath[cookiePath.size()] == '/';
}

} // namespace

bool Cookie::matches(
    std::string_view scheme, std::string_view host, std::string_view requestPath, std::time_t now) const
{
    if (secure && !equalsIgnoreCase(scheme, "https"))
        return false;
    // A cookie that expires exactly at `now` is already expired.
    if (expires != 0 && expires <= now)
        return false;
    // The character before the suffix must be a dot. For the domain "site.test", the host
    // "shop.site.test" has one at index 14 - 9 - 1 = 4 and matches; "mysite.test" has 'y' at index
    // 1 and does not.
    const bool domainMatches = equalsIgnoreCase(host, domain)
        || (!hostOnly && host.size() > domain.size() && endsWithIgnoreCase(host, domain)
            && host[host.size() - domain.size() - 1] == '.');
    return domainMatches && pathMatches(requestPath, path);
}

std::optional<Cookie> parseCookieLine(std::string_view line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    Cookie cookie;
    // Tested before the comment check, because the prefix itself starts with '#' and such cookies
    // would be dropped as comments.
    if (line.starts_with(HTTP_ONLY_PREFIX)) {
        cookie.httpOnly = true;
        line.remove_prefix(HTTP_ONLY_PREFIX.size());
    } else if (line.empty() || line.front() == '#') {
        return std::nullopt;
    }
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const auto tab = line.find('\t', start);
        // The value is the rest of the line: it may itself hold tabs.
        if (tab == std::string_view::npos || fields.size() == 6) {
            fields.push_back(line.substr(start));
            break;
        }
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
    // Six fields are enough: a line that ends after the name gives a cookie with an empty value.
    if (fields.size() < 6 || fields[0].empty())
        return std::nullopt;
    std::string_view domain = fields[0];
    if (domain.front() == '.')
        domain.remove_prefix(1);
    if (domain.empty())
        return std::nullopt;
    cookie.domain = std::string(domain);
    // The flag alone decides, not the leading dot; anything but exactly "TRUE" limits the cookie
    // to its host.
    cookie.hostOnly = fields[1] != "TRUE";
    cookie.path = std::string(fields[2]);
    cookie.secure = fields[3] == "TRUE";
    long long expires = 0;
    const auto [end, error] = std::from_chars(fields[4].data(), fields[4].data() + fields[4].size(), expires);
    // The whole field must be a number that fits: an empty field, "12x", "-1" and an overflowing
    // value all reject the line.
    if (error != std::errc {} || end != fields[4].data() + fields[4].size() || expires < 0)
        return std::nullopt;
    cookie.expires = static_cast<std::time_t>(expires);
    cookie.name = std::string(fields[5]);
    if (fields.size() > 6)
        cookie.value = std::string(fields[6]);
    return cookie;
}

std::string formatCookieLine(const Cookie& cookie)
{
    std::string line;
    if (cookie.httpOnly)
        line += HTTP_ONLY_PREFIX;
    if (!cookie.hostOnly)
        line += '.';
    line += cookie.domain;
    line += cookie.hostOnly ? "\tFALSE\t" : "\tTRUE\t";
    // An empty path is written as "/", so parsing the line again gives "/" rather than an empty
    // path.
    line += cookie.path.empty() ? std::string("/") : cookie.path;
    line += cookie.secure ? "\tTRUE\t" : "\tFALSE\t";
    line += std::to_string(static_cast<long long>(cookie.expires));
    line += '\t';
    line += cookie.name;
    line += '\t';
    line += cookie.value;
    // The line carries no line end.
    return line;
}

} // namespace ostrel::http
