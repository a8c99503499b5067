// A download's file name comes from the server (its address, its Content-Disposition): whatever
// it sends, the name must be a plain file name, and the path must stay in the handler's folder.
#include "ui/browser/DownloadTarget.h"
#include "base/Text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

void checkName(const std::wstring& name)
{
    if (name == L"." || name == L".." || name.find_first_of(L"/\\") != std::wstring::npos
        || ostrel::toUtf8(name).size() > 255)
        std::abort();
    for (const wchar_t c : name)
        if (c < 0x20 || c == 0x7f)
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::wstring text = ostrel::fromUtf8(std::string(reinterpret_cast<const char*>(data), size));
    checkName(ostrel::DownloadTarget::fileNameFromUrl(text));
    checkName(ostrel::DownloadTarget::safeFileName(text));
    static const std::filesystem::path folder = std::filesystem::temp_directory_path();
    std::wstring error;
    const auto path = ostrel::DownloadTarget::resolve(ostrel::fromUtf8(folder.string()), text, text, error);
    if (!path || path->parent_path() != folder)
        std::abort();
    return 0;
}
