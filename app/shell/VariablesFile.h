#pragma once
// The form of the built-in variables file ("variables.xml"): an XML archive of Boost
// serialization holding "var_count", then that many "var" pointers to a variable (class version
// 1) whose texts ("name", "value", "expression") are each a class of their own (version 0, one
// element "value", UTF-8) followed by "autoLink", "obfuscate" and, from version 1 on,
// "autoUpdate". Files written by one Boost release are read by the same release.

#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// The two variables every user starts with. Files of class version 0 did not store whether a
// variable is automatic: these two were, all others were not.
inline constexpr std::wstring_view JSESSIONID_VARIABLE = L"jsessionid";
inline constexpr std::wstring_view VIEWSTATE_VARIABLE = L"VIEWSTATE";

// One built-in variable as the file holds it.
struct BuiltInVariableRecord {
    std::wstring name;
    std::wstring value;
    std::wstring expression; // the auto-variable expression
    bool autoLink = false;
    bool obfuscate = false;
    bool isAutoVariable = false; // stored as "autoUpdate"

    friend bool operator==(const BuiltInVariableRecord&, const BuiltInVariableRecord&) = default;
};

// Writes a whole archive; a null entry is written as a null pointer. Throws GenericException
// with Boost's message when the archive cannot be written.
void writeVariablesArchive(std::ostream& out, const std::vector<const BuiltInVariableRecord*>& records);

// Reads an archive and hands over each variable as soon as it is complete, so a damaged file
// still yields the variables before the damage; null pointers are skipped. A variable of class
// version 0 has no "autoUpdate": it is automatic only when named "VIEWSTATE" or "jsessionid".
// Throws GenericException with Boost's message when the archive is damaged.
void readVariablesArchive(std::istream& in, const std::function<void(BuiltInVariableRecord)>& onRecord);

} // namespace ostrel
