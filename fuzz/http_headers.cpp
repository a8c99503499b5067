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
