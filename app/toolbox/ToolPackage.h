#pragma once
// A plug-in package (a zip archive) read through minizip. Every entry's name is checked before
// anything is written: a name with a ".." step, a root ("/", "\", a drive letter), a NUL, a part
// longer than a file name may be, or an entry stored as a symbolic link is refused, and a package
// with a refused entry writes nothing at all. Extraction keeps the stored folders below the
// target folder, never follows a link on the way and never leaves that folder.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

struct PackageEntry {
    std::string name; // as stored, with "\" turned into "/"
    bool folder = false; // the name ends with "/"
    bool link = false; // stored as a symbolic link
    std::uint64_t size = 0; // uncompressed
    std::uint32_t dosDateTime = 0;
    std::wstring refusal; // why it may not be written; empty when it may
};

class ToolPackage {
public:
    // Reads the archive's table. Throws GenericException when it is no zip archive.
    explicit ToolPackage(const std::filesystem::path& zipFile);
    ~ToolPackage();
    ToolPackage(const ToolPackage&) = delete;
    ToolPackage& operator=(const ToolPackage&) = delete;

    [[nodiscard]] const std::vector<PackageEntry>& entries() const { return m_entries; }
    // One line per refused entry ("name: reason"); empty when every entry may be written.
    [[nodiscard]] std::vector<std::wstring> refusals() const;

    // Writes every entry below `folder` (created when missing). Throws GenericException, without
    // writing anything, when an entry is refused, and when an entry cannot be read or written.
    void extractAll(const std::filesystem::path& folder);

    // Why an entry of that stored name may not be written, or nothing when it may.
    [[nodiscard]] static std::optional<std::wstring> checkEntryName(std::string_view name);

private:
    void readTable();
    void extractCurrent(const PackageEntry& entry, const std::filesystem::path& folder);

    void* m_zip = nullptr; // the minizip handle
    std::filesystem::path m_file;
    std::vector<PackageEntry> m_entries;
};

} // namespace ostrel
