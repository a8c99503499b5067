#pragma once
// The recent-file list of the File menu: the scripts last opened or saved, newest first, each
// once, at most the list's size, kept in the settings section "Recent File List" as "File1",
// "File2", ... Widget-free; user-interface thread only.

#include <string>
#include <string_view>
#include <vector>

namespace ostrel::settings {
class Settings;
}

namespace ostrel {

inline constexpr std::wstring_view RECENT_FILE_SECTION = L"Recent File List";
inline constexpr std::wstring_view RECENT_FILE_ENTRY = L"File%d";

class RecentFileList {
public:
    // `settings` must outlive the list; `size` is the number of entries kept (0 keeps none).
    RecentFileList(settings::Settings& settings, int size);

    // Reads the entries from the settings; empty and repeated ones are passed over.
    void load();
    // Puts the path first (moving it when listed) and writes the list.
    void add(const std::wstring& path);
    // Takes the path out (a file that could not be opened) and writes the list.
    void remove(const std::wstring& path);

    [[nodiscard]] const std::vector<std::wstring>& getEntries() const { return m_entries; }
    [[nodiscard]] int getSize() const { return m_size; }
    // A menu item's text: "&<n> <path>" (n from 1), with "&" in the path doubled.
    [[nodiscard]] static std::wstring menuText(int index, const std::wstring& path);

private:
    void save();

    settings::Settings& m_settings;
    int m_size;
    std::vector<std::wstring> m_entries;
};

} // namespace ostrel
