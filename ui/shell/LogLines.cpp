/*
 * Turns chunks of log text into whole lines and keeps two bounded queues of them: the lines read,
 * and those among them that pass the filter. Text enters through append, which carries an
 * unfinished line over to the next call; setFilter recomputes the second queue from the first
 * unless pruning is enough.
 */
#include "ui/shell/LogLines.h"

#include <algorithm>

namespace ostrel {

bool LogLines::shows(std::string_view line) const
{
    if (m_filter.empty())
        return true;
    // For the filter "GET" the line "GET /a" gives true != false and is shown; with exclude it
    // gives true != true and is hidden.
    return (line.find(m_filter) != std::string_view::npos) != m_exclude;
}

void LogLines::addRow(const std::string& line)
{
    if (!shows(line))
        return;
    if (m_rows.size() >= MAX_ROWS)
        m_rows.pop_front();
    m_rows.push_back(line);
}

std::size_t LogLines::append(std::string_view text)
{
    std::size_t added = 0;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find('\n', start);
        if (end == std::string_view::npos) {
            m_partial.append(text.substr(start));
            return added;
        }
        std::string line = m_partial + std::string(text.substr(start, end - start));
        m_partial.clear();
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (m_kept.size() >= MAX_KEPT)
            m_kept.pop_front();
        m_kept.push_back(line);
        // Counts the lines that pass, even those pushed out again within this call, so the result
        // can exceed MAX_ROWS.
        if (shows(line))
            ++added;
        addRow(line);
        start = end + 1;
    }
}

void LogLines::clear()
{
    m_kept.clear();
    m_rows.clear();
}

LogLines::FilterChange LogLines::setFilter(std::string filter, bool exclude)
{
    // Only a filter that contains the previous one can keep a subset of the rows shown: any other
    // (also a longer one) may admit lines the previous filter kept out.
    const bool narrower
        = !exclude && !m_exclude && filter.size() > m_filter.size() && filter.find(m_filter) != std::string::npos;
    m_filter = std::move(filter);
    m_exclude = exclude;
    if (narrower) {
        std::erase_if(m_rows, [this](const std::string& row) { return row.find(m_filter) == std::string::npos; });
        return FilterChange::Pruned;
    }
    m_rows.clear();
    for (const std::string& line : m_kept)
        addRow(line);
    return FilterChange::Rebuilt;
}

} // namespace ostrel
