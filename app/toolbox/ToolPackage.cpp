// Reading and unpacking plug-in packages with minizip, refusing entries that would land outside
// the target folder.
#include "app/toolbox/ToolPackage.h"

#include "base/GenericException.h"
#include "base/Text.h"

#include <minizip/unzip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace ostrel {

namespace {

constexpr std::wstring_view NOT_A_PACKAGE = L"The file %s is not a readable package";
constexpr std::wstring_view BAD_TABLE = L"The table of entries of package %s cannot be read";
constexpr std::wstring_view REFUSED = L"The package %s holds entries that would be written outside its folder:\n%s";
constexpr std::wstring_view READ_FAILED = L"The entry %s of the package cannot be read";
constexpr std::wstring_view WRITE_FAILED = L"The file %s cannot be written: %s";
constexpr std::wstring_view NO_FOLDER = L"The folder %s cannot be created";
constexpr std::wstring_view EMPTY_NAME = L"the entry has no name";
constexpr std::wstring_view HAS_NUL = L"the name holds a NUL character";
constexpr std::wstring_view ABSOLUTE_NAME = L"the name is an absolute path";
constexpr std::wstring_view PARENT_STEP = L"the name steps out of the folder with \"..\"";
constexpr std::wstring_view TOO_LONG = L"the name is too long";
constexpr std::wstring_view LINK = L"the entry is a symbolic link";
constexpr std::size_t MAX_NAME = 260; // a stored name longer than this is cut by the readers
constexpr std::size_t MAX_PART = 255; // the longest file name the file systems take
constexpr std::size_t BLOCK = 20480;
constexpr unsigned long LINK_TYPE = 0120000;
constexpr unsigned long TYPE_MASK = 0170000;

[[nodiscard]] unzFile handle(void* zip) { return static_cast<unzFile>(zip); }

[[nodiscard]] std::wstring shownName(std::string_view name)
{
    std::string printable;
    for (const char c : name)
        printable += (static_cast<unsigned char>(c) < 0x20) ? '?' : c;
    return fromUtf8(printable);
}

// A file of the folder opened for writing without following a link in its place; the folders on
// the way were made here, below a folder that is no link.
void writeEntryFile(unzFile zip, const std::filesystem::path& target, const PackageEntry& entry)
{
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        throw GenericException(WRITE_FAILED, fromUtf8(target.string()), fromUtf8(std::strerror(errno)));
    std::array<char, BLOCK> block {};
    std::uint64_t total = 0;
    bool failed = unzOpenCurrentFile(zip) != UNZ_OK;
    while (!failed) {
        const int got = unzReadCurrentFile(zip, block.data(), static_cast<unsigned>(block.size()));
        if (got < 0) {
            failed = true;
            break;
        }
        if (got == 0)
            break;
        total += static_cast<std::uint64_t>(got);
        if (::write(fd, block.data(), static_cast<std::size_t>(got)) != got)
            failed = true;
    }
    // A bad CRC shows when the entry is closed.
    if (unzCloseCurrentFile(zip) != UNZ_OK || total != entry.size)
        failed = true;
    ::close(fd);
    if (failed) {
        std::error_code ignored;
        std::filesystem::remove(target, ignored);
        throw GenericException(READ_FAILED, shownName(entry.name));
    }
}

// Makes the folders of `relative` below `root` one at a time, refusing one that exists as a link
// or as a file.
std::filesystem::path ensureFolders(const std::filesystem::path& root, const std::filesystem::path& relative)
{
    std::filesystem::path current = root;
    for (const std::filesystem::path& part : relative) {
        current /= part;
        std::error_code error;
        const std::filesystem::file_status status = std::filesystem::symlink_status(current, error);
        if (std::filesystem::is_directory(status))
            continue;
        if (std::filesystem::exists(status) || !std::filesystem::create_directory(current, error) || error)
            throw GenericException(NO_FOLDER, fromUtf8(current.string()));
    }
    return current;
}

void stampTime(const std::filesystem::path& file, std::uint32_t dosDateTime)
{
    std::tm time {};
    time.tm_year = static_cast<int>((dosDateTime >> 25) & 0x7f) + 80;
    time.tm_mon = static_cast<int>((dosDateTime >> 21) & 0x0f) - 1;
    time.tm_mday = static_cast<int>((dosDateTime >> 16) & 0x1f);
    time.tm_hour = static_cast<int>((dosDateTime >> 11) & 0x1f);
    time.tm_min = static_cast<int>((dosDateTime >> 5) & 0x3f);
    time.tm_sec = static_cast<int>((dosDateTime & 0x1f) * 2);
    time.tm_isdst = -1;
    const std::time_t stamp = std::mktime(&time);
    if (stamp == static_cast<std::time_t>(-1))
        return;
    const std::array<timespec, 2> times { { { 0, UTIME_OMIT }, { stamp, 0 } } };
    static_cast<void>(::utimensat(AT_FDCWD, file.c_str(), times.data(), AT_SYMLINK_NOFOLLOW));
}

} // namespace

ToolPackage::ToolPackage(const std::filesystem::path& zipFile)
    : m_file(zipFile)
{
    m_zip = unzOpen64(zipFile.c_str());
    if (!m_zip)
        throw GenericException(NOT_A_PACKAGE, fromUtf8(zipFile.string()));
    try {
        readTable();
    } catch (...) {
        unzClose(handle(m_zip));
        throw;
    }
}

ToolPackage::~ToolPackage() { unzClose(handle(m_zip)); }

std::optional<std::wstring> ToolPackage::checkEntryName(std::string_view name)
{
    if (name.empty())
        return std::wstring(EMPTY_NAME);
    if (name.find('\0') != std::string_view::npos)
        return std::wstring(HAS_NUL);
    if (name.size() > MAX_NAME)
        return std::wstring(TOO_LONG);
    if (name.front() == '/' || name.front() == '\\'
        || (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))))
        return std::wstring(ABSOLUTE_NAME);
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = name.size();
        const std::string_view part = name.substr(start, end - start);
        if (part == "..")
            return std::wstring(PARENT_STEP);
        if (part.size() > MAX_PART)
            return std::wstring(TOO_LONG);
        start = end + 1;
    }
    return std::nullopt;
}

void ToolPackage::readTable()
{
    unzFile zip = handle(m_zip);
    int status = unzGoToFirstFile(zip);
    while (status == UNZ_OK) {
        unz_file_info64 info {};
        if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            throw GenericException(BAD_TABLE, fromUtf8(m_file.string()));
        std::string name(info.size_filename, '\0');
        if (!name.empty()
            && unzGetCurrentFileInfo64(zip, &info, name.data(), static_cast<uLong>(name.size()), nullptr, 0, nullptr, 0)
                != UNZ_OK)
            throw GenericException(BAD_TABLE, fromUtf8(m_file.string()));
        PackageEntry entry;
        for (char& c : name)
            if (c == '\\')
                c = '/';
        entry.folder = !name.empty() && name.back() == '/';
        entry.link = ((info.external_fa >> 16) & TYPE_MASK) == LINK_TYPE;
        entry.size = info.uncompressed_size;
        entry.dosDateTime = static_cast<std::uint32_t>(info.dosDate);
        if (std::optional<std::wstring> refusal = checkEntryName(name))
            entry.refusal = *refusal;
        else if (entry.link)
            entry.refusal = LINK;
        entry.name = std::move(name);
        m_entries.push_back(std::move(entry));
        status = unzGoToNextFile(zip);
    }
    if (status != UNZ_END_OF_LIST_OF_FILE)
        throw GenericException(BAD_TABLE, fromUtf8(m_file.string()));
}

std::vector<std::wstring> ToolPackage::refusals() const
{
    std::vector<std::wstring> lines;
    for (const PackageEntry& entry : m_entries)
        if (!entry.refusal.empty())
            lines.push_back(shownName(entry.name) + L": " + entry.refusal);
    return lines;
}

void ToolPackage::extractAll(const std::filesystem::path& folder)
{
    if (const std::vector<std::wstring> refused = refusals(); !refused.empty()) {
        std::wstring list;
        for (const std::wstring& line : refused)
            list += line + L"\n";
        throw GenericException(REFUSED, fromUtf8(m_file.string()), list);
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(folder, error)))
        throw GenericException(NO_FOLDER, fromUtf8(folder.string()));
    unzFile zip = handle(m_zip);
    int status = unzGoToFirstFile(zip);
    for (const PackageEntry& entry : m_entries) {
        if (status != UNZ_OK)
            throw GenericException(BAD_TABLE, fromUtf8(m_file.string()));
        extractCurrent(entry, folder);
        status = unzGoToNextFile(zip);
    }
}

void ToolPackage::extractCurrent(const PackageEntry& entry, const std::filesystem::path& folder)
{
    const std::filesystem::path relative = std::filesystem::path(entry.name).lexically_normal();
    if (entry.folder) {
        static_cast<void>(ensureFolders(folder, relative.parent_path()));
        return;
    }
    const std::filesystem::path parent = ensureFolders(folder, relative.parent_path());
    const std::filesystem::path target = parent / relative.filename();
    writeEntryFile(handle(m_zip), target, entry);
    stampTime(target, entry.dosDateTime);
}

} // namespace ostrel
