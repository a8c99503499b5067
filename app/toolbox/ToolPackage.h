#pragma once
// A plug-in package (a zip archive) read through minizip. Every entry is checked before anything
// is written: a name with a ".." step, a root ("/", "\", a drive letter), a NUL, a part longer than
// a file name may be, an entry stored as a symbolic link, an entry outside the package's one plug-in
// folder (the first folder its entries name) or inside another installed plug-in's folder, and a
// package past the bounds below (entries, unpacked size, packing ratio) are refused, and a refused
// package writes nothing at all. Unpacking goes into a private staging folder beside the plug-ins
// folder, keeps to the sizes the table declared, and moves the plug-in's folder into place only
// when every entry was written; on any failure the staging folder is removed and the plug-ins
// folder is left as it was.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// A package holding more entries than this is refused.
inline constexpr std::size_t MAX_PACKAGE_ENTRIES = 10000;
// A package whose entries unpack to more bytes than this, together, is refused.
inline constexpr std::uint64_t MAX_PACKAGE_BYTES = 256ULL << 20;
// An entry that unpacks to more than this many times its packed size is refused...
inline constexpr std::uint64_t MAX_ENTRY_RATIO = 200;
// ...unless it unpacks to no more than this (small files pack well and can do no harm).
inline constexpr std::uint64_t RATIO_FREE_BYTES = 64 << 10;

struct PackageLimits {
    std::size_t entries = MAX_PACKAGE_ENTRIES;
    std::uint64_t bytes = MAX_PACKAGE_BYTES;
    std::uint64_t ratio = MAX_ENTRY_RATIO;
};

struct PackageEntry {
    std::string name; // as stored, with "\" turned into "/"
    bool folder = false; // the name ends with "/"
    bool link = false; // stored as a symbolic link
    std::uint64_t size = 0; // uncompressed
    std::uint64_t packedSize = 0; // compressed
    std::uint32_t dosDateTime = 0;
    std::wstring refusal; // why it may not be written; empty when it may
    bool outside = false; // refused because it would land outside the plug-in's own folder
};

class ToolPackage {
public:
    // Reads the archive's table (at most `limits.entries` of it). Throws GenericException when it
    // is no zip archive.
    explicit ToolPackage(const std::filesystem::path& zipFile, PackageLimits limits = {});
    ~ToolPackage();
    ToolPackage(const ToolPackage&) = delete;
    ToolPackage& operator=(const ToolPackage&) = delete;

    [[nodiscard]] const std::vector<PackageEntry>& entries() const { return m_entries; }
    // The plug-in the package installs: its top folder (empty when no entry names a folder).
    [[nodiscard]] const std::string& pluginName() const { return m_plugin; }
    // The bytes the entries unpack to, as the table declares them.
    [[nodiscard]] std::uint64_t totalSize() const { return m_total; }
    // Why the package as a whole is refused (too many entries, too large), or empty.
    [[nodiscard]] const std::wstring& packageRefusal() const { return m_refusal; }
    // Refuses the entries that would land in the folder of another plug-in installed in
    // `pluginsFolder`; answers whether the package's own plug-in is installed there already.
    bool checkTarget(const std::filesystem::path& pluginsFolder);
    // One line per refusal ("name: reason", the package's own first); empty when all may be written.
    [[nodiscard]] std::vector<std::wstring> refusals() const;

    // Installs the plug-in below `pluginsFolder` (created when missing): unpacked into a staging
    // folder beside it, then moved into place; an installed folder of the same plug-in keeps its
    // files the package does not hold. Throws GenericException when an entry is refused, and when
    // an entry cannot be read or written or breaks its declared size; the plug-ins folder is then
    // as it was and no staging folder is left.
    void extractAll(const std::filesystem::path& pluginsFolder);
    // Removes the staging folders beside `pluginsFolder` of installs that did not end (their
    // process was killed), putting back an installed plug-in that had stepped aside for its update
    // when the update did not take its place. Installs that still run are left alone.
    static void recoverInterruptedInstalls(const std::filesystem::path& pluginsFolder);

    // Why an entry of that stored name may not be written, or nothing when it may.
    [[nodiscard]] static std::optional<std::wstring> checkEntryName(std::string_view name);
    // A stored name as shown to the tester: control, format and invalid characters escaped ("\n",
    // "\x1b", "\u{202e}"), so that a name is always one line that reads as what it is.
    [[nodiscard]] static std::wstring printableName(std::string_view name);
    // A size as shown to the tester: "1,048,576 bytes".
    [[nodiscard]] static std::wstring shownSize(std::uint64_t bytes);

private:
    void readTable(std::uint64_t declaredEntries);
    void checkEntry(PackageEntry& entry) const;
    void unpackInto(const std::filesystem::path& staging);
    void extractCurrent(const PackageEntry& entry, const std::filesystem::path& folder);

    void* m_zip = nullptr; // the minizip handle
    std::filesystem::path m_file;
    PackageLimits m_limits;
    std::vector<PackageEntry> m_entries;
    std::string m_plugin;
    std::uint64_t m_total = 0;
    std::wstring m_refusal;
};

} // namespace ostrel
