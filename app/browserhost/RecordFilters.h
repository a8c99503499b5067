#pragma once
// The record filters: regular expressions (Perl syntax, searched anywhere in the text) whose
// match keeps a URL or a navigation out of the recorded script. They are stored as one
// preference, "Record Filters", pieces joined by U+0001.
//
// The compiled list is kept process-wide and rebuilt whenever the stored text differs from the
// text it was built from, so an edited filter list applies to the next browse, not only after a
// restart. Used on the recording (UI) thread only.

#include <string_view>

namespace ostrel {

class PreferenceSource;

class RecordFilters {
public:
    RecordFilters() = delete;

    static constexpr std::wstring_view PREFERENCE = L"Record Filters";
    static constexpr wchar_t SEPARATOR = L'\x0001';

    // True when a filter of the preferences (none without preferences) is found in the text. A
    // piece that is no valid expression is skipped with a warning.
    [[nodiscard]] static bool isFiltered(PreferenceSource* preferences, std::wstring_view text);
    // Drops the compiled list (the settings page's Apply).
    static void invalidate();
};

} // namespace ostrel
