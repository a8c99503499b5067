// The texts of a capture record built from a Network event of the browser: any JSON a browser
// (or a server's headers and bodies reaching it) could send must give text, never a crash.
#include "core/browser/CaptureText.h"
#include "core/browser/JsonFields.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const nlohmann::json event = nlohmann::json::parse(data, data + size, nullptr, false);
    if (event.is_discarded())
        return 0;
    const nlohmann::json& request = ostrel::jsonfield::object(event, "request");
    (void)ostrel::CaptureText::headerLines(ostrel::jsonfield::object(request, "headers"));
    (void)ostrel::CaptureText::headerLines(event);
    (void)ostrel::CaptureText::requestLine(
        ostrel::jsonfield::text(request, "method"), ostrel::jsonfield::text(request, "url"));
    (void)ostrel::CaptureText::postData(request);
    (void)ostrel::CaptureText::postData(event);
    return 0;
}
