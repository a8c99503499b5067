// What a page's script passes to the program through the "ostrel" property, and the origins a
// user types into the allow-list: any text must give a call (or an origin) or none, never a crash,
// and a call that is given respects the caps.
#include "core/browser/PageAutomation.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view payload(reinterpret_cast<const char*>(data), size);
    if (const auto call = ostrel::PageAutomation::parseCall(payload)) {
        if (call->texts.empty() || call->texts.size() > 2 || call->id < 0)
            std::abort();
    }
    if (const auto origin = ostrel::OriginAllowList::normalize(payload)) {
        // Normalising is idempotent: the allow-list compares normalised forms.
        if (ostrel::OriginAllowList::normalize(*origin) != origin)
            std::abort();
    }
    const ostrel::OriginAllowList list(std::wstring(payload.begin(), payload.end()));
    for (const std::string& origin : list.origins())
        if (!list.allows(origin))
            std::abort();
    return 0;
}
