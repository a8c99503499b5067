#pragma once
// What an export to a JMeter test plan cannot carry over as it is: checks on normalised markup
// inside assertions, requests aimed at frames or windows, regular-expression variable setters,
// and items JMeter has nothing for. Shown to the user after the export (also a cancelled one).

#include <string>
#include <string_view>

namespace ostrel {

class ScriptItem;

inline constexpr std::wstring_view JMETER_WARNINGS_CAPTION = L"Export Warnings";

// The warning text for the script under `root`: a heading and the numbered warnings, or empty
// when there is nothing to warn about.
[[nodiscard]] std::wstring collectJMeterWarnings(ScriptItem& root);

// An item type as the warnings name it: a trailing "Item" dropped, and a blank before each
// capital that follows a small letter ("CookieKiller" -> "Cookie Killer").
[[nodiscard]] std::wstring jmeterTypeName(std::wstring_view itemType);

} // namespace ostrel
