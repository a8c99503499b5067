#pragma once
// How each preference page shows its preferences: one row per control, in the page's order, with
// the control's kind and texts. The preference pages are built from these rows alone; the names
// are those of the preference table, so a control and its stored value cannot drift apart.

#include <span>
#include <string_view>

namespace ostrel::prefs {

enum class ControlKind {
    Check, // 1 checked, 0 clear
    TriStateCheck, // 1 checked, 0 clear, 2 undecided
    Number, // an edit for a whole number within [minimum, maximum]
    Text,
    OpenFile, // an edit with a button that chooses a file to read
    SaveFile, // an edit with a button that chooses a file to write
    Folder, // an edit with a button that chooses a folder
    UserAgents, // an editable list of user-agent texts
    Radio, // one button per choice (separated by '|'), the value the chosen index
    FilterList, // a list of expressions with an edit, "Add ..." and "Remove"
    Hidden, // bound and kept, never shown
    Note, // a static text; binds nothing
};

struct ControlRow {
    std::wstring_view page; // the caption of the page
    std::wstring_view name; // the preference; empty for a note
    ControlKind kind;
    std::wstring_view label; // the radio buttons' group title for Radio
    int minimum = 0;
    int maximum = 0;
    // A check box preference of the same page that enables this control while checked.
    std::wstring_view enabledBy = {};
    std::wstring_view toolTip = {}; // Radio: one per button, separated by '|'
    std::wstring_view choices = {}; // Radio only
    std::wstring_view fileFilter = {}; // Open/SaveFile: Qt's filter text
    std::wstring_view suffix = {}; // Number: the text after the edit
};

// Every control of every page, in page order.
[[nodiscard]] std::span<const ControlRow> controlRows();
// The user-agent texts the "Custom User Agent" list offers.
[[nodiscard]] std::span<const std::wstring_view> userAgentPresets();

} // namespace ostrel::prefs
