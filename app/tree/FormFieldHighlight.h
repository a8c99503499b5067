#pragma once
// Highlight Element of a form value: a script that finds the value's field in the page (the
// populator's form by name or position, the page's frames included, then the field by name and
// position) and marks it as the page helpers mark elements, answering what it found.

#include <string>
#include <string_view>

namespace ostrel {

class FormValue;

namespace formfield {

// What the script answers.
inline constexpr std::wstring_view FOUND = L"found";
inline constexpr std::wstring_view NO_FORM = L"noform";
inline constexpr std::wstring_view NO_FIELD = L"nofield";

// The script for the value under its populator; `formIndex` is the populator's position with
// variables expanded (ignored when the form goes by name).
[[nodiscard]] std::wstring highlightScript(
    const FormValue& value, const std::wstring& formName, bool formRegex, unsigned formIndex);

} // namespace formfield
} // namespace ostrel
