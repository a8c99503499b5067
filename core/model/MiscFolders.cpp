/*
 * Works out where the program keeps its data, tools, plug-ins and resources, and resolves paths
 * stored in scripts. The per-user folders build on getLocalAppDataDir, which throws when no home
 * folder is known; getPluginDirectory looks there first and then below getInstallDirectory.
 * translatePath takes the script's folder from getDocumentDirectory, strips a root with
 * relativePart and asks exists about the disk. The one piece of shared state is the install folder
 * override, guarded by s_installLock; other results are worked out afresh on each call from the
 * arguments, the environment and the disk.
 */
#include "core/model/MiscFolders.h"

#include "base/GenericException.h"
#include "base/Logging.h"
#include "core/model/MiscUtils.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cwctype>
#include <fstream>
#include <mutex>

namespace ostrel::MiscUtils {
namespace {

namespace fs = std::filesystem;

constexpr std::wstring_view DATA_FOLDER = L"Ostrel Data";
constexpr std::wstring_view TOOLS_FOLDER = L"Ostrel Tools";
constexpr std::wstring_view PLUGINS_FOLDER = L"plugins";

// Guards s_installDirectory, where an empty text means that no override is set and
// getInstallDirectory works the folder out itself.
std::mutex s_installLock;
std::wstring s_installDirectory;

bool isSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

std::wstring trimTrailingSeparators(std::wstring folder)
{
    // One character is left standing, so the root "/" stays a root instead of becoming an empty
    // text.
    while (folder.size() > 1 && isSeparator(folder.back()))
        folder.pop_back();
    return folder;
}

std::string homeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    struct passwd entry { };
    struct passwd* result = nullptr;
    char buffer[4096];
    // getpwuid_r also returns 0 when the user has no entry, and only the null result tells so. The
    // entry's strings lie in buffer, so the folder is copied into the returned string before
    // buffer goes away. An entry too long for buffer fails the call and leaves the home folder
    // unknown.
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &result) == 0 && result && result->pw_dir)
        return result->pw_dir;
    return {};
}

// "Entry present" in the sense of the path rules: a file, a folder or anything else; an entry
// whose state cannot be read counts as absent.
bool exists(std::wstring_view path)
{
    // The error_code overload keeps an unreadable entry from throwing.
    std::error_code error;
    return !path.empty() && fs::exists(fs::path(std::wstring(path)), error) && !error;
}

std::wstring joinFolder(std::wstring folder, std::wstring_view name)
{
    // An empty folder gets no separator, so the result is the bare name and not a path from the
    // root.
    if (!folder.empty() && !isSeparator(folder.back()))
        folder += L'/';
    return folder + std::wstring(name);
}

// The path without its root name (drive letter, or the server of a network share) and its root
// separators, with Windows separators turned into ours.
std::wstring relativePart(std::wstring_view path)
{
    std::size_t start = 0;
    // The range test comes before iswalpha so that only ASCII letters count as drives, whatever
    // the locale. "C:\data\a.csv" becomes "data/a.csv".
    if (path.size() >= 2 && path[0] < 0x80 && std::iswalpha(static_cast<wint_t>(path[0])) && path[1] == L':') {
        start = 2;
    } else if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
        // A share loses its server but keeps the share name: "\\server\share\a.csv" becomes
        // "share/a.csv". The double separator has to be tested before the loop that skips
        // separators, or the server would be left as a folder.
        start = 2;
        while (start < path.size() && !isSeparator(path[start]))
            ++start; // the server name
    }
    while (start < path.size() && isSeparator(path[start]))
        ++start;
    std::wstring relative(path.substr(start));
    std::replace(relative.begin(), relative.end(), L'\\', L'/');
    return relative;
}

// Shell-style wildcard match of one name: "*" any run, "?" one character.
bool wildcardMatch(std::string_view pattern, std::string_view name)
{
    // starP remembers the last "*" and starN where the text it covers ends. On a mismatch the star
    // takes one more character and matching resumes just behind it, so no recursion is needed.
    // With "*.js" and "a.b.js", the first "." matches, "j" fails against "b", and the star grows
    // until it covers "a.b".
    std::size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // The name is used up here, so what is left of the pattern may only be stars, which match an
    // empty run.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

} // namespace

std::wstring getLocalAppDataDir()
{
    std::string base;
    if (const char* dataHome = std::getenv("XDG_DATA_HOME"); dataHome && *dataHome)
        base = dataHome;
    else if (const std::string home = homeFolder(); !home.empty())
        base = home + "/.local/share";
    else
        throw GenericException(L"Unable to determine home directory: Error 0x%x", ENOENT);
    std::error_code error;
    // A folder that already exists is no error, so only a real failure reaches the throw.
    fs::create_directories(base, error);
    if (error)
        throw GenericException(L"Unable to determine home directory: Error 0x%x", error.value());
    return trimTrailingSeparators(fromUtf8(base));
}

std::wstring getUserAppDataDir() { return joinFolder(getLocalAppDataDir(), DATA_FOLDER); }

std::wstring getDefaultToolsPath()
{
    // Turns the exception for an unknown home folder into a warning and an empty result, so
    // callers test for empty instead of catching.
    try {
        const std::wstring tools = joinFolder(getLocalAppDataDir(), TOOLS_FOLDER);
        std::error_code error;
        fs::create_directories(fs::path(tools), error);
        return tools;
    } catch (const GenericException& e) {
        logWarn(log, L"%s", e.getMessage());
        return {};
    }
}

std::wstring getMyDocumentsDirectory()
{
    const std::string home = homeFolder();
    if (home.empty())
        return {};
    std::string documents = home + "/Documents";
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    std::ifstream dirs((configHome && *configHome ? std::string(configHome) : home + "/.config") + "/user-dirs.dirs");
    std::string line;
    constexpr std::string_view KEY = "XDG_DOCUMENTS_DIR=\"";
    while (std::getline(dirs, line)) {
        // The length test keeps the opening quote, which is part of KEY, from being taken for the
        // closing one.
        if (line.rfind(KEY, 0) != 0 || line.size() <= KEY.size() || line.back() != '"')
            continue;
        std::string value = line.substr(KEY.size(), line.size() - KEY.size() - 1);
        // Only a leading $HOME is expanded: with the home folder "/home/u", the value
        // "$HOME/Papers" becomes "/home/u/Papers". A value that is still not absolute is ignored,
        // and of several usable lines the last one wins. If the file cannot be opened the loop
        // never runs and ~/Documents stands.
        if (value.rfind("$HOME", 0) == 0)
            value = home + value.substr(5);
        if (!value.empty() && value.front() == '/')
            documents = value;
    }
    std::error_code error;
    fs::create_directories(documents, error);
    if (error)
        return {};
    return fromUtf8(documents);
}

std::wstring getInstallDirectory()
{
    {
        // The lock covers just the copy of the override, not the disk lookups below.
        std::lock_guard lock(s_installLock);
        if (!s_installDirectory.empty())
            return s_installDirectory;
    }
    std::error_code error;
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    // Run from the build tree the stylesheets lie beside the program (the build links them
    // there); installed, the programs are in <prefix>/bin and the data in <prefix>/share/ostrel.
    const fs::path folder = executable.parent_path();
    // For "/usr/bin/ostrel" folder is "/usr/bin" and shared is "/usr/share/ostrel". The shared
    // folder is taken only if "xsl" is absent beside the program and present there; when neither
    // has it, the program's own folder is the answer.
    const fs::path shared = folder.parent_path() / "share" / "ostrel";
    if (!fs::is_directory(folder / "xsl", error) && fs::is_directory(shared / "xsl", error))
        return trimTrailingSeparators(fromUtf8(shared.string()));
    return trimTrailingSeparators(fromUtf8(folder.string()));
}

void setInstallDirectory(std::wstring folder)
{
    std::lock_guard lock(s_installLock);
    s_installDirectory = trimTrailingSeparators(std::move(folder));
}

std::wstring getPluginDirectory(std::wstring_view name)
{
    // The user's folder is tried first, so a plug-in there hides an installed one of the same
    // name.
    const std::wstring user = joinFolder(joinFolder(getUserAppDataDir(), PLUGINS_FOLDER), name);
    if (exists(user))
        return user;
    const std::wstring installed = joinFolder(joinFolder(getInstallDirectory(), PLUGINS_FOLDER), name);
    if (exists(installed))
        return installed;
    throw GenericException(format(L"Unable to find plugin %s as %s or ", name, user) + installed);
}

std::wstring getDocumentDirectory(std::wstring_view documentPath)
{
    // Both separators count, as the path may come from Windows. A bare file name gives an empty
    // text, which translatePath takes as no folder to prepend.
    const std::size_t last = documentPath.find_last_of(L"/\\");
    return last == std::wstring_view::npos ? std::wstring() : std::wstring(documentPath.substr(0, last));
}

bool isAbsolutePath(std::wstring_view path)
{
    if (!path.empty() && isSeparator(path[0]))
        return true;
    return path.size() >= 2 && path[0] < 0x80 && std::iswalpha(static_cast<wint_t>(path[0])) && path[1] == L':';
}

std::wstring translatePath(std::wstring_view base, std::wstring_view path, bool mustExist)
{
    // With mustExist false a rooted path returns here untouched, even one with a drive letter.
    // With it true, "C:\data\a.csv" named in "/work/shop.x" is normally absent, so
    // "/work/data/a.csv" is tried next, and if that is absent too the caller gets "C:\data\a.csv"
    // back.
    if (isAbsolutePath(path) && (!mustExist || exists(path)))
        return std::wstring(path);
    const std::wstring folder = getDocumentDirectory(base);
    const std::wstring relative = relativePart(path);
    const std::wstring candidate = folder.empty() ? relative : joinFolder(folder, relative);
    if (!mustExist || exists(candidate)) {
        logInfo(log, L"Converting relative path %s to absolute local path %s", path, candidate);
        return candidate;
    }
    return std::wstring(path);
}

bool find_file(const fs::path& folder, std::string_view pattern, std::vector<std::wstring>& found)
{
    std::error_code error;
    if (!fs::is_directory(folder, error))
        return false;
    std::vector<fs::directory_entry> entries;
    // A read error ends the listing without throwing, and the entries read so far are still used.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        entries.push_back(*it);
    // Directory iteration has no defined order, so sorting by name makes both the order of matches
    // and the choice of subfolder repeatable.
    std::sort(entries.begin(), entries.end(),
        [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
    // All matches of this folder are added before any subfolder is entered. is_directory follows
    // links, so a link to a folder is not reported as a file.
    for (const fs::directory_entry& entry : entries)
        if (!entry.is_directory(error) && wildcardMatch(pattern, entry.path().filename().string()))
            found.push_back(fromUtf8(entry.path().string()));
    // Matches collected before the call count too: the caller's list decides, as it always has.
    if (!found.empty())
        return true;
    // Links to folders are not followed: a link to an ancestor would recurse forever.
    for (const fs::directory_entry& entry : entries)
        if (entry.is_directory(error) && !entry.is_symlink(error) && find_file(entry.path(), pattern, found))
            return true;
    return false;
}

} // namespace ostrel::MiscUtils
