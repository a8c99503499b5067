// Reading and unpacking plug-in packages with minizip: entries that would land outside the
// plug-in's folder, and packages past the size bounds, are refused before anything is written, and
// the plug-in reaches the plug-ins folder only whole.
#include "app/toolbox/ToolPackage.h"

#include "base/GenericException.h"
#include "base/Logging.h"
#include "base/Text.h"
#include "base/UniqueFd.h"

#include <minizip/unzip.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>

namespace ostrel {

namespace {

constexpr std::wstring_view NOT_A_PACKAGE = L"The file %s is not a readable package";
constexpr std::wstring_view BAD_TABLE = L"The table of entries of package %s cannot be read";
constexpr std::wstring_view REFUSED = L"The package %s holds entries that may not be written:\n%s";
constexpr std::wstring_view READ_FAILED = L"The entry %s of the package cannot be read";
constexpr std::wstring_view TOO_BIG_ENTRY = L"The entry %s of the package unpacks to more than the %s it declares";
constexpr std::wstring_view WRITE_FAILED = L"The file %s cannot be written: %s";
constexpr std::wstring_view NO_FOLDER = L"The folder %s cannot be created";
constexpr std::wstring_view NO_PLACE = L"The plugin folder %s cannot be put in place: %s";
constexpr std::wstring_view NO_PLUGIN = L"The package %s holds no plugin folder";
constexpr std::wstring_view EMPTY_NAME = L"the entry has no name";
constexpr std::wstring_view HAS_NUL = L"the name holds a NUL character";
constexpr std::wstring_view ABSOLUTE_NAME = L"the name is an absolute path";
constexpr std::wstring_view PARENT_STEP = L"the name steps out of the folder with \"..\"";
constexpr std::wstring_view TOO_LONG = L"the name is too long";
constexpr std::wstring_view LINK = L"the entry is a symbolic link";
constexpr std::wstring_view OUTSIDE_PLUGIN = L"the entry lies outside the plugin's folder \"%s\"";
constexpr std::wstring_view NO_PLUGIN_FOLDER = L"the entry lies in no plugin folder";
constexpr std::wstring_view OTHER_PLUGIN = L"the entry would be written into the installed plugin \"%s\"";
constexpr std::wstring_view TOO_PACKED = L"the entry unpacks to %s from %s, more than %d times its packed size";
constexpr std::wstring_view TOO_MANY = L"the package holds more than %d entries";
constexpr std::wstring_view TOO_LARGE = L"the package unpacks to %s, more than %s";
constexpr std::string_view STAGING_PREFIX = ".plugins-install-";
// In a staging folder: the installed plug-in's folder while its update takes its place, by name.
constexpr std::string_view PREVIOUS_FOLDER = ".previous";
// Where an earlier version of the installer put the installed plug-in's folder itself.
constexpr std::string_view EARLIER_PREVIOUS_FOLDER = ".installed";
constexpr std::size_t MAX_NAME = 260; // a stored name longer than this is cut by the readers
constexpr std::size_t MAX_PART = 255; // the longest file name the file systems take
constexpr std::size_t BLOCK = 20480;
constexpr unsigned long LINK_TYPE = 0120000;
constexpr unsigned long TYPE_MASK = 0170000;

[[nodiscard]] unzFile handle(void* zip) { return static_cast<unzFile>(zip); }

[[nodiscard]] std::wstring shownPath(const std::filesystem::path& path)
{
    return ToolPackage::printableName(path.string());
}

// The top folder an entry lands in, or nothing for a file at the top (or a name of no folder).
[[nodiscard]] std::optional<std::string> topFolder(const PackageEntry& entry)
{
    const std::filesystem::path normal = std::filesystem::path(entry.name).lexically_normal();
    const auto first = normal.begin();
    if (first == normal.end())
        return std::nullopt;
    const std::string top = first->string();
    if (top.empty() || top == "." || top == "..")
        return std::nullopt;
    if (std::next(first) == normal.end() && !entry.folder)
        return std::nullopt;
    return top;
}

// Code points that change how the text around them looks, or show nothing: format and
// direction marks, line and paragraph separators, C1 controls, tags.
[[nodiscard]] bool invisible(char32_t c)
{
    return c < 0xa0 || c == 0xad || (c >= 0x200b && c <= 0x200f) || (c >= 0x2028 && c <= 0x202e)
        || (c >= 0x2060 && c <= 0x206f) || c == 0xfeff || (c >= 0xfff9 && c <= 0xfffb)
        || (c >= 0xe0000 && c <= 0xe007f);
}

void appendHex(std::wstring& text, std::uint32_t value, int digits)
{
    static constexpr std::wstring_view DIGITS = L"0123456789abcdef";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        text += DIGITS[(value >> shift) & 0xf];
}

// The length of the UTF-8 sequence at `at` and its code point, or 0 when it is not a valid one.
std::size_t decodeUtf8(std::string_view text, std::size_t at, char32_t& code)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        code = lead & 0x1f;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        code = lead & 0x0f;
        low = lead == 0xe0 ? 0xa0 : 0x80; // no overlong forms
        high = lead == 0xed ? 0x9f : 0xbf; // no surrogates
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        code = lead & 0x07;
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf;
    } else {
        return 0;
    }
    if (at + length > text.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = byte(at + i);
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xbf))
            return 0;
        code = (code << 6) | (next & 0x3f);
    }
    return length;
}

// A file of the folder opened for writing without following a link in its place; the folders on
// the way were made here, in the private staging folder. Never writes more than the entry declared.
void writeEntryFile(unzFile zip, const std::filesystem::path& target, const PackageEntry& entry)
{
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        throw GenericException(WRITE_FAILED, shownPath(target), fromUtf8(std::strerror(errno)));
    std::array<char, BLOCK> block {};
    std::uint64_t total = 0;
    bool failed = unzOpenCurrentFile(zip) != UNZ_OK;
    bool overran = false;
    while (!failed) {
        const int got = unzReadCurrentFile(zip, block.data(), static_cast<unsigned>(block.size()));
        if (got < 0) {
            failed = true;
            break;
        }
        if (got == 0)
            break;
        total += static_cast<std::uint64_t>(got);
        if (total > entry.size) {
            failed = overran = true; // the table lied about the size: not a byte past it
            break;
        }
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
        if (overran)
            throw GenericException(
                TOO_BIG_ENTRY, ToolPackage::printableName(entry.name), ToolPackage::shownSize(entry.size));
        throw GenericException(READ_FAILED, ToolPackage::printableName(entry.name));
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
            throw GenericException(NO_FOLDER, shownPath(current));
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

// Copies into the staged plug-in what the installed one holds and the package does not (files the
// plug-in or the tester keep there), links as links; what the package holds wins.
void keepInstalled(const std::filesystem::path& installed, const std::filesystem::path& staged)
{
    for (const auto& entry : std::filesystem::directory_iterator(installed)) {
        const std::filesystem::path target = staged / entry.path().filename();
        const std::filesystem::file_status status = entry.symlink_status();
        const std::filesystem::file_status there = std::filesystem::symlink_status(target);
        if (std::filesystem::exists(there)) {
            if (std::filesystem::is_directory(status) && std::filesystem::is_directory(there))
                keepInstalled(entry.path(), target);
            continue;
        }
        if (std::filesystem::is_symlink(status))
            std::filesystem::copy_symlink(entry.path(), target);
        else if (std::filesystem::is_directory(status))
            std::filesystem::copy(entry.path(), target,
                std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
        else if (std::filesystem::is_regular_file(status))
            std::filesystem::copy_file(entry.path(), target);
    }
}

// Renames without replacing what is at `to`; false (errno set) when it cannot.
bool renameFresh(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(to, error))) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

// A private folder (0700) made for one install beside the plug-ins folder, so that moving the
// plug-in from it is a rename on the same file system; removed with everything in it at the end.
// Locked while the install runs: a start finds the folders of installs that were killed by their
// free lock.
class StagingFolder {
public:
    explicit StagingFolder(const std::filesystem::path& beside)
    {
        std::string pattern = (beside / STAGING_PREFIX).string() + "XXXXXX";
        if (!::mkdtemp(pattern.data()))
            throw GenericException(NO_FOLDER, shownPath(pattern));
        m_path = pattern;
        m_lock = UniqueFd(::open(m_path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (m_lock.isValid())
            static_cast<void>(::flock(m_lock.get(), LOCK_EX));
    }
    ~StagingFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;
    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
    UniqueFd m_lock;
};

// The folders of `folder` that do not exist yet, from the outermost; removed again (when still
// empty) unless the install succeeds.
class MadeFolders {
public:
    explicit MadeFolders(const std::filesystem::path& folder)
    {
        std::error_code error;
        for (std::filesystem::path at = folder; !at.empty() && !std::filesystem::exists(at, error);
             at = at.parent_path()) {
            m_made.push_back(at);
            if (at == at.parent_path())
                break;
        }
    }
    ~MadeFolders()
    {
        std::error_code ignored;
        for (const std::filesystem::path& folder : m_made)
            std::filesystem::remove(folder, ignored); // only when empty
    }
    MadeFolders(const MadeFolders&) = delete;
    MadeFolders& operator=(const MadeFolders&) = delete;
    void keep() { m_made.clear(); }

private:
    std::vector<std::filesystem::path> m_made; // innermost first
};

} // namespace

ToolPackage::ToolPackage(const std::filesystem::path& zipFile, PackageLimits limits)
    : m_file(zipFile)
    , m_limits(limits)
{
    m_zip = unzOpen64(zipFile.c_str());
    if (!m_zip)
        throw GenericException(NOT_A_PACKAGE, shownPath(zipFile));
    try {
        unz_global_info64 global {};
        if (unzGetGlobalInfo64(handle(m_zip), &global) != UNZ_OK)
            throw GenericException(BAD_TABLE, shownPath(m_file));
        readTable(global.number_entry);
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

std::wstring ToolPackage::printableName(std::string_view name)
{
    std::wstring shown;
    std::size_t at = 0;
    while (at < name.size()) {
        const auto byte = static_cast<unsigned char>(name[at]);
        if (byte >= 0x20 && byte < 0x7f) {
            shown += static_cast<wchar_t>(byte);
            ++at;
            continue;
        }
        if (byte == '\n' || byte == '\r' || byte == '\t') {
            shown += byte == '\n' ? L"\\n" : byte == '\r' ? L"\\r" : L"\\t";
            ++at;
            continue;
        }
        char32_t code = 0;
        const std::size_t length = byte < 0x80 ? 0 : decodeUtf8(name, at, code);
        if (length == 0) { // a control character or a byte of no valid UTF-8 sequence
            shown += L"\\x";
            appendHex(shown, byte, 2);
            ++at;
            continue;
        }
        if (invisible(code)) {
            shown += L"\\u{";
            appendHex(shown, static_cast<std::uint32_t>(code), code > 0xffff ? 5 : 4);
            shown += L"}";
        } else {
            shown += static_cast<wchar_t>(code);
        }
        at += length;
    }
    return shown;
}

std::wstring ToolPackage::shownSize(std::uint64_t bytes)
{
    std::wstring digits = std::to_wstring(bytes);
    for (std::size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, 1, L',');
    return digits + (bytes == 1 ? L" byte" : L" bytes");
}

void ToolPackage::readTable(std::uint64_t declaredEntries)
{
    if (declaredEntries > m_limits.entries) {
        m_refusal = format(TOO_MANY, static_cast<long long>(m_limits.entries));
        return;
    }
    unzFile zip = handle(m_zip);
    int status = unzGoToFirstFile(zip);
    while (status == UNZ_OK) {
        if (m_entries.size() == m_limits.entries) { // the end record said fewer than the table holds
            m_refusal = format(TOO_MANY, static_cast<long long>(m_limits.entries));
            return;
        }
        unz_file_info64 info {};
        if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            throw GenericException(BAD_TABLE, shownPath(m_file));
        std::string name(info.size_filename, '\0');
        if (!name.empty()
            && unzGetCurrentFileInfo64(zip, &info, name.data(), static_cast<uLong>(name.size()), nullptr, 0, nullptr, 0)
                != UNZ_OK)
            throw GenericException(BAD_TABLE, shownPath(m_file));
        PackageEntry entry;
        for (char& c : name)
            if (c == '\\')
                c = '/';
        entry.folder = !name.empty() && name.back() == '/';
        entry.link = ((info.external_fa >> 16) & TYPE_MASK) == LINK_TYPE;
        entry.size = info.uncompressed_size;
        entry.packedSize = info.compressed_size;
        entry.dosDateTime = static_cast<std::uint32_t>(info.dosDate);
        entry.name = std::move(name);
        m_entries.push_back(std::move(entry));
        status = unzGoToNextFile(zip);
    }
    if (status != UNZ_END_OF_LIST_OF_FILE)
        throw GenericException(BAD_TABLE, shownPath(m_file));
    // The plug-in is the top folder of the first entry that may be written at all.
    for (const PackageEntry& entry : m_entries)
        if (!checkEntryName(entry.name) && !entry.link)
            if (const std::optional<std::string> top = topFolder(entry)) {
                m_plugin = *top;
                break;
            }
    for (PackageEntry& entry : m_entries) {
        checkEntry(entry);
        if (!entry.folder)
            m_total = entry.size > std::numeric_limits<std::uint64_t>::max() - m_total
                ? std::numeric_limits<std::uint64_t>::max()
                : m_total + entry.size;
    }
    if (m_total > m_limits.bytes)
        m_refusal = format(TOO_LARGE, shownSize(m_total), shownSize(m_limits.bytes));
}

void ToolPackage::checkEntry(PackageEntry& entry) const
{
    entry.outside = true;
    if (std::optional<std::wstring> refusal = checkEntryName(entry.name)) {
        entry.refusal = *refusal;
        return;
    }
    if (entry.link) {
        entry.refusal = LINK;
        return;
    }
    const std::optional<std::string> top = topFolder(entry);
    if (!top || *top != m_plugin) {
        entry.refusal
            = m_plugin.empty() ? std::wstring(NO_PLUGIN_FOLDER) : format(OUTSIDE_PLUGIN, printableName(m_plugin));
        return;
    }
    entry.outside = false;
    const std::uint64_t packed = std::max<std::uint64_t>(entry.packedSize, 1);
    if (!entry.folder && entry.size > RATIO_FREE_BYTES
        && (packed > std::numeric_limits<std::uint64_t>::max() / m_limits.ratio ? false
                                                                                : entry.size > packed * m_limits.ratio))
        entry.refusal = format(
            TOO_PACKED, shownSize(entry.size), shownSize(entry.packedSize), static_cast<long long>(m_limits.ratio));
}

bool ToolPackage::checkTarget(const std::filesystem::path& pluginsFolder)
{
    std::error_code error;
    for (PackageEntry& entry : m_entries) {
        if (!entry.outside || checkEntryName(entry.name) || entry.link)
            continue;
        const std::optional<std::string> top = topFolder(entry);
        if (top && std::filesystem::exists(std::filesystem::symlink_status(pluginsFolder / *top, error)))
            entry.refusal = format(OTHER_PLUGIN, printableName(*top));
    }
    return !m_plugin.empty()
        && std::filesystem::exists(std::filesystem::symlink_status(pluginsFolder / m_plugin, error));
}

std::vector<std::wstring> ToolPackage::refusals() const
{
    std::vector<std::wstring> lines;
    if (!m_refusal.empty())
        lines.push_back(m_refusal);
    for (const PackageEntry& entry : m_entries)
        if (!entry.refusal.empty())
            lines.push_back(printableName(entry.name) + L": " + entry.refusal);
    return lines;
}

void ToolPackage::extractAll(const std::filesystem::path& pluginsFolder)
{
    static_cast<void>(checkTarget(pluginsFolder));
    if (const std::vector<std::wstring> refused = refusals(); !refused.empty()) {
        std::wstring list;
        for (const std::wstring& line : refused)
            list += line + L"\n";
        throw GenericException(REFUSED, shownPath(m_file), list);
    }
    if (m_plugin.empty())
        throw GenericException(NO_PLUGIN, shownPath(m_file));
    const std::filesystem::path folder = std::filesystem::absolute(pluginsFolder).lexically_normal();
    const std::filesystem::path target = folder / m_plugin;
    MadeFolders made(folder);
    std::error_code error;
    std::filesystem::create_directories(folder.parent_path(), error);
    StagingFolder staging(folder.parent_path());
    try {
        unpackInto(staging.path());
        const std::filesystem::path staged = staging.path() / m_plugin;
        if (!std::filesystem::exists(std::filesystem::symlink_status(folder, error)))
            std::filesystem::create_directory(folder, error);
        if (!std::filesystem::is_directory(std::filesystem::symlink_status(folder, error)))
            throw GenericException(NO_FOLDER, shownPath(folder));
        const std::filesystem::file_status installed = std::filesystem::symlink_status(target, error);
        if (!std::filesystem::exists(installed)) {
            if (!renameFresh(staged, target))
                throw GenericException(NO_PLACE, shownPath(target), fromUtf8(std::strerror(errno)));
        } else if (std::filesystem::is_directory(installed)) {
            // An update: what only the installed plug-in holds stays; the old folder steps aside
            // for the new one, and comes back when the new one cannot take its place.
            // Kept under its name: a start after a kill between the two renames puts it back.
            keepInstalled(target, staged);
            std::filesystem::create_directory(staging.path() / PREVIOUS_FOLDER);
            const std::filesystem::path old = staging.path() / PREVIOUS_FOLDER / m_plugin;
            if (!renameFresh(target, old))
                throw GenericException(NO_PLACE, shownPath(target), fromUtf8(std::strerror(errno)));
            if (!renameFresh(staged, target)) {
                const std::wstring why = fromUtf8(std::strerror(errno));
                static_cast<void>(renameFresh(old, target));
                throw GenericException(NO_PLACE, shownPath(target), why);
            }
        } else {
            throw GenericException(NO_FOLDER, shownPath(target));
        }
    } catch (const std::filesystem::filesystem_error& e) {
        throw GenericException(NO_PLACE, shownPath(target), fromUtf8(e.what()));
    }
    made.keep();
}

void ToolPackage::recoverInterruptedInstalls(const std::filesystem::path& pluginsFolder)
{
    static log4cpp::Category& log = logCategory("PluginInstaller");
    const std::filesystem::path folder = std::filesystem::absolute(pluginsFolder).lexically_normal();
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder.parent_path(), error), end; !error && it != end;
         it.increment(error)) {
        const std::filesystem::path staging = it->path();
        const std::string name = staging.filename().string();
        if (name.size() != STAGING_PREFIX.size() + 6 || !name.starts_with(STAGING_PREFIX))
            continue;
        struct stat status { };
        if (::lstat(staging.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid())
            continue;
        // An install of this or another process that still runs holds its lock.
        const UniqueFd lock(::open(staging.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!lock.isValid() || ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        // The installed plug-in that had stepped aside for its update, when the update did not
        // take its place: it goes back.
        std::vector<std::pair<std::filesystem::path, std::string>> previous;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(staging / PREVIOUS_FOLDER, ignored))
            previous.emplace_back(entry.path(), entry.path().filename().string());
        if (std::filesystem::is_directory(
                std::filesystem::symlink_status(staging / EARLIER_PREVIOUS_FOLDER, ignored))) {
            // The plug-in's name is that of the update beside it, the one other folder there.
            std::vector<std::string> staged;
            for (const auto& entry : std::filesystem::directory_iterator(staging, ignored)) {
                const std::string entryName = entry.path().filename().string();
                if (!entryName.starts_with('.'))
                    staged.push_back(entryName);
            }
            if (staged.size() == 1)
                previous.emplace_back(staging / EARLIER_PREVIOUS_FOLDER, staged.front());
        }
        for (const auto& [from, plugin] : previous) {
            if (checkEntryName(plugin)
                || !std::filesystem::is_directory(std::filesystem::symlink_status(from, ignored)))
                continue;
            std::filesystem::create_directory(folder, ignored);
            if (renameFresh(from, folder / plugin))
                logWarn(log, L"The plugin %s, left aside by an update that did not end, was put back",
                    printableName(plugin));
        }
        std::filesystem::remove_all(staging, ignored);
        logInfo(log, L"Removed the staging folder %s of an install that did not end", printableName(staging.string()));
    }
}

void ToolPackage::unpackInto(const std::filesystem::path& staging)
{
    unzFile zip = handle(m_zip);
    int status = unzGoToFirstFile(zip);
    for (const PackageEntry& entry : m_entries) {
        if (status != UNZ_OK)
            throw GenericException(BAD_TABLE, shownPath(m_file));
        extractCurrent(entry, staging);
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
