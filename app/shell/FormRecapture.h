#pragma once
// A form populator filled again from a live page: the form it names (by name, else by its
// position among the page's forms, frames included) is read from the browser, and either its
// fields become the populator's values or, keeping the values, each value takes the field of its
// name's current value. One undo record restores the populator as it was. Runs on the thread that
// owns the document; reading the page waits for the browser.

#include "app/tree/DocumentCommandHost.h"

#include <optional>
#include <string>
#include <string_view>

namespace log4cpp {
class Category;
}

namespace ostrel {

class Browser;
class FormPopulator;

namespace formcapture {

inline constexpr std::wstring_view NO_FORM = L"No form was found on the current browser page to capture from.";
inline constexpr std::wstring_view NO_TARGET = L"Unable to find target window %s";
inline constexpr std::wstring_view INVALID_INDEX = L"Form populator index %s evaluates to invalid integer";
inline constexpr std::wstring_view UNABLE = L"Unable to recapture: %s";

// A form index as typed: an unsigned decimal number (blanks before it allowed, anything after
// the digits ignored); an empty text counts as 0. Nothing for text that does not start so, such
// as a variable reference.
[[nodiscard]] std::optional<unsigned> readIndex(const std::wstring& text);

// Captures the form named `name` (when not empty), else the one at `index`, from the browser's
// page into the populator. False, after telling the user, when the page has no such form. Throws
// GenericException when the page cannot be read.
// The capture's undo record is chained to the record before it when asked.
bool captureLocatedForm(FormPopulator& populator, Browser& browser, unsigned index, const std::wstring& name,
    KeepValues keep, Undo::Chained chained = Undo::Chained::No);

// The populator's own form on its target browser's page; failures are logged, not thrown.
void recapture(FormPopulator& populator, KeepValues keep, Undo::Chained chained = Undo::Chained::No);

log4cpp::Category& log();

} // namespace formcapture
} // namespace ostrel
