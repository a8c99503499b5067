#include "platform/http/Headers.h"

#include "base/Text.h"

#include <algorithm>
#include <charconv>

namespace ostrel::http {

namespace {

constexpr std::string_view MASK = "***";

// "a=1; b=2" -> "a=***; b=***". With keepAttributes only the first pair (the cookie itself) is
// masked, so Set-Cookie attributes such as Path and HttpOnly stay readable.
std::string maskCookiePairs(std::string_view value, bool keepAttributes)
{
    std::string masked;
    bool first = true;
    while (!value.empty()) {
        const auto end = value.find(';');
        const std::string_view pair = trimmedView(value.substr(0, end));
        value = end == std::string_view::npos ? std::string_view {} : value.substr(end + 1);
        if (pair.empty())
            continue;
        if (!first)
            masked += "; ";
        const auto eq = pair.find('=');
        if (first || !keepAttributes) {
            masked += trimmedView(pair.substr(0, eq));
            masked += '=';
            masked += MASK;
        } else {
            masked += pair;
        }
        first = false;
    }
    return masked;
}

// Header names and the white space around values are ASCII whatever the locale: compared and
// trimmed byte by byte, as each response's every line goes through here.
constexpr char lowerAscii(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline bool isLineSpace(char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

inline std::string_view trimLineSpace(std::string_view text) noexcept
{
    std::size_t first = 0;
    std::size_t end = text.size();
    while (first < end && isLineSpace(text[first]))
        ++first;
    while (end > first && isLineSpace(text[end - 1]))
        --end;
    return std::string_view(text.data() + first, end - first);
}

} // namespace

bool equalsIgnoreCase(std::string_view a, std::string_view b) noexcept
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

std::optional<std::string> findHeader(const Headers& headers, std::string_view name)
{
    for (const Header& header : headers) {
        if (equalsIgnoreCase(header.name, name))
            return header.value;
    }
    return std::nullopt;
}

std::vector<std::string> headerValues(const Headers& headers, std::string_view name)
{
    std::vector<std::string> values;
    for (const Header& header : headers) {
        if (equalsIgnoreCase(header.name, name))
            values.push_back(header.value);
    }
    return values;
}

std::optional<HeaderView> splitHeaderLine(std::string_view line) noexcept
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    // The name ends at the first colon and holds no white space: one pass looks for both.
    std::size_t colon = 0;
    while (colon < line.size() && line[colon] != ':') {
        if (isLineSpace(line[colon]))
            return std::nullopt;
        ++colon;
    }
    if (colon == line.size() || colon == 0)
        return std::nullopt;
    // Views made directly: the range checks of substr are not needed here.
    return HeaderView { std::string_view(line.data(), colon),
        trimLineSpace(std::string_view(line.data() + colon + 1, line.size() - colon - 1)) };
}

std::optional<Header> parseHeaderLine(std::string_view line)
{
    const auto parts = splitHeaderLine(line);
    if (!parts)
        return std::nullopt;
    return Header { std::string(parts->name), std::string(parts->value) };
}

std::optional<StatusLine> parseStatusLine(std::string_view line)
{
    line = trimLineSpace(line);
    if (line.substr(0, 5) != "HTTP/")
        return std::nullopt;
    const auto space = line.find(' ');
    if (space == std::string_view::npos)
        return std::nullopt;
    std::string_view rest = line.substr(space + 1);
    const std::string_view code = rest.substr(0, 3);
    int status = 0;
    const auto [end, error] = std::from_chars(code.data(), code.data() + code.size(), status);
    if (error != std::errc {} || end != code.data() + code.size() || code.size() != 3)
        return std::nullopt;
    if (rest.size() > 3 && rest[3] != ' ')
        return std::nullopt;
    return StatusLine { status, std::string(trimLineSpace(rest.substr(3))) };
}

std::string maskHeaderValue(std::string_view name, std::string_view value)
{
    if (equalsIgnoreCase(name, "Authorization") || equalsIgnoreCase(name, "Proxy-Authorization")) {
        // Keep the scheme ("Basic", "Digest", "NTLM"): it tells what was answered without the secret.
        const std::string_view trimmed = trimmedView(value);
        const auto space = trimmed.find(' ');
        if (space == std::string_view::npos)
            return std::string(MASK);
        return std::string(trimmed.substr(0, space)) + ' ' + std::string(MASK);
    }
    if (equalsIgnoreCase(name, "Cookie"))
        return maskCookiePairs(value, false);
    if (equalsIgnoreCase(name, "Set-Cookie"))
        return maskCookiePairs(value, true);
    return std::string(value);
}

std::string formatHeadersForLog(const Headers& headers)
{
    std::string text;
    for (const Header& header : headers) {
        text += header.name;
        text += ": ";
        text += maskHeaderValue(header.name, header.value);
        text += '\n';
    }
    return text;
}

} // namespace ostrel::http
