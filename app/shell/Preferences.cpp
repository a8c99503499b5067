/*
 * Answers and changes preferences by name by asking each page in turn until one accepts, and moves
 * the pages' values to and from the settings. One mutex guards the held values. A new store has
 * defaults only, so load() must run before stored values are seen, and changes reach the file only
 * through save() or savePage().
 */
#include "app/shell/Preferences.h"

#include "app/shell/PreferenceTable.h"
#include "base/Logging.h"
#include "platform/settings/Settings.h"

namespace ostrel {

log4cpp::Category& Preferences::log = logCategory("Preferences");

// The delegated constructor has set m_settings and m_pages before this body runs. The body writes
// to the settings, not to the page, so getInt still gives 0 for the undo levels until load().
Preferences::Preferences(settings::Settings& settings)
    : Preferences(settings, prefs::makeStandardPages())
{
    // Kept from the page's own set-up: a first run gets ten undo levels, while a stored 0 stays 0.
    if (!m_settings.contains(settings::SECTION_SETTINGS, prefs::UNDO_LEVELS))
        m_settings.setInt(settings::SECTION_SETTINGS, prefs::UNDO_LEVELS, prefs::UNDO_LEVELS_INITIAL);
}

Preferences::Preferences(settings::Settings& settings, std::vector<std::unique_ptr<PreferencePage>> pages)
    : m_settings(settings)
    , m_pages(std::move(pages))
{
}

Preferences::~Preferences() = default;

std::wstring Preferences::getString(std::wstring_view name)
{
    const std::lock_guard lock(m_mutex);
    std::wstring value;
    for (const auto& page : m_pages) {
        if (page->getString(name, value))
            return value;
    }
    return {};
}

// The asker's default is used only when no page binds the name as a number. A bound preference
// answers with its held value: asking for "Play Delay" with default 7 gives 0 while the page still
// holds 0.
int Preferences::getInt(std::wstring_view name, int defaultValue)
{
    const std::lock_guard lock(m_mutex);
    int value = 0;
    for (const auto& page : m_pages) {
        if (page->getInt(name, value))
            return value;
    }
    return defaultValue;
}

bool Preferences::setString(std::wstring_view name, std::wstring_view value)
{
    const std::lock_guard lock(m_mutex);
    for (const auto& page : m_pages) {
        if (page->setString(name, value))
            return true;
    }
    return false;
}

bool Preferences::setInt(std::wstring_view name, int value)
{
    const std::lock_guard lock(m_mutex);
    for (const auto& page : m_pages) {
        if (page->setInt(name, value))
            return true;
    }
    return false;
}

void Preferences::load()
{
    const std::lock_guard lock(m_mutex);
    for (const auto& page : m_pages)
        page->load(m_settings);
    logDebug(log, L"Preferences loaded from %s", m_settings.getFilePath().string());
}

void Preferences::save()
{
    {
        const std::lock_guard lock(m_mutex);
        for (const auto& page : m_pages)
            page->store(m_settings);
    }
    // Flushed after the lock is released, so other threads can read preferences without waiting
    // for the file.
    m_settings.sync();
}

bool Preferences::savePage(std::wstring_view caption)
{
    {
        const std::lock_guard lock(m_mutex);
        const PreferencePage* page = findPage(caption);
        if (page == nullptr)
            return false;
        page->store(m_settings);
    }
    m_settings.sync();
    return true;
}

// Takes no lock itself: savePage() calls it with m_mutex held, and locking a std::mutex twice on
// one thread is undefined.
PreferencePage* Preferences::findPage(std::wstring_view caption) const
{
    for (const auto& page : m_pages) {
        if (page->getCaption() == caption)
            return page.get();
    }
    return nullptr;
}

} // namespace ostrel
