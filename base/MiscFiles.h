#pragma once
// MiscUtils: temporary files, reading whole files and streams, and the one way of saving a file.

#include <filesystem>
#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>

namespace log4cpp {
class Category;
}

namespace ostrel::MiscUtils {

// The category the MiscUtils helpers log to ("MiscUtils").
extern log4cpp::Category& log;

// Creates a fresh empty file "ol<unique>.tmp" (mode 0600) in the system's temporary folder and
// returns its full name; the caller deletes it. Throws GenericException when no file can be made.
[[nodiscard]] std::wstring getTempFileName();
// Writes `size` bytes to a fresh temporary file (mode 0600, created exclusively) whose name ends
// in "." + `extension` when one is given ("html" and ".html" alike), or ".tmp". Returns its name;
// the caller deletes it. Throws GenericException ("Invalid length %d" for a negative size, and
// when the file cannot be created or written).
std::wstring writeTempFile(const char* data, int size, std::wstring_view extension);
std::wstring writeTempFile(std::string_view bytes, std::wstring_view extension);

// Appends the whole content of the file to `into`. Throws GenericException when the file cannot
// be read or holds 2 GB or more.
void readFile(const std::wstring& path, std::string& into);
// Replaces `into` with the whole content of `stream` from its beginning, then seeks it back to
// the beginning. Returns 0 on success, READ_FAILED when reading failed, SEEK_FAILED when only
// the final seek failed (the data stays).
constexpr long READ_FAILED = -1;
constexpr long SEEK_FAILED = 1;
long readStreamData(std::istream& stream, std::string& into);

// Saves `path` without ever truncating the old file: the content goes to a new file beside it,
// is flushed to disk, and then replaces the old one by rename, so a crash or a full disk leaves
// either the old or the new file, never a torn one. A symbolic link is followed (its target is
// replaced) only where the kernel would follow it: in a sticky folder that everyone may write,
// only a link of this user or of the folder's owner. A link not followed, a dangling link or a
// loop of links fails the save and stays as it is. The old file's permissions are kept, and its
// owner and group where the system lets this process give them (new files get 0666 less the
// umask). An old file this user may not write (one with no write permission at all, for a user
// whom the system lets write anything) is not replaced. A file with other hard links is not
// replaced but rewritten in place, so that every name keeps showing it: the new content is synced
// to a temporary copy beside it first, and a write into the file that fails puts the old content
// back. Temporary files of a save that was killed before its rename are removed beside the file.
// Throws GenericException on failure, leaving the old file as it was.
void writeFileReplacing(const std::filesystem::path& path, std::string_view bytes);
void writeFileReplacing(const std::filesystem::path& path, const std::function<void(std::ostream&)>& write);

} // namespace ostrel::MiscUtils
