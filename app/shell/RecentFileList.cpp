/*
 * Keeps the recent paths in memory and rewrites the whole settings section whenever add() or
 * remove() changes them. Call load() first, since the next write replaces what was stored with the
 * entries held in memory.
 */
#include "app/shell/RecentFileList.h"

#include "base/Text.h"
#include "platform/settings/Settings.h"

#include <algorithm>

namespace ostrel {

RecentFileList::RecentFileList(settings::Settings& settings, int size)
    : m_settings(settings)
    , m_size(std::max(size, 0))
{
}

void RecentFileList::load()
{
    m_entries.clear();
    // Gaps do not end the scan: with "File2" empty, "File3" is still read and moves up.
    for (int i = 1; i <= m_size; ++i) {
        const std::wstring path = m_settings.getString(RECENT_FILE_SECTION, format(RECENT_FILE_ENTRY, i));
        if (!path.empty() && std::find(m_entries.begin(), m_entries.end(), path) == m_entries.end())
            m_entries.push_back(path);
    }
}

void RecentFileList::add(const std::wstring& path)
{
    if (m_size == 0 || path.empty())
        return;
    // Erasing before inserting keeps each path once: with size 3, adding c to a, b, c gives c, a,
    // b, and adding d then gives d, c, a.
    std::erase(m_entries, path);
    m_entries.insert(m_entries.begin(), path);
    if (m_entries.size() > static_cast<std::size_t>(m_size))
        m_entries.resize(static_cast<std::size_t>(m_size));
    save();
}

void RecentFileList::remove(const std::wstring& path)
{
    if (std::erase(m_entries, path) != 0)
        save();
}

void RecentFileList::save()
{
    // Clears old numbers first; otherwise a list shortened from three to two would leave "File3"
    // behind.
    m_settings.removeSection(RECENT_FILE_SECTION);
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        m_settings.setString(RECENT_FILE_SECTION, format(RECENT_FILE_ENTRY, static_cast<int>(i + 1)), m_entries[i]);
    m_settings.sync();
}

std::wstring RecentFileList::menuText(int index, const std::wstring& path)
{
    std::wstring escaped;
    for (const wchar_t c : path) {
        escaped += c;
        if (c == L'&')
            escaped += L'&';
    }
    return L"&" + std::to_wstring(index + 1) + L" " + escaped;
}

} // namespace ostrel
