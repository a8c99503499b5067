// Message formatting takes format texts from stored scripts and pages: it must never crash.
#include "base/Text.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::wstring text = ostrel::fromUtf8(std::string(reinterpret_cast<const char*>(data), size));
    (void)ostrel::format(text, 42, L"text", 2.5, -7);
    (void)ostrel::toUtf8(text);
    return 0;
}
