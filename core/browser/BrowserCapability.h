#pragma once
// The abilities a browser may lack. The Browser interface holds what every engine does (browse,
// fetch, wait, cookies); what needs a page with a DOM, scripts, windows or a screen is a capability,
// implemented by the engines that have it and asked for where it is used (Browser::as,
// Browser::require). The uses of a page that every page engine has are one interface,
// PageCapability; the value below names the use a caller asks for. Where one is missing there is
// one answer: CapabilityMissingException, or its text where a caller reports instead of failing.

#include <cstdint>
#include <string>
#include <string_view>

namespace ostrel {

enum class BrowserCapability : std::uint8_t {
    Scripts, // PageCapability: running and evaluating scripts in the page
    Elements, // PageCapability: the page's frames and elements
    Windows, // PageCapability: the browser's own window, its name and opener
    MessageBoxes, // MessageBoxCapability: showing a message box to the tester
    Screenshots, // PageCapability: the page as rendered
    FileInputs, // FileInputCapability: choosing files for a file input
    RequestCounts, // PageCapability: counting the page's own requests
};

// The one text for a capability the engine lacks: "<what> not available in this engine".
inline constexpr std::wstring_view NOT_AVAILABLE_TEXT = L"%s not available in this engine";

// What the capability does, in words ("Scripts", "Page elements" ...).
[[nodiscard]] std::wstring_view capabilityName(BrowserCapability capability);
// NOT_AVAILABLE_TEXT for the capability.
[[nodiscard]] std::wstring notAvailableText(BrowserCapability capability);

} // namespace ostrel
