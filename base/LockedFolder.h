#pragma once
// A private folder of this process (mode 0700) in the temporary folder, named a prefix and six
// characters, holding a lock file that stays locked while the process lives: a kill ends the lock
// too. Making one first removes the folders of that prefix whose lock is free, which processes
// killed before they could remove their own have left. Removed, with all in it, with the object,
// or by SIGTERM once TerminationCleanup is installed.

#include "base/TerminationCleanup.h"
#include "base/UniqueFd.h"

#include <filesystem>
#include <string_view>

namespace ostrel {

class LockedFolder {
public:
    // The lock file in each folder.
    static constexpr const char* LOCK_NAME = ".ostrel-lock";

    // Throws GenericException when no folder can be made.
    explicit LockedFolder(std::string_view prefix);
    // The same in `parent` instead of the temporary folder.
    LockedFolder(const std::filesystem::path& parent, std::string_view prefix);
    LockedFolder(const LockedFolder&) = delete;
    LockedFolder& operator=(const LockedFolder&) = delete;
    ~LockedFolder();

    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }

    // Removes the folders named `prefix` and six characters in `parent` that are this user's,
    // have not changed for a few seconds (a start may not have locked its folder yet) and whose
    // lock can be taken: their process has gone.
    static void removeStale(const std::filesystem::path& parent, std::string_view prefix);

private:
    std::filesystem::path m_path;
    UniqueFd m_lock;
    TerminationCleanup::Registration m_onTerminate;
};

} // namespace ostrel
