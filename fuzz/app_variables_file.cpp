// "variables.xml" is a file in the user's folder that anything may have written: reading any
// bytes must never crash or leak, and whatever was read must write and read back unchanged.
#include "app/shell/VariablesFile.h"
#include "base/GenericException.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::vector<ostrel::BuiltInVariableRecord> read;
    try {
        ostrel::readVariablesArchive(
            in, [&](ostrel::BuiltInVariableRecord record) { read.push_back(std::move(record)); });
    } catch (const ostrel::GenericException&) {
        // damaged: what was read before stays usable
    }
    std::vector<const ostrel::BuiltInVariableRecord*> pointers;
    for (const auto& record : read)
        pointers.push_back(&record);
    std::ostringstream out;
    ostrel::writeVariablesArchive(out, pointers);
    std::istringstream again(out.str());
    std::vector<ostrel::BuiltInVariableRecord> reread;
    ostrel::readVariablesArchive(
        again, [&](ostrel::BuiltInVariableRecord record) { reread.push_back(std::move(record)); });
    if (reread != read)
        std::abort();
    return 0;
}
