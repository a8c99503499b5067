/*
 * Decides which values a preference page may apply and converts between stored and displayed text.
 * The functions keep no state, so each result depends only on its arguments.
 */
#include "app/shell/PreferenceRules.h"

#include "app/shell/PreferenceTable.h"

namespace ostrel::prefs {

ApplyVerdict checkRecentFileCount(int opened, int applied)
{
    // Checked before the comparison below, so going from 5 to -1 is refused rather than accepted
    // with a restart note.
    if (applied < 0)
        return { false, std::wstring(MRU_SIZE_NEGATIVE) };
    if (applied != opened)
        return { true, std::wstring(MRU_SIZE_RESTART) };
    return {};
}

std::wstring trimmedLocation(std::wstring_view location)
{
    constexpr std::wstring_view BLANKS = L" \t\r\n";
    const auto first = location.find_first_not_of(BLANKS);
    // Blank text must leave here, because substr with npos as its start would throw. Past this
    // point a last non-blank character is certain to exist.
    if (first == std::wstring_view::npos)
        return {};
    const auto last = location.find_last_not_of(BLANKS);
    return std::wstring(location.substr(first, last - first + 1));
}

ApplyVerdict checkLogLocation(bool enabled, std::wstring_view location)
{
    if (enabled && trimmedLocation(location).empty())
        return { false, std::wstring(LOG_LOCATION_MISSING) };
    return {};
}

// Empty pieces are kept: two separators in a row give an empty filter between them, and a trailing
// separator gives an empty last one.
std::vector<std::wstring> splitRecordFilters(std::wstring_view stored)
{
    std::vector<std::wstring> filters;
    if (stored.empty())
        return filters;
    std::size_t start = 0;
    while (true) {
        const auto end = stored.find(RECORD_FILTERS_SEPARATOR, start);
        filters.emplace_back(stored.substr(start, end == std::wstring_view::npos ? end : end - start));
        if (end == std::wstring_view::npos)
            return filters;
        // May equal the text's length after a trailing separator; find then reports npos and
        // substr yields the empty last piece.
        start = end + 1;
    }
}

std::wstring joinRecordFilters(const std::vector<std::wstring>& filters)
{
    std::wstring joined;
    for (std::size_t i = 0; i < filters.size(); ++i) {
        if (i != 0)
            joined += RECORD_FILTERS_SEPARATOR;
        joined += filters[i];
    }
    return joined;
}

std::wstring variableValueColumn(std::wstring_view value, bool masked)
{
    // Masking comes first, so not even the presence of a line break shows in the column.
    if (masked)
        return std::wstring(MASKED_VALUE);
    const auto lineBreak = value.find_first_of(L"\r\n");
    if (lineBreak == std::wstring_view::npos)
        return std::wstring(value);
    return std::wstring(value.substr(0, lineBreak)) + std::wstring(CUT_VALUE_MARK);
}

} // namespace ostrel::prefs
