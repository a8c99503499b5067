#pragma once
// The element table a page search runs on: every element of every frame of a browser's page, in
// the walk order the searches count in (the top document's elements in document order, then each
// frame's elements followed by that frame's own frames, depth first), with the texts the element
// references compare. One in-page query per frame reads a whole table, so that matching (and its
// regular expressions) runs here instead of one browser round trip per element.

#include "core/browser/BrowserHandles.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel {

class Browser;

// One element as a search sees it. Texts are as the page reports them, untrimmed; a property the
// element lacks reads as empty.
struct PageElement {
    std::wstring tag; // tagName: upper case in HTML documents
    std::wstring id;
    std::wstring name; // the "name" attribute
    std::wstring text; // innerText
    std::wstring value; // the value property when it is a text
    std::wstring title;
    std::wstring alt;
    std::wstring src;
    std::wstring type; // the type property when it is a text
    // Position of its last descendant in the frame's list (its own position when it has none):
    // the descendants of element i are i+1 .. last.
    std::int32_t last = 0;
};

struct FrameElements {
    FrameId frame;
    std::vector<PageElement> elements;
};
using PageElementTable = std::vector<FrameElements>;

// The table of the browser's page; empty without a page document. A frame that goes away while
// it is read is left out. Blocks (one round trip per frame).
[[nodiscard]] PageElementTable readPageElements(Browser& browser);
// The in-page function `(doc) => rows` that reads one document's table (READ_TABLE's rows, for
// parsePageElements once serialised as JSON): for callers that run it in the page themselves.
[[nodiscard]] std::wstring_view pageTableFunction();
// The rows of one frame's table from the JSON the in-page query returns. Rows of the wrong shape
// and descendant ranges outside the list are repaired, not trusted: the page is outside input.
[[nodiscard]] std::vector<PageElement> parsePageElements(std::string_view json);
// The handle of element `index` of the frame's list; none when the document changed meanwhile.
[[nodiscard]] std::optional<ElementHandle> pageElementAt(Browser& browser, const FrameId& frame, std::int32_t index);

// A search the page runs itself, by the rules of the name-or-id and the visible-text references
// (exact texts; a regular expression is matched here, over the table). One call per frame, in
// walk order with the match count carried from frame to frame, and only the match comes back.
enum class PageMatch : std::uint8_t { NameOrId, VisibleText };
struct PageSearch {
    PageMatch match = PageMatch::NameOrId;
    std::wstring text; // compared exactly: the reference has expanded and trimmed it
    std::wstring filterType; // visible text only: the ElementFilter type
    std::int32_t index = 0; // which match, counting from 0; a negative one is never reached
    bool noteSkipped = false; // collect the matches passed over, for the debug log
};
struct PageSearchResult {
    std::optional<std::pair<FrameId, std::int32_t>> found; // frame and position in its list
    std::int32_t matchCount = 0; // matches passed over before the found one (or all of them)
    std::vector<std::wstring> skipped; // when asked: "TAG text" of each match passed over
};
// None found without a page document. A frame that goes away while it is searched is left out.
// Blocks (one round trip per frame searched).
[[nodiscard]] PageSearchResult searchPageElements(Browser& browser, const PageSearch& search);

// One frame's answer to that search when `wanted` more matches were to be passed over.
struct FrameSearchAnswer {
    std::int32_t passed = 0; // 0 .. wanted
    std::optional<std::int32_t> position; // only when all wanted matches were passed over
    std::vector<std::wstring> skipped;
};
// None for an answer of the wrong shape: the page is outside input, its answer is not trusted.
[[nodiscard]] std::optional<FrameSearchAnswer> parseFrameSearchAnswer(std::string_view json, std::int32_t wanted);

} // namespace ostrel
