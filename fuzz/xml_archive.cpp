// The XML archive's scanner reads script, tool and template files from anywhere: any bytes must
// end in objects or an ArchiveException, never a crash, hang or runaway allocation.
#include "ArchiveFuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    (void)ostrel::fuzz::checkXmlArchive(data, size);
    return 0;
}
