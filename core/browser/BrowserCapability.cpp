/*
 * Turns a capability into its wording and puts that wording into the shared message, so
 * Screenshots gives "Screenshots not available in this engine".
 */
#include "core/browser/BrowserCapability.h"

#include "base/Text.h"

namespace ostrel {

std::wstring_view capabilityName(BrowserCapability capability)
{
    switch (capability) {
    case BrowserCapability::Scripts:
        return L"Scripts";
    case BrowserCapability::Elements:
        return L"Page elements";
    case BrowserCapability::Windows:
        return L"Windows";
    case BrowserCapability::MessageBoxes:
        return L"Message boxes";
    case BrowserCapability::Screenshots:
        return L"Screenshots";
    case BrowserCapability::FileInputs:
        return L"File inputs";
    case BrowserCapability::RequestCounts:
        return L"Request counts";
    }
    // Reached only by a value outside the enumerators; with no default case above, compilers can
    // warn when a new enumerator lacks its name.
    return L"This capability";
}

std::wstring notAvailableText(BrowserCapability capability)
{
    return format(NOT_AVAILABLE_TEXT, capabilityName(capability));
}

} // namespace ostrel
