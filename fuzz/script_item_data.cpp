// Clipboard and drag payloads under our type may come from any program: reading any bytes must
// never crash, hang or leak, and what was read must write and read back to as many items.
#include "app/shell/OstrelDoc.h"
#include "app/tree/ScriptItemData.h"
#include "core/model/ScriptItem.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static ostrel::COstrelDoc document;
    const std::vector<std::uint8_t> bytes(data, data + size);
    const auto items = ostrel::readScriptItems(document, bytes);
    if (items.empty())
        return 0;
    std::vector<ostrel::ScriptItem*> pointers;
    for (const auto& item : items)
        pointers.push_back(item.get());
    if (ostrel::readScriptItems(document, ostrel::writeScriptItems(pointers)).size() != items.size())
        std::abort();
    return 0;
}
