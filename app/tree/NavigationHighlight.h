#pragma once
// Highlight Element of a navigation: its selected reference is looked up in a page without the
// GUI waiting on the browser. A JavaScript reference is evaluated and marked in one call; a
// visible-text or name-or-id reference reads the page's element tables in one call, is matched
// here by the reference's own rules (so a regular expression keeps the dialect play uses), and the
// match is marked in a second call.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace ostrel {

class Browser;
class DocumentCommandHost;
class ElementReference;

namespace navigationhighlight {

// What the page scripts answer.
inline constexpr std::wstring_view FOUND = L"found";
inline constexpr std::wstring_view NOT_FOUND = L"notfound";

// The element tables of the page's documents, as one JSON text (an array per document).
[[nodiscard]] std::wstring tablesScript();
// Marks element `position` of document `document` (the order of tablesScript).
[[nodiscard]] std::wstring markScript(std::size_t document, std::int32_t position);
// Evaluates the expression of a JavaScript reference in the page and marks the element it gives.
[[nodiscard]] std::wstring referenceScript(const std::wstring& expression);
// The match of a visible-text or name-or-id reference for the text in the tables tablesScript
// answered: (document, position), or none (also for an answer of the wrong shape: the page is
// outside input). A visible-text regular expression that does not compile throws GenericException.
[[nodiscard]] std::optional<std::pair<std::size_t, std::int32_t>> findInTables(
    ElementReference& reference, const std::wstring& text, std::string_view tables);

// Looks the reference up in the browser's page and marks its element; `done` runs later on this
// thread with whether the element was found and marked. `text` is the reference's value with
// variables expanded. The reference is shared so that it outlives the wait.
void highlight(DocumentCommandHost& commands, Browser& browser, std::shared_ptr<ElementReference> reference,
    const std::wstring& text, std::function<void(bool found)> done);

} // namespace navigationhighlight
} // namespace ostrel
