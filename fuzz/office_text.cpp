// Word and PowerPoint documents come from the web: whatever the zip and its XML parts hold, the
// reader returns (never crashes or hangs) and never unpacks more than its bounds. The bounds are
// small here, so a size bomb in the corpus costs the run no more than that.
#include "platform/office/OfficeText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    constexpr ostrel::office::ZipLimits LIMITS { 64, 1U << 20, 2U << 20 };
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const auto kind : { ostrel::office::DocumentKind::Word, ostrel::office::DocumentKind::PowerPoint }) {
        // Each character of the text comes from at least one unpacked byte.
        if (ostrel::office::openXmlText(bytes, kind, LIMITS).size() > LIMITS.totalBytes)
            std::abort();
    }
    return 0;
}
