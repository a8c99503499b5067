// Plug-in packages come from the web: whatever a package's table says, every entry the reader
// lets through has a plain relative name, and unpacking writes nothing outside the target folder.
#include "app/toolbox/ToolPackage.h"
#include "base/GenericException.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr std::uint64_t MAX_UNPACKED = 1U << 20; // larger packages are only read, not unpacked

void checkEntry(const ostrel::PackageEntry& entry)
{
    if (!entry.refusal.empty())
        return;
    const std::string& name = entry.name;
    if (entry.link || name.empty() || name.front() == '/' || name.find('\\') != std::string::npos
        || name.find('\0') != std::string::npos || name.size() > 260)
        std::abort();
    for (const auto& part : std::filesystem::path(name))
        if (part == "..")
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::filesystem::path root
        = std::filesystem::temp_directory_path() / ("fuzz_tool_package_" + std::to_string(::getpid()));
    const std::filesystem::path inside = root / "inside";
    const std::filesystem::path file = root / "package.opz";
    std::filesystem::create_directories(root);
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        ostrel::ToolPackage package(file);
        std::uint64_t total = 0;
        for (const ostrel::PackageEntry& entry : package.entries()) {
            checkEntry(entry);
            total += entry.size;
        }
        if (total <= MAX_UNPACKED)
            package.extractAll(inside);
    } catch (const ostrel::GenericException&) {
    }
    // Nothing but the package and the target folder in the root; no link below the folder.
    for (const auto& entry : std::filesystem::directory_iterator(root))
        if (entry.path() != inside && entry.path() != file)
            std::abort();
    std::error_code ignored;
    if (std::filesystem::exists(inside, ignored))
        for (const auto& entry : std::filesystem::recursive_directory_iterator(inside))
            if (entry.is_symlink())
                std::abort();
    std::filesystem::remove_all(inside, ignored);
    return 0;
}
