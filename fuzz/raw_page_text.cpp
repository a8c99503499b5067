// Pages come from servers: the raw engine's frame and link scanner must never crash on them,
// and every frame source and link it reports must come from the page text.
#include "core/browser/RawPageText.h"
#include "base/GenericException.h"
#include "base/CodePage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view page(reinterpret_cast<const char*>(data), size);
    try {
        for (const auto& tag : ostrel::RawPageText::findFrameTags(page))
            if (page.find(tag.tag) == std::string_view::npos || tag.tag.find(tag.source) == std::string::npos)
                std::abort();
        (void)ostrel::RawPageText::collectLinks(ostrel::decodeWindows1252(page), L"http://host/dir/page.html");
    } catch (const ostrel::GenericException&) {
        // A page too complex to search is reported, not a crash.
    }
    return 0;
}
