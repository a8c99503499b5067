#pragma once
// The program's settings: named values in sections, kept in an INI file (what the registry key
// of the maker held on Windows; each registry section is an INI group of the same name). Reads
// and writes block briefly on the file; one Settings object per thread, several objects may
// share a file (each sees the others' changes at once in this process, after sync() in others).
// Values are looked for in the user's file, then the organisation's beside it ("Ostrel
// Software.ini"), then the system's two in /etc/xdg; changes go to the user's file.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace log4cpp {
class Category;
}

namespace ostrel::settings {

inline constexpr std::wstring_view ORGANISATION = L"Ostrel Software";
inline constexpr std::wstring_view APPLICATION = L"Ostrel";
inline constexpr std::wstring_view SECTION_SETTINGS = L"Settings";
inline constexpr std::wstring_view SECTION_MAIN_WINDOW = L"Main Window";
inline constexpr std::wstring_view SECTION_INSTALLATION = L"Installation";

class Settings {
public:
    // The user's file: <config folder>/Ostrel Software/Ostrel.ini.
    Settings();
    // An explicit file (tests, portable installations); created on the first write.
    explicit Settings(const std::filesystem::path& iniFile);
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;
    ~Settings(); // writes pending changes; a failure is logged

    [[nodiscard]] std::wstring getString(
        std::wstring_view section, std::wstring_view name, std::wstring_view defaultValue = {}) const;
    void setString(std::wstring_view section, std::wstring_view name, std::wstring_view value);
    // The default when the value is missing or not a whole number in 32 bits.
    [[nodiscard]] int getInt(std::wstring_view section, std::wstring_view name, int defaultValue = 0) const;
    void setInt(std::wstring_view section, std::wstring_view name, int value);

    [[nodiscard]] bool contains(std::wstring_view section, std::wstring_view name) const;
    void remove(std::wstring_view section, std::wstring_view name);
    void removeSection(std::wstring_view section);
    // Value names of a section (without subsections), and the top-level sections, sorted.
    [[nodiscard]] std::vector<std::wstring> getNames(std::wstring_view section) const;
    [[nodiscard]] std::vector<std::wstring> getSections() const;

    // Writes pending changes and reads the others'. Throws GenericException naming the file when
    // it cannot be written or is not a readable INI file.
    void sync();
    [[nodiscard]] std::filesystem::path getFilePath() const;
    [[nodiscard]] static std::filesystem::path defaultFilePath();

    static log4cpp::Category& log;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace ostrel::settings
