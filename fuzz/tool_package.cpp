// Plug-in packages come from the web: whatever a package's table says, every entry the reader
// lets through has a plain relative name below the package's one plug-in folder, a package past
// the bounds is refused, installing writes nothing outside the plug-in's folder and never more
// bytes than the bound, and a failed install leaves no staging folder behind. The bounds are
// small here (a package that unpacks to more than 1 MiB is refused), so a size bomb in the corpus
// costs the run no more than that.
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

constexpr ostrel::PackageLimits FUZZ_LIMITS { 64, 1U << 20, ostrel::MAX_ENTRY_RATIO };

void checkEntry(const ostrel::ToolPackage& package, const ostrel::PackageEntry& entry)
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
    const std::filesystem::path normal = std::filesystem::path(name).lexically_normal();
    if (package.pluginName().empty() || normal.begin()->string() != package.pluginName())
        std::abort();
    // A shown name is one line.
    if (ostrel::ToolPackage::printableName(name).find_first_of(L"\r\n") != std::wstring::npos)
        std::abort();
}

// The bytes of the regular files below the folder; aborts on a link.
std::uint64_t bytesBelow(const std::filesystem::path& folder)
{
    std::uint64_t total = 0;
    std::error_code ignored;
    if (!std::filesystem::exists(folder, ignored))
        return 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_symlink())
            std::abort();
        if (entry.is_regular_file())
            total += entry.file_size();
    }
    return total;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::filesystem::path root
        = std::filesystem::temp_directory_path() / ("fuzz_tool_package_" + std::to_string(::getpid()));
    const std::filesystem::path plugins = root / "plugins";
    const std::filesystem::path file = root / "package.opz";
    std::filesystem::create_directories(root);
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::string plugin;
    try {
        ostrel::ToolPackage package(file, FUZZ_LIMITS);
        plugin = package.pluginName();
        if (package.entries().size() > FUZZ_LIMITS.entries)
            std::abort();
        for (const ostrel::PackageEntry& entry : package.entries())
            checkEntry(package, entry);
        if (package.totalSize() > FUZZ_LIMITS.bytes && package.packageRefusal().empty())
            std::abort();
        package.extractAll(plugins);
    } catch (const ostrel::GenericException&) {
    }
    // Nothing but the package and the plug-ins folder in the root (no staging folder left), no
    // link below it, and no more bytes than the bound.
    for (const auto& entry : std::filesystem::directory_iterator(root))
        if (entry.path() != plugins && entry.path() != file)
            std::abort();
    if (bytesBelow(plugins) > FUZZ_LIMITS.bytes)
        std::abort();
    std::error_code error;
    if (std::filesystem::exists(plugins, error))
        for (const auto& entry : std::filesystem::directory_iterator(plugins))
            if (entry.path().filename() != plugin)
                std::abort();
    std::error_code ignored;
    std::filesystem::remove_all(plugins, ignored);
    return 0;
}
