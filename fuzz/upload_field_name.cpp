// The body of a file upload comes from the page: reading the upload field's name from it must
// never crash, and a name it gives is never empty.
#include "core/browser/MultipartRebuild.h"
#include "base/GenericException.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        if (ostrel::parseUploadFieldName(std::string_view(reinterpret_cast<const char*>(data), size)).empty())
            std::abort();
    } catch (const ostrel::GenericException&) {
    }
    return 0;
}
