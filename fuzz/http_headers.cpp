// Header, status and cookie-jar lines come from servers: none of them may crash the parsers, and
// what parses must survive a format/parse round trip.
#include "platform/http/Cookie.h"
#include "platform/http/Headers.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    if (const auto header = ostrel::http::parseHeaderLine(line))
        (void)ostrel::http::maskHeaderValue(header->name, header->value);
    // The split without copies points into the line and holds what the parse copies.
    if (const auto parts = ostrel::http::splitHeaderLine(line)) {
        const auto inside = [&](std::string_view part) {
            return part.data() >= line.data() && part.data() + part.size() <= line.data() + line.size();
        };
        const auto header = ostrel::http::parseHeaderLine(line);
        if (!inside(parts->name) || !inside(parts->value) || !header || header->name != parts->name
            || header->value != parts->value)
            std::abort();
    }
    (void)ostrel::http::parseStatusLine(line);
    if (const auto cookie = ostrel::http::parseCookieLine(line)) {
        if (cookie->path.find_first_of("\t\r\n") == std::string::npos && cookie->name.find('\t') == std::string::npos
            && cookie->value.find_first_of("\r\n") == std::string::npos
            && cookie->domain.find_first_of("\t\r\n") == std::string::npos && !cookie->domain.starts_with('.')
            && !cookie->domain.starts_with('#') && !cookie->path.empty()) {
            const auto again = ostrel::http::parseCookieLine(ostrel::http::formatCookieLine(*cookie));
            if (!again || !(*again == *cookie))
                std::abort();
        }
    }
    (void)ostrel::http::maskHeaderValue("Cookie", line);
    (void)ostrel::http::maskHeaderValue("Authorization", line);
    return 0;
}
