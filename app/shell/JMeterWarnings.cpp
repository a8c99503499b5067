/*
 * Walks a script once and gathers the warnings for its export to JMeter as one numbered text,
 * empty when there is nothing to tell. Two sets collect the texts: adjustments, which depend on an
 * assertion being present, and texts about item types, which do not. Whether to report is decided
 * only after the walk, so the order of the items does not matter.
 */
#include "app/shell/JMeterWarnings.h"

#include "app/items/checks/ContentCheckItem.h"
#include "app/items/http/Request.h"
#include "app/items/variables/VariableSetter.h"
#include "app/shell/TreeWalk.h"
#include "base/Logging.h"
#include "base/Text.h"
#include "core/engine/Playable.h"

#include <cwctype>
#include <set>

namespace ostrel {

namespace {

log4cpp::Category& appUtilsLog = logCategory("AppUtils");

constexpr std::wstring_view NORMALIZED_MARKUP
    = L"Some Assertions contain Content Checks using the Normalized Body Content option and which have tags in "
      L"them.  These may be capitalized\r\n\tand formatted differently in JMeter and hence require adjustment.";
constexpr std::wstring_view FRAMES_OR_WINDOWS
    = L"Your script accesses multiple frames or windows.  JMeter Assertions only search the most recent Response "
      L"rather than the Top or All Frames.\r\n\tYou may need to adjust the position of these Assertions so that they "
      L"check the correct responses.";
constexpr std::wstring_view REGEX_SETTERS = L"Your script contains Variable Setters using Regular Expressions.   These "
                                            L"are exported but may have minor differences in function between Ostrel "
                                            L"and JMeter.";
constexpr std::wstring_view UNSUPPORTED
    = L"Your script contains items of type '%s' which are not supported by JMeter and were not exported.";
constexpr std::wstring_view HEADING = L"Your script contains items which may require adjustment after Export: \r\n";
// Items of these types end their turn in the walk without a warning about their type.
constexpr std::wstring_view EXPORTABLE[] = { L"Step", L"TestItem", L"SuiteItem", L"Request", L"Assertion" };
constexpr std::wstring_view ITEM_TYPE = L"itemType";

} // namespace

// Makes a type readable: VariableSetterItem becomes \"Variable Setter\". A space goes only between
// a lower-case and an upper-case letter, so a run of capitals stays together, and \"Item\" alone
// gives an empty name.
std::wstring jmeterTypeName(std::wstring_view itemType)
{
    constexpr std::wstring_view SUFFIX = L"Item";
    if (itemType.size() >= SUFFIX.size() && itemType.substr(itemType.size() - SUFFIX.size()) == SUFFIX)
        itemType.remove_suffix(SUFFIX.size());
    std::wstring name;
    for (std::size_t i = 0; i < itemType.size(); ++i) {
        if (i > 0 && std::iswupper(itemType[i]) && std::iswlower(itemType[i - 1]))
            name += L' ';
        name += itemType[i];
    }
    return name;
}

std::wstring collectJMeterWarnings(ScriptItem& root)
{
    // Sets, so that many items with the same trouble give one line; the lines come out in text
    // order, not in tree order.
    std::set<std::wstring> adjustments;
    std::set<std::wstring> unsupported;
    bool inAssertion = false;
    walkTree(root, [&](ScriptItem& item) {
        if (const auto* check = dynamic_cast<const ContentCheckItem*>(&item)) {
            const ScriptItem* parent = item.getParent();
            // One content check directly below an assertion sets this for the whole script.
            if (parent && parent->getProperty(ITEM_TYPE) == L"Assertion")
                inAssertion = true;
            const std::wstring& pattern = check->getPattern();
            // An angle bracket in the pattern is taken as the sign of a tag.
            if (check->getCheckRuntimeBodyContent() && pattern.find_first_of(L"<>") != std::wstring::npos)
                adjustments.emplace(NORMALIZED_MARKUP);
        }
        if (const auto* request = dynamic_cast<const Request*>(&item); request && !request->getTargetFrame().empty())
            adjustments.emplace(FRAMES_OR_WINDOWS);
        // Ends the turn of this item only. The checks above come first, so they also reach items
        // that are not playable.
        if (dynamic_cast<const Playable*>(&item) == nullptr)
            return;
        const std::wstring type = item.getProperty(ITEM_TYPE);
        for (const std::wstring_view exportable : EXPORTABLE) {
            if (type == exportable)
                return;
        }
        const auto* setter = dynamic_cast<const VariableSetter*>(&item);
        if (setter && setter->getType() == VariableSetter::TYPE_REGEX) {
            logInfo(appUtilsLog, L"Found exportable variable setter");
            // In this set the text is reported even when the script has no assertion.
            unsupported.emplace(REGEX_SETTERS);
        } else {
            unsupported.insert(format(UNSUPPORTED, jmeterTypeName(type)));
        }
    });
    // Adjustments alone are reported only if an assertion holds a content check; one entry in the
    // other set is enough by itself.
    if (!((inAssertion && !adjustments.empty()) || !unsupported.empty()))
        return {};
    std::wstring text(HEADING);
    int number = 0;
    // The number runs on through both sets: two adjustments and one unsupported type are listed as
    // 1, 2 and 3.
    for (const auto* warnings : { &adjustments, &unsupported }) {
        for (const std::wstring& warning : *warnings)
            text += format(L"\r\n %d.\t%s ", ++number, warning) + L"\r\n";
    }
    return text;
}

} // namespace ostrel
