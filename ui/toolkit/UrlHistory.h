#pragma once
// The visited addresses of the address box, kept across sessions as Internet shortcut files
// ("ostrel<n>.url", "[InternetShortcut]" with a "URL=" line) in a folder under the user's local
// application-data folder; a file's last-write time is its entry's age. Widget-free. Files are
// written through the one atomic save, so a crash never leaves a torn shortcut; a damaged or
// unreadable file is passed over with a warning instead of ending the load.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace log4cpp {
class Category;
}

namespace ostrel {

class UrlHistory {
public:
    struct Entry {
        std::wstring url;
        std::filesystem::path file;
    };
    enum class Visit { Added, Refreshed, NotStored };

    // The folder `historyName` under `baseFolder`, or under the local application-data folder
    // when that is empty.
    explicit UrlHistory(std::wstring historyName, std::filesystem::path baseFolder = {});

    // The entries, newest first, each address once (its newest file). Throws GenericException
    // "Folder path too long - unable to load favorites" when the base folder's path is longer than
    // 210 characters; an unknown base folder gives no entries (logged).
    [[nodiscard]] std::vector<Entry> load() const;
    // Records a visit: an address already stored (also when it was stored with a trailing "/")
    // gets its file's time refreshed, so that it loads first next time; any other gets a new file.
    // Addresses holding a line break are refused (they would change the file's other lines).
    Visit addUrl(const std::wstring& url) const;
    // Deletes the folder with everything in it; false (with the error code) when that failed.
    bool clear(int& errorCode) const;

    [[nodiscard]] std::filesystem::path getFolder() const;
    // The address of a shortcut file; empty when it holds none or cannot be read.
    [[nodiscard]] static std::wstring readShortcut(const std::filesystem::path& file);
    // The address in a shortcut file's bytes: the "URL=" line of its "[InternetShortcut]" section
    // (CR LF or LF lines, UTF-8); empty when there is none.
    [[nodiscard]] static std::wstring parseShortcut(std::string_view bytes);
    [[nodiscard]] static std::string shortcutText(const std::wstring& url);

    static log4cpp::Category& log;

private:
    [[nodiscard]] std::filesystem::path baseFolder() const;

    std::wstring m_historyName;
    std::filesystem::path m_baseFolder;
};

} // namespace ostrel
