#pragma once
// The program's preference store: the library's PreferenceSource answered from the preference
// pages. A question by name goes to the pages in order and the first page that binds the name
// with the asked kind answers; nothing answers an unknown name, which gets the asker's default.
//
// Values live in the pages from load() on; only load() and save() touch the settings file.
// Questions and changes may come from any thread: background sessions and ostrun read
// preferences while the user-interface thread changes them, so values are read and changed
// under one lock. load() and save() run on the thread that owns the settings object.

#include "app/shell/PreferencePage.h"
#include "core/model/PreferenceSource.h"

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace log4cpp {
class Category;
}

namespace ostrel::settings {
class Settings;
}

namespace ostrel {

class Preferences final : public PreferenceSource {
public:
    // The program's seven pages, every value at its default. `settings` must outlive the store.
    // When "Undo Levels" is absent from the settings it is written there with 10 at once, so the
    // first load() reads 10 although the binding's default is 0.
    explicit Preferences(settings::Settings& settings);
    // A store over other pages, asked in the given order (tests and special set-ups).
    Preferences(settings::Settings& settings, std::vector<std::unique_ptr<PreferencePage>> pages);
    ~Preferences() override;

    [[nodiscard]] std::wstring getString(std::wstring_view name) override;
    [[nodiscard]] int getInt(std::wstring_view name, int defaultValue) override;
    using PreferenceSource::getInt;

    // The first page, in order, that binds the name with this kind takes the value; false when
    // none does. Only the held value changes; save() writes it.
    bool setString(std::wstring_view name, std::wstring_view value);
    bool setInt(std::wstring_view name, int value);

    // Reads every page's values from the settings, in page order.
    void load();
    // Writes every page's values to the settings, in page order, and flushes the file. Throws
    // GenericException naming the file when it cannot be written.
    void save();
    // Writes the values of one page (by caption) to the settings at once and flushes the file;
    // false when there is no such page. Throws as save() does.
    bool savePage(std::wstring_view caption);

    // The pages in order, for the preference sheet. Their names and kinds never change; read
    // and change values through the store while other threads may be asking.
    [[nodiscard]] const std::vector<std::unique_ptr<PreferencePage>>& getPages() const { return m_pages; }
    // The page with this caption, or null.
    [[nodiscard]] PreferencePage* findPage(std::wstring_view caption) const;

    static log4cpp::Category& log;

private:
    settings::Settings& m_settings;
    std::vector<std::unique_ptr<PreferencePage>> m_pages;
    mutable std::mutex m_mutex;
};

} // namespace ostrel
