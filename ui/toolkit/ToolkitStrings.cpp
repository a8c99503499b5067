/*
 * Supplies texts by numeric id, asking StringTable first and a built-in map second. The map is
 * fixed once built, and toolkitString returns its own copy of the text, so callers can change what
 * they receive.
 */
#include "ui/toolkit/ToolkitStrings.h"
#include "core/model/StringTable.h"

namespace ostrel {

const std::map<unsigned, std::wstring>& toolkitStrings()
{
    // Built on the first call, so it does not depend on the order in which other static objects
    // are initialised, and the reference returned stays valid until the program ends.
    static const std::map<unsigned, std::wstring> strings = {
        { 1001,
            L"A problem occurred clearing your history (Error %d).\r\n\r\nPlease close all running copies of "
            L"Ostrel and then try again from a new one." },
        { 1002, L"Are you sure you want to clear all your URL history?\r\n\r\nSelect OK to continue." },
        { 1149,
            L"Check this option if you want this item and its children to record\r\nresponses when played.  If "
            L"this option is disabled then one of this\r\nitem's parents has disabled response recording." },
        { 1154,
            L"This amount of time will be waited after the page completes but before\r\ncontinuing play.  If "
            L"further activity occurs during the quiescence period then\r\nthe quiescence timer is reset.  "
            L"Increase this number \r\nif you are having problems with play continuing before your "
            L"page\r\nhas finished loading" },
        { 1274,
            L"Check this option to make Ostrel wait for the browser to complete loading\r\nbefore continuing.  "
            L"(Note: some script items already wait for the page to load as part of their \r\nnormal "
            L"function.  You don't need to check this option in that case.)" },
    };
    return strings;
}

// Texts come back unformatted: the %d in 1001 is still there for the caller to fill in, and an
// override of that id has to suit the same argument. An unknown id gives an empty string, not an
// error.
std::wstring toolkitString(unsigned id)
{
    if (auto text = StringTable::find(id))
        return *text;
    const auto& strings = toolkitStrings();
    const auto it = strings.find(id);
    return it == strings.end() ? std::wstring() : it->second;
}

} // namespace ostrel
