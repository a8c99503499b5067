// The XMLHttpRequest reports pages send to the embedded view: any text a page's script could pass
// to the hook's binding must give a report or none, never a crash.
#include "core/browser/XhrHook.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    (void)ostrel::XhrHook::parseReport(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
