#pragma once
// A message box a page asks for (alert, confirm, prompt) and the answer it gets.

#include <cstdint>
#include <string>

namespace ostrel {

// A message box a page asks for, as the view's presenter sees it.
enum class PageDialogKind : std::uint8_t { Alert, Confirm, Prompt };
struct PageDialog {
    PageDialogKind kind = PageDialogKind::Alert;
    std::wstring text;
    std::wstring defaultValue; // prompts
    std::wstring origin; // the page's origin, as "scheme://host[:port]"
};
struct PageDialogAnswer {
    bool accepted = false;
    std::wstring value; // an accepted prompt's text
};

} // namespace ostrel
