#pragma once
// MiscUtils: the program's folders and the resolution of paths stored in scripts.
//
// Folders follow the XDG layout: the per-user folders "Ostrel Data" and "Ostrel Tools" lie in
// $XDG_DATA_HOME (else ~/.local/share), the same folder as Qt's GenericDataLocation. Paths stored
// in scripts may have been written on Windows: a drive letter or a leading backslash counts as a
// root, and backslashes in a relative part are folder separators.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::MiscUtils {

// The user's local application-data folder (created when missing). Throws GenericException
// "Unable to determine home directory: Error 0x%x" when neither $XDG_DATA_HOME nor a home folder
// is known.
[[nodiscard]] std::wstring getLocalAppDataDir();
// getLocalAppDataDir() + "/Ostrel Data"; that folder itself is not created here.
[[nodiscard]] std::wstring getUserAppDataDir();
// getLocalAppDataDir() + "/Ostrel Tools", created when missing; empty when the base is unknown.
[[nodiscard]] std::wstring getDefaultToolsPath();
// The user's documents folder (XDG_DOCUMENTS_DIR, else ~/Documents), created when missing;
// empty when it cannot be determined.
[[nodiscard]] std::wstring getMyDocumentsDirectory();

// The folder of the programs' binaries and resources: the one set by setInstallDirectory (the
// setting "Installation"/"Path" or the command line's "installdir="), else the folder of the
// running executable, or "../share/ostrel" from it when only that holds the "xsl" folder (an
// installed program). Trailing separators are removed.
[[nodiscard]] std::wstring getInstallDirectory();
// Overrides the install folder; an empty text restores the default. Called at start-up.
void setInstallDirectory(std::wstring folder);

// The plug-in `name` under the user's "plugins" folder, else under the installation's; throws
// GenericException "Unable to find plugin %s as %s or ..." when neither exists.
[[nodiscard]] std::wstring getPluginDirectory(std::wstring_view name);
// The folder part of a document's path (everything before its last separator).
[[nodiscard]] std::wstring getDocumentDirectory(std::wstring_view documentPath);

// True when the path has a root: "/", "\", a drive letter with its colon or a network share.
[[nodiscard]] bool isAbsolutePath(std::wstring_view path);
// Resolves a path stored in a script against the script file `base`: a rooted path that exists
// (or need not) stays; otherwise the path without its root, below the script's folder, when
// that exists (or need not); otherwise the path unchanged.
[[nodiscard]] std::wstring translatePath(std::wstring_view base, std::wstring_view path, bool mustExist);
// Depth-first search for files matching `pattern` ("*" and "?" wildcards): the matches of the
// first folder that has any, a folder's own before its subfolders', subfolders in name order.
// Appends full paths to `found` (not cleared: entries held before count as found); false when
// nothing was found or `folder` does not exist.
bool find_file(const std::filesystem::path& folder, std::string_view pattern, std::vector<std::wstring>& found);

} // namespace ostrel::MiscUtils
