// What the embedded view's page hooks report (XMLHttpRequests, mouse events with their element's
// snapshot): any text a page's script could pass to the hooks' bindings must give a report or
// none, never a crash.
#include "core/browser/PageEventHook.h"
#include "core/browser/XhrHook.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view payload(reinterpret_cast<const char*>(data), size);
    (void)ostrel::XhrHook::parseReport(payload);
    (void)ostrel::PageEventHook::parseReport(payload);
    return 0;
}
