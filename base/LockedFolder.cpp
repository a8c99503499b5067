/*
 * Makes a uniquely named folder, holds a file lock in it while the object lives, and removes it
 * with the object. The kernel drops the lock when the process ends, however it ends, so a new
 * start can tell folders in use from abandoned ones; it clears away the latter before making its
 * own.
 */
#include "base/LockedFolder.h"

#include "base/GenericException.h"
#include "base/Logging.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

namespace ostrel {

namespace {

log4cpp::Category& lockedFolderLog = logCategory("LockedFolder");

// A folder changed this recently may belong to a start that has not locked it yet.
constexpr time_t SETTLE_SECONDS = 10;

} // namespace

void LockedFolder::removeStale(const std::filesystem::path& parent, std::string_view prefix)
{
    std::error_code error;
    for (std::filesystem::directory_iterator it(parent, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // mkdtemp puts six characters after the prefix: "run-" matches "run-a1B2c3" but not
        // "run-a1B2c3d".
        if (name.size() != prefix.size() + 6 || name.rfind(prefix, 0) != 0)
            continue;
        struct stat status { };
        // lstat does not follow a link. A folder changed at second 100 is left alone until second
        // 110.
        if (::lstat(it->path().c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()
            || status.st_mtime + SETTLE_SECONDS > ::time(nullptr))
            continue;
        // Without O_CREAT, a folder that has no lock file is passed over. The lock taken here is
        // held until the removal is done.
        const UniqueFd lock(::open((it->path() / LOCK_NAME).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!lock.isValid() || ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        std::error_code ignored;
        std::filesystem::remove_all(it->path(), ignored);
        logInfo(lockedFolderLog, L"Removed the folder %s, left by a process that has gone", it->path().wstring());
    }
}

namespace {

std::filesystem::path temporaryFolder()
{
    std::error_code error;
    std::filesystem::path temp = std::filesystem::temp_directory_path(error);
    if (error)
        throw GenericException(L"No temporary folder: %s", fromUtf8(error.message()));
    return temp;
}

} // namespace

LockedFolder::LockedFolder(std::string_view prefix)
    : LockedFolder(temporaryFolder(), prefix)
{
}

LockedFolder::LockedFolder(const std::filesystem::path& parent, std::string_view prefix)
{
    removeStale(parent, prefix);
    std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        throw GenericException(L"Unable to make a folder in %s: %s", parent.wstring(), fromUtf8(std::strerror(errno)));
    m_path = pattern;
    m_onTerminate = TerminationCleanup::Registration(m_path);
    // Close-on-exec keeps a child program from holding the lock after this process has gone. If
    // the file cannot be made, the folder is used without a lock.
    m_lock = UniqueFd(::open((m_path / LOCK_NAME).c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (m_lock.isValid())
        static_cast<void>(::flock(m_lock.get(), LOCK_EX | LOCK_NB));
}

LockedFolder::~LockedFolder()
{
    // m_lock is released only after this body, so the lock still covers the folder while it is
    // being removed.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

} // namespace ostrel
