#pragma once
// What the filtered log list shows, apart from the widget: the lines read since the last
// clearing (the newest MAX_KEPT of them) and, of those, the rows that pass the filter (the newest
// MAX_ROWS). A filter that extends the previous one only removes rows; any other change of the
// filter rebuilds them from the kept lines, so lines cleared away never come back. Plain C++;
// user-interface thread only.

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace ostrel {

class LogLines {
public:
    static constexpr std::size_t MAX_ROWS = 2000;
    static constexpr std::size_t MAX_KEPT = 20000;

    // Takes text read from a log: complete lines become rows (a CR before the LF is dropped);
    // an unfinished last line waits for the rest of it. Answers how many of the lines are shown.
    std::size_t append(std::string_view text);
    // Empties the list; only text appended afterwards is shown.
    void clear();
    enum class FilterChange { Pruned, Rebuilt };
    // Rows must contain `filter` (case-sensitive), or with `exclude` must not; an empty filter
    // shows every line.
    FilterChange setFilter(std::string filter, bool exclude);

    [[nodiscard]] const std::deque<std::string>& rows() const { return m_rows; }
    [[nodiscard]] bool shows(std::string_view line) const;

private:
    void addRow(const std::string& line);

    std::deque<std::string> m_kept;
    std::deque<std::string> m_rows;
    std::string m_partial;
    std::string m_filter;
    bool m_exclude = false;
};

} // namespace ostrel
