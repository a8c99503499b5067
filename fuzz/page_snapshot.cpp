// What a page hands back about its elements: the element table the searches run on, a frame's
// answer to an element search and the snapshot of a clicked element. The page is outside input: any JSON (or none) must
// give rows or an empty snapshot whose descendant ranges stay inside the table, never a crash or a loop.
#include "core/browser/BrowseEvent.h"
#include "core/browser/BrowseEventCapture.h"
#include "core/browser/PageElements.h"
#include "core/browser/VisibleTextReference.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ostrel::PageElementTable table(1);
    table[0].elements = ostrel::parsePageElements(text);
    const auto count = static_cast<std::int32_t>(table[0].elements.size());
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t last = table[0].elements[static_cast<std::size_t>(i)].last;
        if (last < i || last >= count)
            std::abort();
    }
    ostrel::VisibleTextReference reference;
    reference.setIndex(1);
    (void)reference.search(table, L"Go");
    for (const std::int32_t wanted : { 0, 2 })
        if (const auto answer = ostrel::parseFrameSearchAnswer(text, wanted))
            if (answer->passed < 0 || answer->passed > wanted || (answer->position && answer->passed != wanted))
                std::abort();
    const auto event = ostrel::browseEventFromJson(text);
    (void)event->isIdentifiable();
    (void)event->toString();
    return 0;
}
