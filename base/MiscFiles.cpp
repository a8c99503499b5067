#include "base/MiscFiles.h"

#include "base/UniqueFd.h"

#include "base/GenericException.h"
#include "base/Logging.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <sstream>

namespace ostrel::MiscUtils {

// The category of every MiscUtils helper, here in the lowest of their units.
log4cpp::Category& log = logCategory("MiscUtils");

namespace {

constexpr std::int64_t MAX_LOADABLE_SIZE = 2147483647;
// Links followed in a row before a save calls it a loop, as the kernel does.
constexpr int MAX_LINK_HOPS = 40;

std::wstring errnoText(int error) { return fromUtf8(std::strerror(error)); }

using FileDescriptor = UniqueFd;

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

std::filesystem::path tempFolder()
{
    std::error_code error;
    std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error || folder.empty())
        throw GenericException(L"Unable to determine path for temporary file");
    return folder;
}

// Creates a unique file from `pattern` (six X's followed by `suffixLength` characters) with
// O_EXCL and mode 0600; the pattern is replaced by the name made.
int makeUniqueFile(std::string& pattern, int suffixLength)
{
    return ::mkostemps(pattern.data(), suffixLength, O_CLOEXEC);
}

// The permissions a new file gets: 0666 less the process's umask, read without changing it.
mode_t defaultFileMode()
{
    mode_t mask = 022;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0)
            mask = static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    return 0666 & ~mask;
}

// The temporary file of a save: ".<name>.XXXXXX" beside the file it replaces.
std::string savePattern(const std::filesystem::path& folder, const std::filesystem::path& target)
{
    return (folder / ("." + target.filename().string() + ".XXXXXX")).string();
}

bool isSaveTempOf(const std::string& candidate, const std::string& target)
{
    const std::string prefix = "." + target + ".";
    if (candidate.size() != prefix.size() + 6 || candidate.compare(0, prefix.size(), prefix) != 0)
        return false;
    return std::all_of(candidate.begin() + static_cast<std::ptrdiff_t>(prefix.size()), candidate.end(),
        [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// Removes what saves of `target` killed before their rename left beside it. A save holds a lock
// on its temporary file while it writes: a file whose lock can be taken has no writer left.
void removeStaleSaveTemps(const std::filesystem::path& folder, const std::filesystem::path& target)
{
    std::error_code error;
    const std::string name = target.filename().string();
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string candidate = it->path().filename().string();
        if (!isSaveTempOf(candidate, name))
            continue;
        const FileDescriptor fd(::open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat status { };
        if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid()
            || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        if (::unlink(it->path().c_str()) == 0)
            logInfo(log, L"Removed %s, left by a save that did not finish", it->path().wstring());
    }
}

// Whether this user may replace the file: the system's answer, and for a user the system lets
// write anything, the file's own (a file nobody may write is kept as it is).
bool mayWrite(const std::filesystem::path& target, const struct stat& status)
{
    if (::access(target.c_str(), W_OK) != 0)
        return errno == ENOENT;
    return (status.st_mode & 0222) != 0;
}

// Writes all of `bytes` at `offset` on.
bool writeAllAt(int fd, std::string_view bytes, off_t offset)
{
    while (!bytes.empty()) {
        const ssize_t written = ::pwrite(fd, bytes.data(), bytes.size(), offset);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
        offset += written;
    }
    return true;
}

bool readAll(int fd, std::string& into)
{
    char buffer[65536];
    for (off_t offset = 0;;) {
        const ssize_t got = ::pread(fd, buffer, sizeof buffer, offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        into.append(buffer, static_cast<std::size_t>(got));
        offset += got;
    }
}

// A file with other hard links keeps its inode: a rename would give this name a new file and
// leave the other names with the old content. The new content is first written and synced to a
// temporary copy beside it (a failure there leaves the file untouched; a kill later leaves the
// whole new content there), room for it is reserved in the file where the file system can, and
// only then is it copied over the old content. A write that fails half-way puts the old content
// back.
void writeInPlace(const std::filesystem::path& path, const std::filesystem::path& target, std::string_view bytes)
{
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    removeStaleSaveTemps(folder, target);
    std::string pattern = savePattern(folder, target);
    FileDescriptor copy(makeUniqueFile(pattern, 0));
    if (copy.get() < 0)
        throw GenericException(L"Unable to save file %s : %s", path.wstring(), errnoText(errno));
    static_cast<void>(::flock(copy.get(), LOCK_EX | LOCK_NB));
    const auto fail = [&](int error) {
        ::unlink(pattern.c_str());
        throw GenericException(L"Unable to save file %s : %s", path.wstring(), errnoText(error));
    };
    if (!writeAll(copy.get(), bytes) || ::fsync(copy.get()) != 0)
        fail(errno);
    const FileDescriptor file(::open(target.c_str(), O_RDWR | O_CLOEXEC));
    std::string previous;
    if (file.get() < 0 || !readAll(file.get(), previous))
        fail(errno);
    const auto size = static_cast<off_t>(bytes.size());
    if (size > 0) {
        const int reserved = ::posix_fallocate(file.get(), 0, size);
        if (reserved != 0 && reserved != EOPNOTSUPP && reserved != EINVAL)
            fail(reserved);
    }
    if (!writeAllAt(file.get(), bytes, 0) || ::ftruncate(file.get(), size) != 0 || ::fsync(file.get()) != 0) {
        const int error = errno;
        const bool restored = writeAllAt(file.get(), previous, 0)
            && ::ftruncate(file.get(), static_cast<off_t>(previous.size())) == 0 && ::fsync(file.get()) == 0;
        if (!restored)
            logError(log, L"Unable to restore %s after a failed save; its new content is in %s", path.wstring(),
                fromUtf8(pattern));
        else
            ::unlink(pattern.c_str());
        throw GenericException(L"Unable to save file %s : %s", path.wstring(), errnoText(error));
    }
    ::unlink(pattern.c_str());
    logInfo(log, L"Saved file %s in place, keeping its other links", path.wstring());
}

// Whether a link found in `folder` (its status given) is followed for this process: in a folder
// others than its owner may write, sticky or not, only a link of this user or of the folder's
// owner (as the kernel's protected_symlinks has it for sticky folders); a link another user
// planted there is not. Elsewhere every link is followed.
bool kernelFollows(const struct stat& link, const struct stat& folder)
{
    const bool shared = (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    return !shared || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

// The file a save of `path` replaces: `path` itself, or where its chain of links ends. Each link
// is read here, not by the kernel, since the save renames onto its end: so it is followed only
// where the kernel would follow it, and a chain that ends nowhere (a dangling link) or never
// ends (a loop) is an error, never a regular file put in the link's place. Folders on the way
// are left to the kernel.
std::filesystem::path resolveLinksForSave(const std::filesystem::path& path)
{
    std::filesystem::path current = path;
    for (int hops = 0;; ++hops) {
        struct stat link { };
        if (::lstat(current.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
            break;
        if (hops >= MAX_LINK_HOPS)
            throw GenericException(L"Unable to save file %s : %s", path.wstring(), errnoText(ELOOP));
        const std::filesystem::path folder = current.has_parent_path() ? current.parent_path() : ".";
        struct stat folderStatus { };
        if (::stat(folder.c_str(), &folderStatus) != 0)
            throw GenericException(L"Unable to save file %s : %s", path.wstring(), errnoText(errno));
        if (!kernelFollows(link, folderStatus))
            throw GenericException(L"Unable to save file %s : the link %s belongs to another user in a shared "
                                   L"folder and is not followed",
                path.wstring(), current.wstring());
        std::error_code error;
        const std::filesystem::path to = std::filesystem::read_symlink(current, error);
        if (error)
            throw GenericException(L"Unable to save file %s : %s", path.wstring(), fromUtf8(error.message()));
        current = to.is_absolute() ? to : folder / to;
    }
    if (current != path && ::access(current.c_str(), F_OK) != 0)
        throw GenericException(
            L"Unable to save file %s : the link points to %s, which does not exist", path.wstring(), current.wstring());
    return current;
}

} // namespace

std::wstring getTempFileName()
{
    const std::filesystem::path folder = tempFolder();
    std::string pattern = (folder / "olXXXXXX.tmp").string();
    const FileDescriptor fd(makeUniqueFile(pattern, 4));
    if (fd.get() < 0)
        throw GenericException(L"Unable to get temporary file for diff operation in path %s", folder.wstring());
    return fromUtf8(pattern);
}

std::wstring writeTempFile(const char* data, int size, std::wstring_view extension)
{
    if (size < 0)
        throw GenericException(L"Invalid length %d", size);
    const std::filesystem::path folder = tempFolder();
    std::string suffix = ".tmp";
    if (!extension.empty())
        suffix = (extension.front() == L'.' ? "" : ".") + toUtf8(extension);
    std::string pattern = (folder / ("olXXXXXX" + suffix)).string();
    FileDescriptor fd(makeUniqueFile(pattern, static_cast<int>(suffix.size())));
    if (fd.get() < 0)
        throw GenericException(L"Unable to get temporary file in path %s", folder.wstring());
    const std::wstring name = fromUtf8(pattern);
    logInfo(log, L"Writing %d bytes to temp file %s", size, name);
    if (!writeAll(fd.get(), std::string_view(data, static_cast<std::size_t>(size))) || !fd.close()) {
        const int error = errno;
        ::unlink(pattern.c_str());
        throw GenericException(L"Unable to write temp file %s : %s", name, errnoText(error));
    }
    return name;
}

std::wstring writeTempFile(std::string_view bytes, std::wstring_view extension)
{
    if (bytes.size() > static_cast<std::size_t>(INT_MAX))
        throw GenericException(L"Invalid length %d", static_cast<std::int64_t>(bytes.size()));
    return writeTempFile(bytes.data(), static_cast<int>(bytes.size()), extension);
}

void readFile(const std::wstring& path, std::string& into)
{
    const std::string native = toUtf8(path);
    const FileDescriptor fd(::open(native.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info { };
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0)
        throw GenericException(L"Unable to read file %s : %s", path, errnoText(errno));
    if (info.st_size >= MAX_LOADABLE_SIZE)
        throw GenericException(
            L"Unable to load file %s.  File size maximum loadable size %d.", path, MAX_LOADABLE_SIZE);
    const auto length = static_cast<std::size_t>(info.st_size);
    const std::size_t offset = into.size();
    into.resize(offset + length);
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = ::read(fd.get(), into.data() + offset + done, length - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw GenericException(L"Unable to read file %s : %s", path, errnoText(errno));
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    // A file that shrank while read keeps its announced length, as callers size by it.
    if (done < length)
        logWarn(log, L"File load truncated by %d bytes", static_cast<std::int64_t>(length - done));
}

long readStreamData(std::istream& stream, std::string& into)
{
    stream.clear();
    stream.seekg(0, std::ios::end);
    const std::streamoff size = stream.tellg();
    stream.seekg(0, std::ios::beg);
    if (size < 0 || !stream) {
        logError(log, L"Failed to read %d bytes from stream: 0x%x", static_cast<std::int64_t>(size), 0);
        return READ_FAILED;
    }
    into.assign(static_cast<std::size_t>(size), '\0');
    stream.read(into.data(), size);
    const std::streamsize got = stream.gcount();
    logDebug(log, L"Read %d bytes from stream", static_cast<std::int64_t>(got));
    if (got != size) {
        logWarn(log, L"Could not read all bytes from stream: expected %d, got %d", static_cast<std::int64_t>(size),
            static_cast<std::int64_t>(got));
        into.resize(static_cast<std::size_t>(got));
        if (stream.bad()) {
            logError(log, L"Failed to read %d bytes from stream: 0x%x", static_cast<std::int64_t>(size), 0);
            return READ_FAILED;
        }
    }
    stream.clear();
    stream.seekg(0, std::ios::beg);
    if (!stream) {
        logError(log, L"Failed to seek to beginning of stream:  0x%x", 0);
        return SEEK_FAILED;
    }
    return 0;
}

void writeFileReplacing(const std::filesystem::path& path, std::string_view bytes)
{
    // Replace the file a link points to, not the link.
    const std::filesystem::path target = resolveLinksForSave(path);
    struct stat old { };
    const bool exists = ::stat(target.c_str(), &old) == 0;
    const mode_t mode = exists ? (old.st_mode & 07777) : defaultFileMode();
    if (exists && !mayWrite(target, old))
        throw GenericException(L"Unable to save file %s : the file is read-only and is kept as it is", path.wstring());
    if (exists && S_ISREG(old.st_mode) && old.st_nlink > 1) {
        writeInPlace(path, target, bytes);
        return;
    }

    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    removeStaleSaveTemps(folder, target);
    std::string pattern = savePattern(folder, target);
    FileDescriptor fd(makeUniqueFile(pattern, 0));
    if (fd.get() < 0)
        throw GenericException(L"Unable to save file %s : %s", path.wstring(), errnoText(errno));
    // Held until the file is closed: while it is, no other save takes the file for a stale one.
    static_cast<void>(::flock(fd.get(), LOCK_EX | LOCK_NB));
    // The owner first: giving a file away clears its set-id bits, which the mode then restores.
    // Only a privileged user may give it away; anyone else keeps the file as its own.
    if (exists && (old.st_uid != ::geteuid() || old.st_gid != ::getegid()))
        static_cast<void>(::fchown(fd.get(), old.st_uid, old.st_gid));
    // Renamed before it is closed, so the lock covers the file until it has its final name.
    const bool written = ::fchmod(fd.get(), mode) == 0 && writeAll(fd.get(), bytes) && ::fsync(fd.get()) == 0
        && ::rename(pattern.c_str(), target.c_str()) == 0 && fd.close();
    if (!written) {
        const int saved = errno;
        ::unlink(pattern.c_str());
        throw GenericException(L"Unable to save file %s : %s", path.wstring(), errnoText(saved));
    }
    // Make the rename itself durable.
    const FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync(dir.get());
    logInfo(log, L"Saved file %s", path.wstring());
}

void writeFileReplacing(const std::filesystem::path& path, const std::function<void(std::ostream&)>& write)
{
    std::ostringstream content;
    write(content);
    writeFileReplacing(path, content.view());
}

} // namespace ostrel::MiscUtils
