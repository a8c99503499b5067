// The binary archive reads script files, clipboard data and results sent over the network: any
// bytes must end in objects or an ArchiveException, never a crash, hang or runaway allocation.
#include "ArchiveFuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    (void)ostrel::fuzz::checkBinaryArchive(data, size);
    return 0;
}
