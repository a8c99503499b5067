// The file that hands a run now its variables is named in the runner's environment, which
// anything may set: reading any bytes must never crash or leak, and whatever was read must write
// and read back unchanged.
#include "app/items/schedule/ScheduleCommand.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto read
        = ostrel::schedule::parseVariablesFileText(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!read)
        return 0;
    const auto reread = ostrel::schedule::parseVariablesFileText(ostrel::schedule::variablesFileText(*read));
    if (reread != read)
        std::abort();
    return 0;
}
