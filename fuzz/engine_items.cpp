// Script files hold the engine's items: any bytes must end in items or a refusal.
#include "EngineItemsFuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    (void)ostrel::fuzz::checkEngineItems(data, size);
    return 0;
}
