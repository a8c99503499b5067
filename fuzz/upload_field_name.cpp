// The body of a file upload comes from the page: reading the upload field's name from it must
// never crash, and a name it gives is never empty. Filling chosen files into it must never crash
// either, and with no file chosen it gives the body back unchanged.
#include "core/browser/MultipartRebuild.h"
#include "base/GenericException.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    try {
        if (ostrel::parseUploadFieldName(body).empty())
            std::abort();
    } catch (const ostrel::GenericException&) {
    }
    try {
        if (ostrel::fillChosenFileParts("Content-Type: multipart/form-data; boundary=X\r\n", body, {}) != body)
            std::abort();
    } catch (const ostrel::GenericException&) {
    }
    return 0;
}
