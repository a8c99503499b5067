#pragma once
// Pieces of the scripts the tree's "Highlight Element" commands run in a page on their own
// (without waiting on the browser): the page's documents in the order element searches count
// them, and the mark the page helpers put on a highlighted element.

#include <string>
#include <string_view>

namespace ostrel::pagemark {

// Statements defining `docs`: the page's document, then each frame's document after its
// parent's, depth first. Frames of another origin are out of the page's reach and left out.
[[nodiscard]] std::wstring_view documentsPrelude();
// Statements marking the element the JavaScript variable `element` holds and scrolling it into
// view.
[[nodiscard]] std::wstring markStatements(std::wstring_view element);

} // namespace ostrel::pagemark
