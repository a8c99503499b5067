#pragma once
// What the preference pages decide, apart from their controls: which values Apply refuses, what
// it tells the user, and how values that a page shows differently from their stored form are
// converted. Widget-free, so that the rules are tested without a display.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::prefs {

inline constexpr std::wstring_view MRU_SIZE_NEGATIVE
    = L"Please enter a value greater than zero for the number of recent files to show";
inline constexpr std::wstring_view MRU_SIZE_RESTART
    = L"Please note that a restart is required for the change to the Recent File List Size to take effect.";
inline constexpr std::wstring_view LOG_LOCATION_MISSING
    = L"Please enter a valid name for the log file, or disable logging.";
inline constexpr std::wstring_view MASKED_VALUE = L"********";
inline constexpr std::wstring_view CUT_VALUE_MARK = L" ...";

// What Apply of a page does with the values it was given.
struct ApplyVerdict {
    bool accepted = true;
    // Shown to the user either way when not empty (a refusal's reason, or a note).
    std::wstring message;
};

// "General": a recent-file-list size below 0 is refused; a size other than the one the page
// opened with is accepted with the note that it takes effect at the next start.
[[nodiscard]] ApplyVerdict checkRecentFileCount(int opened, int applied);
// "Logging": logging enabled without a location (blank only counts as none) is refused.
[[nodiscard]] ApplyVerdict checkLogLocation(bool enabled, std::wstring_view location);
// The location as stored: trimmed of blanks at both ends.
[[nodiscard]] std::wstring trimmedLocation(std::wstring_view location);

// "Record Filters" holds its expressions joined by U+0001; an empty text holds none.
[[nodiscard]] std::vector<std::wstring> splitRecordFilters(std::wstring_view stored);
[[nodiscard]] std::wstring joinRecordFilters(const std::vector<std::wstring>& filters);

// The "Value" column of the built-in variables list: masked values as "********", else the text
// before the first line break followed by " ..." when there is one.
[[nodiscard]] std::wstring variableValueColumn(std::wstring_view value, bool masked);

} // namespace ostrel::prefs
