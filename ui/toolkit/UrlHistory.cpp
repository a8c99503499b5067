/*
 * Keeps visited addresses as one small shortcut file each in a folder named after the history. The
 * files are the only store: load() reads them afresh, and a file's modification time serves as the
 * time of the last visit. addUrl() goes through load() to find an existing entry, whose time it
 * renews, and writes a new file otherwise. clear() removes the whole folder.
 */
#include "ui/toolkit/UrlHistory.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "base/MiscFiles.h"
#include "core/model/MiscFolders.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

namespace ostrel {

log4cpp::Category& UrlHistory::log = logCategory("CUrlCombo");

namespace fs = std::filesystem;

namespace {

// Compared with the length of the base folder alone, before the history name and file name are
// added.
constexpr std::size_t MAX_FOLDER_PATH = 210;

bool hasUrlSuffix(const fs::path& file) { return file.extension() == ".url"; }

} // namespace

UrlHistory::UrlHistory(std::wstring historyName, fs::path baseFolder)
    : m_historyName(std::move(historyName))
    , m_baseFolder(std::move(baseFolder))
{
}

// A folder given to the constructor takes precedence over the local application data folder. An
// empty result means there is no place for the history, and callers must test for it.
fs::path UrlHistory::baseFolder() const
{
    if (!m_baseFolder.empty())
        return m_baseFolder;
    const std::wstring local = MiscUtils::getLocalAppDataDir();
    return local.empty() ? fs::path() : fs::path(local);
}

fs::path UrlHistory::getFolder() const
{
    const fs::path base = baseFolder();
    // Joining an empty base with the name would give a path relative to the current directory,
    // which clear() would then delete; hence the empty result.
    return base.empty() ? fs::path() : base / m_historyName;
}

// The address is written as a single line, which is why addUrl() refuses any that contains CR or
// LF.
std::string UrlHistory::shortcutText(const std::wstring& url)
{
    return "[InternetShortcut]\r\nURL=" + toUtf8(url) + "\r\n";
}

std::wstring UrlHistory::readShortcut(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return in ? parseShortcut(bytes.str()) : std::wstring();
}

// Only a URL= line inside the [InternetShortcut] section counts; any other section header switches
// the search off. "[InternetShortcut]\r\nURL=abc\r\n" gives "abc". A bare "URL=" is passed over,
// and a last line without a line break is still read.
std::wstring UrlHistory::parseShortcut(std::string_view bytes)
{
    bool inSection = false;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        bytes = end == std::string_view::npos ? std::string_view() : bytes.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!line.empty() && line.front() == '[') {
            inSection = line == "[InternetShortcut]";
            continue;
        }
        if (inSection && line.size() > 4 && line.substr(0, 4) == "URL=")
            return fromUtf8(line.substr(4));
    }
    return {};
}

std::vector<UrlHistory::Entry> UrlHistory::load() const
{
    logInfo(log, L"Loading history urls ...");
    const fs::path base = baseFolder();
    if (base.empty()) {
        logWarn(log, L"Unable to get Favorites path:  URL History not loaded.");
        return {};
    }
    if (base.wstring().size() > MAX_FOLDER_PATH)
        throw GenericException(L"Folder path too long - unable to load favorites");
    struct Found {
        fs::file_time_type time;
        fs::path file;
    };
    std::vector<Found> found;
    std::error_code error;
    // A folder that does not exist sets error at once and gives an empty history. An error while
    // stepping ends the scan, keeping the files found until then.
    for (fs::directory_iterator it(base / m_historyName, error), end; !error && it != end; it.increment(error)) {
        if (!hasUrlSuffix(it->path()) || !it->is_regular_file())
            continue;
        // Kept apart from the loop's error, so that a file whose time cannot be read is left out
        // without ending the scan.
        std::error_code timeError;
        const auto time = fs::last_write_time(it->path(), timeError);
        if (!timeError)
            found.push_back({ time, it->path() });
    }
    // Newest first; equal times in name order so that the order does not depend on the folder's.
    std::sort(found.begin(), found.end(),
        [](const Found& a, const Found& b) { return a.time != b.time ? a.time > b.time : a.file < b.file; });
    std::vector<Entry> entries;
    std::map<std::wstring, bool> seen;
    for (const Found& f : found) {
        std::wstring url = readShortcut(f.file);
        if (url.empty()) {
            logWarn(log, L"Unable to get URL for shortcut %s: the file is damaged and is skipped", f.file.wstring());
            continue;
        }
        // The list is sorted newest first, so the first file with an address is its latest visit
        // and older duplicates are dropped. The map takes its copy before url is moved from.
        if (seen.emplace(url, true).second)
            entries.push_back({ std::move(url), f.file });
    }
    return entries;
}

// The GenericException that load() throws for an overlong base folder is not caught here and
// reaches the caller.
UrlHistory::Visit UrlHistory::addUrl(const std::wstring& url) const
{
    if (url.empty() || url.find_first_of(L"\r\n") != std::wstring::npos)
        return Visit::NotStored;
    const fs::path base = baseFolder();
    if (base.empty()) {
        logWarn(log, L"Unable to get Favorites path:  URL History not stored.");
        return Visit::NotStored;
    }
    for (const Entry& entry : load()) {
        // A visit to an address also matches a stored one that differs only by a trailing slash.
        // The reverse does not hold: with "x" stored, a visit to "x/" gets an entry of its own.
        if (entry.url == url || entry.url == url + L"/") {
            std::error_code error;
            // Setting the time to now moves the entry to the front of the next load(). If that
            // fails, the visit still counts as Refreshed and only the order stays as it was.
            fs::last_write_time(entry.file, fs::file_time_type::clock::now(), error);
            if (error)
                logWarn(log, L"Error updating history shortcut timestamp for path %s", entry.file.wstring());
            return Visit::Refreshed;
        }
    }
    const fs::path folder = base / m_historyName;
    std::error_code error;
    // Needed for the first entry, and again after clear(), which removes the folder itself.
    fs::create_directories(folder, error);
    static std::mt19937 random { std::random_device {}() };
    std::uniform_int_distribution<int> number(0, 32767);
    fs::path file;
    // A name already taken would overwrite another entry: draw again.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The number only makes the name unique, as in "ostrel123.url"; nothing reads it back,
        // since order comes from the file time and the address from the contents.
        file = folder / ("ostrel" + std::to_string(number(random)) + ".url");
        if (!fs::exists(file))
            break;
    }
    try {
        MiscUtils::writeFileReplacing(file, shortcutText(url));
    } catch (const GenericException& e) {
        logWarn(log, L"URL History not stored: %s", e.getMessage());
        return Visit::NotStored;
    }
    return Visit::Added;
}

bool UrlHistory::clear(int& errorCode) const
{
    const fs::path folder = getFolder();
    if (folder.empty()) {
        logWarn(log, L"Unable to get Favorites path:  URL History not stored.");
        // False with code 0 means that no folder is known, as opposed to a failed deletion, which
        // returns the system's error code.
        errorCode = 0;
        return false;
    }
    std::error_code error;
    // A folder that does not exist is no error for remove_all, so clearing an empty history
    // succeeds.
    fs::remove_all(folder, error);
    errorCode = error.value();
    return !error;
}

} // namespace ostrel
